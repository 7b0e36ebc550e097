// The Content-Type of a served interface file.
#pragma once

#include <optional>
#include <string_view>

namespace brambledock::assets {

// The type that the first bytes of `bytes` announce, from a table of common file
// signatures (pictures, sound, video, fonts, archives, documents, programs) and the HTML
// rule: after leading white space, one of the usual opening tags, in any case, followed
// by ">" or a space. Nothing when no signature matches.
std::optional<std::string_view> sniff_content_type(std::string_view bytes);

// The type for the part of `path` after its last "."; "text/html" for anything unknown.
std::string_view content_type_for_extension(std::string_view path);

// Signature first, unless the path is an SVG (text that no signature describes well) or
// the signature says only "text/plain"; then the extension.
std::string_view choose_content_type(std::string_view requested_path, std::string_view bytes);

} // namespace brambledock::assets
