// A file of the release folder sent as a download: whole or by range, with its ETag, and
// refused with 500 when the file on disk is not the size its row records. With a proxy's
// prefix (--accel-redirect), handed to the proxy instead, which answers ranges itself.
#pragma once

#include "server/http/http_message.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brambledock::store {

void send_stored_file(const Request& request, Response& response, const std::filesystem::path& path,
                      std::uint64_t size, const std::string& etag, const std::string& file_name,
                      std::string_view accel_redirect_prefix);

} // namespace brambledock::store
