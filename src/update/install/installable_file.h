// What every platform's installation does first with a verified release: find the one file it
// installs (the release itself, or a file of the release's ZIP archive), and copy it to where
// it goes while checking that it still hashes to what verification found.
#pragma once

#include "common/result.h"
#include "platform/files/files.h"
#include "update/delivery_names.h"
#include "update/download/download.h"
#include "update/download/file_kind.h"
#include "update/pending_update.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace brambledock::update {

// The kinds of file this platform's installation takes.
using InstallableKind = std::function<bool(FileKind)>;

// Which of the paths extracted from a release's archive is the one to install, if any.
using ArchivePick =
    std::function<std::optional<std::filesystem::path>(const std::vector<std::filesystem::path>& files)>;

struct InstallableFile {
    std::filesystem::path path; // the release's file, or one extracted beside it
    VerifiedRelease digest;     // what a copy of it must hash to
    FileKind kind;
};

// The release itself when its kind is installable (with `verified` as its digest); else, for a
// ZIP archive, the extracted file that `pick` chooses, whose own kind must be installable too.
// Any other kind is invalid_format_text; an archive without such a file,
// installer_not_in_archive_text.
Result<InstallableFile> installable_file_in_release(const PendingUpdate& update, const ReleaseFile& release,
                                                    const VerifiedRelease& verified,
                                                    const InstallableKind& installable,
                                                    const ArchivePick& pick);

// Copies `source` into `destination`, recomputing its digest on the way; the copy must have
// exactly the `expected` digest, or it is an error.
Result<Ok> copy_checked(const std::filesystem::path& source, platform::NewFile& destination,
                        const VerifiedRelease& expected);

} // namespace brambledock::update
