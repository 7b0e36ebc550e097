// ZIP archives written entry by entry, hostile names included, for extraction tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brambledock::test_support {

struct ZipEntry {
    std::string name;
    std::string contents; // a file's bytes, or a link's target
    bool is_symlink = false;
};

void write_zip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries);

} // namespace brambledock::test_support
