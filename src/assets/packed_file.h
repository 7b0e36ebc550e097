// The interface files as the build packs them into the executable.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace brambledock::assets {

// One file: its path ("/index.html", "/assets/index-1a2b3c4d.js"), matched exactly and
// case-sensitively, and its contents compressed with brotli.
struct PackedFile {
    std::string_view path;
    std::span<const unsigned char> brotli;
    std::size_t plain_size;
};

// Read-only data of the executable; lives as long as the program.
using PackedTable = std::span<const PackedFile>;

} // namespace brambledock::assets
