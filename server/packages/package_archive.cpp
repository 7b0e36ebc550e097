/*
 * Vets a package file before it is published, first by the ending of its name and then by walking
 * its entry list with libarchive. Each entry goes through release::admit_archive_entry, and the
 * first refusal ends the check with an error.
 */
#include "server/packages/package_archive.h"

#include "common/case_insensitive.h"
#include "release/archive_entry_check.h"

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace brambledock::store {

namespace {

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

} // namespace

// The name must be longer than the ending, so "game.ZIP" passes while a bare ".zip" does not.
bool is_package_file_name(std::string_view name) {
    for (const std::string_view ending : {".tar.zst", ".tar.gz", ".zip"}) {
        if (name.size() > ending.size() &&
            equals_ignoring_case(name.substr(name.size() - ending.size()), ending)) {
            return true;
        }
    }
    return false;
}

Result<Ok> check_package_holds_program(const std::filesystem::path& archive_path, std::string_view launch) {
    // The deleter frees the reader on every return path below.
    ArchiveReader reader(archive_read_new(), &archive_read_free);
    // Only these filters and formats are enabled, so an archive of another kind fails to read even
    // if its name has an accepted ending.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_zstd(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
        return Error("the package " + archive_path.string() +
                     " is not a readable archive: " + archive_error_string(reader.get()));
    }
    archive_entry* entry = nullptr;
    bool found = false;
    // Judged as the program will when it unpacks, entry after entry.
    release::EarlierEntries earlier;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // libarchive's codes are more negative the worse they are. A mere warning still yields a
        // usable entry, so only results below ARCHIVE_WARN stop the walk.
        if (status < ARCHIVE_WARN) {
            return Error("the package is not a readable archive: " +
                         std::string(archive_error_string(reader.get())));
        }
        const char* name = archive_entry_pathname(entry);
        const auto type = archive_entry_filetype(entry);
        const char* symlink = type == AE_IFLNK ? archive_entry_symlink(entry) : nullptr;
        const char* hardlink = archive_entry_hardlink(entry);
        // The pathname may be null, which becomes an empty name for the check to judge.
        release::ArchiveEntryFacts facts{name ? name : "", static_cast<unsigned>(type), std::nullopt,
                                         std::nullopt};
        if (symlink) {
            facts.symlink = symlink;
        }
        if (hardlink) {
            facts.hardlink = hardlink;
        }
        const auto admitted = release::admit_archive_entry(facts, earlier);
        if (!admitted) {
            return Error("the package holds what the program refuses, " + admitted.error().detail);
        }
        // Compares the name that the check returned, not the raw one from the archive, because
        // launch is a normalised path.
        if (admitted->name == launch) {
            if (admitted->type != release::EntryType::File) {
                return Error("the package's launch: entry " + std::string(launch) + " is not a regular file");
            }
            // The loop goes on after the program is found, since a later entry may still be
            // refused.
            found = true;
        }
    }
    if (found) {
        return Ok{};
    }
    return Error("the package holds no program " + std::string(launch) + " (the signature's launch: field)");
}

} // namespace brambledock::store
