// Build-time packing of the interface's build output into a C++ table.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace brambledock::packer {

struct PackedEntry {
    std::string path;   // "/" + the file's path below the packed folder, "/" separated
    std::string brotli; // the contents, brotli-compressed
    std::size_t plain_size = 0;
};

// Every regular file below `root`, in path order, compressed.
Result<std::vector<PackedEntry>> pack_directory(const std::filesystem::path& root);

// C++ source that defines brambledock::assets::interface_files() over `entries`.
std::string render_table_source(const std::vector<PackedEntry>& entries);

} // namespace brambledock::packer
