// The libarchive calls the ZIP extraction makes, reached through a table: on Linux the library
// is loaded at the first extraction (most runs never extract anything, and libarchive maps a
// dozen compression and crypto libraries with it); on Windows it is linked in.
#pragma once

#include "common/result.h"

#include <archive.h>
#include <archive_entry.h>

namespace brambledock::delivery {

#define BRAMBLEDOCK_ARCHIVE_CALLS(CALL)                                                                      \
    CALL(archive_read_new)                                                                                   \
    CALL(archive_read_free)                                                                                  \
    CALL(archive_read_support_format_zip)                                                                    \
    CALL(archive_read_support_format_tar)                                                                    \
    CALL(archive_read_support_filter_gzip)                                                                   \
    CALL(archive_read_support_filter_zstd)                                                                   \
    CALL(archive_read_open_filename)                                                                         \
    CALL(archive_read_open_filename_w)                                                                       \
    CALL(archive_read_next_header)                                                                           \
    CALL(archive_read_data_block)                                                                            \
    CALL(archive_write_disk_new)                                                                             \
    CALL(archive_write_disk_set_options)                                                                     \
    CALL(archive_write_header)                                                                               \
    CALL(archive_write_data_block)                                                                           \
    CALL(archive_write_finish_entry)                                                                         \
    CALL(archive_write_close)                                                                                \
    CALL(archive_write_free)                                                                                 \
    CALL(archive_error_string)                                                                               \
    CALL(archive_entry_clone)                                                                                \
    CALL(archive_entry_free)                                                                                 \
    CALL(archive_entry_pathname)                                                                             \
    CALL(archive_entry_pathname_w)                                                                           \
    CALL(archive_entry_set_pathname)                                                                         \
    CALL(archive_entry_copy_pathname_w)                                                                      \
    CALL(archive_entry_hardlink)                                                                             \
    CALL(archive_entry_hardlink_w)                                                                           \
    CALL(archive_entry_set_hardlink)                                                                         \
    CALL(archive_entry_copy_hardlink_w)                                                                      \
    CALL(archive_entry_symlink)                                                                              \
    CALL(archive_entry_symlink_w)                                                                            \
    CALL(archive_entry_filetype)                                                                             \
    CALL(archive_entry_size)                                                                                 \
    CALL(archive_entry_set_size)                                                                             \
    CALL(archive_entry_perm)                                                                                 \
    CALL(archive_entry_set_perm)

// Members named as the calls, so that `lib.archive_read_new()` reads like the call itself.
struct ArchiveLibrary {
#define BRAMBLEDOCK_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    BRAMBLEDOCK_ARCHIVE_CALLS(BRAMBLEDOCK_ARCHIVE_MEMBER)
#undef BRAMBLEDOCK_ARCHIVE_MEMBER
};

// The table, loaded once for the process (safe from any thread); fails with the loader's
// message when the library or one of its calls is missing.
Result<const ArchiveLibrary*> archive_library();

} // namespace brambledock::delivery
