// Paths and our UTF-8 text, alike on every system. A path's own narrow conversions
// (path(std::string), string()) use the C runtime's encoding on Windows, which is not UTF-8
// and cannot hold every name: a folder name beyond it would be mangled or throw.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brambledock {

// `text` must be well-formed UTF-8 (is_valid_utf8): Windows refuses anything else.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The path in UTF-8, its separators as they are.
inline std::string utf8_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The path in UTF-8 with "/" between its components.
inline std::string generic_utf8(const std::filesystem::path& path) {
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace brambledock
