// Archives of the kinds game packages come in (.tar.gz, .tar.zst, .zip), written entry by
// entry, hostile ones included, for the tests of the store's publishing and the program's
// installation of games.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brambledock::test_support {

struct ArchiveEntry {
    std::string name;
    std::string content;
    unsigned type = 0100000; // AE_IFREG; AE_IFDIR, AE_IFLNK… for others
    unsigned mode = 0644;
    std::string link{}; // symlink or hard link target
};

// A .zip, .tar.zst or (any other name) .tar.gz of the entries at `path`; answers `path`.
// Throws when the archive cannot be written.
std::filesystem::path write_archive(const std::filesystem::path& path,
                                    const std::vector<ArchiveEntry>& entries);

// Bytes that no compressor can shrink (xorshift), so an archive is as large as its content.
std::string incompressible(std::size_t size, std::uint32_t seed = 2463534242u);

} // namespace brambledock::test_support
