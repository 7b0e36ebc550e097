/*
 * Builds archives for tests with libarchive, from a list of entries, and makes repeatable filler
 * bytes to put in them. The file name's ending picks the container and the compression: ".zip"
 * gives a zip, ".zst" a tar with zstd, and anything else a tar with gzip.
 */
#include "test_support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <stdexcept>

namespace brambledock::test_support {

static_assert(AE_IFREG == 0100000, "ArchiveEntry's default type is a regular file");

std::filesystem::path write_archive(const std::filesystem::path& path,
                                    const std::vector<ArchiveEntry>& entries) {
    // Format and filter have to be set before the file is opened, and the unique_ptr frees the
    // writer if opening throws.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    const auto name = path.string();
    if (name.ends_with(".zip")) {
        archive_write_set_format_zip(writer.get());
    } else {
        archive_write_set_format_pax_restricted(writer.get());
        if (name.ends_with(".zst"))
            archive_write_add_filter_zstd(writer.get());
        else
            archive_write_add_filter_gzip(writer.get());
    }
    if (archive_write_open_filename(writer.get(), name.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot create " + name);
    for (const auto& entry : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> header(archive_entry_new(),
                                                                             &archive_entry_free);
        archive_entry_set_pathname(header.get(), entry.name.c_str());
        archive_entry_set_filetype(header.get(), entry.type);
        archive_entry_set_perm(header.get(), entry.mode);
        // A symbolic link is known by its type; a link text on an entry of another type makes it a
        // hard link.
        if (entry.type == AE_IFLNK)
            archive_entry_set_symlink(header.get(), entry.link.c_str());
        else if (!entry.link.empty())
            archive_entry_set_hardlink(header.get(), entry.link.c_str());
        // The header goes out ahead of the data and carries the size, so the size has to be set
        // first.
        archive_entry_set_size(header.get(), static_cast<la_int64_t>(entry.content.size()));
        archive_write_header(writer.get(), header.get());
        if (!entry.content.empty())
            archive_write_data(writer.get(), entry.content.data(), entry.content.size());
    }
    archive_write_close(writer.get());
    return path;
}

// A xorshift generator: the same seed gives the same bytes on each run. The seed must not be zero,
// since zero stays zero through the shifts and would fill the string with zero bytes. Seed 1
// becomes 0x2001, then 0x42021, so its first byte is 0x21.
std::string incompressible(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<char>(seed);
    }
    return bytes;
}

} // namespace brambledock::test_support
