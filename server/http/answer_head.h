// The head of an answer whose body is bytes kept elsewhere (the catalogue's), written into a
// buffer the connection reuses: byte for byte what Beast's serializer writes for the same
// fields, without the allocation of each field and the walk over them on the busiest answer.
#pragma once

#include "server/http/http_message.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::store {

// Replaces `head` with the status line, the fields in order, Content-Type (when not empty),
// the Connection field that `keep_alive` asks of this HTTP version (10 or 11), Content-Length
// and the blank line. False, `head` unspecified, when a field of `headers` is one the HTTP
// layer itself decides (Connection, Content-Length, Content-Type, Transfer-Encoding) or the
// status is not of three digits: Beast then writes that head.
bool write_answer_head(std::string& head, unsigned version, int status,
                       const std::vector<HeaderField>& headers, std::string_view content_type,
                       bool keep_alive, std::uint64_t content_length);

} // namespace brambledock::store
