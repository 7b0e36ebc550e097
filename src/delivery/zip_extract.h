// Safe extraction of a release ZIP or a game package into a private directory.
#pragma once

#include "common/result.h"
#include "delivery/signed_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::delivery {

// What one archive may hold. A release is a handful of files; the caps stop an archive that
// unpacks to far more than it weighs from filling the disk.
struct ZipLimits {
    std::uint64_t max_entries = 10'000;
    std::uint64_t max_total_bytes = 4ull * 1024 * 1024 * 1024; // of file data, once extracted
    // Game packages: tar (gzip or zstd) as well as ZIP, and files keep their execute bits.
    bool package_formats = false;
    // A stricter judge of entry names than the built-in one, or none; answers why it refuses.
    using NameCheck = Result<std::string> (*)(std::string_view name);
    NameCheck check_name = nullptr;
    bool operator==(const ZipLimits&) const = default;
};

inline constexpr std::string_view installer_not_in_archive_text =
    "binary for the current target not found in the archive";

std::string too_many_entries_text(std::uint64_t max_entries);
std::string too_large_archive_text(std::uint64_t max_total_bytes);

// A regular file written by the extraction, with the digest of the bytes written, read back
// from the file once written whole (so a later copy can be checked against it).
struct ExtractedFile {
    std::filesystem::path path;
    VerifiedFile digest;
};

// An entry as the archive gives it, for a stricter judge than the extraction's own: its
// name, its file type (AE_IF*), a symbolic link's target and a hard link's earlier entry.
struct ArchivedEntry {
    std::string_view name;
    unsigned filetype = 0;
    std::optional<std::string_view> symlink;
    std::optional<std::string_view> hardlink;
};
// Answers why an entry may not be extracted; called on every entry, in archive order,
// before anything of it is written.
using EntryJudge = std::function<Result<Ok>(const ArchivedEntry&)>;

// Extracts every entry of `archive` under `directory` (which should be empty and private).
// Entries with an absolute name or a ".." component, links that lead out of the directory,
// and hard links to anything but an earlier file of the archive are refused before anything
// of theirs is written; nothing is ever written through a link. Past either cap the
// extraction stops with an error. Answers the regular files written, in archive order (a
// hard link with the digest of the file it shares).
Result<std::vector<ExtractedFile>> extract_zip_with_digests(const std::filesystem::path& archive,
                                                            const std::filesystem::path& directory,
                                                            const ZipLimits& limits = {},
                                                            const EntryJudge& judge = {});

// The same, answering only the paths.
Result<std::vector<std::filesystem::path>> extract_zip(const std::filesystem::path& archive,
                                                       const std::filesystem::path& directory,
                                                       const ZipLimits& limits = {});

// The first file with the extension "exe" or "msi" (any case): the Windows installer.
std::optional<std::filesystem::path> find_windows_installer(const std::vector<std::filesystem::path>& files);

// The first file named after the product (any case): the program itself, on this platform.
std::optional<std::filesystem::path> find_program(const std::vector<std::filesystem::path>& files,
                                                  std::string_view product_name);

} // namespace brambledock::delivery
