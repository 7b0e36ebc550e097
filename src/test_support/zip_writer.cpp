/*
 * Writes a ZIP file with libarchive, one header and at most one block of data per entry, in the
 * order given. The writer and the current entry are held by smart pointers with libarchive's own
 * free functions, so both are released when an error is thrown halfway.
 */
#include "test_support/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <stdexcept>

namespace brambledock::test_support {

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(writer.get());
#ifdef _WIN32
    // On Windows a path holds wide characters, which need the wide form of the call.
    const int opened = archive_write_open_filename_w(writer.get(), path.c_str());
#else
    const int opened = archive_write_open_filename(writer.get(), path.c_str());
#endif
    if (opened != ARCHIVE_OK)
        throw std::runtime_error("cannot create " + path.string());
    for (const auto& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        if (item.is_symlink) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            // For a link, contents is the target and travels as a property of the entry; the size
            // is therefore 0 and no data follows the header.
            archive_entry_set_symlink(entry.get(), item.contents.c_str());
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_size(entry.get(), 0);
        } else {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0755);
            // The size is part of the header, so it must be set before the header is written.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.contents.size()));
        }
        // Anything but ARCHIVE_OK throws, so an entry that libarchive accepts only with a warning
        // also fails the test that asked for it.
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error(std::string("cannot write a ZIP entry: ") +
                                     archive_error_string(writer.get()));
        if (!item.is_symlink && !item.contents.empty())
            archive_write_data(writer.get(), item.contents.data(), item.contents.size());
    }
    // Closing comes after the last entry because it writes the central directory, the list of
    // entries that ends a ZIP.
    archive_write_close(writer.get());
}

} // namespace brambledock::test_support
