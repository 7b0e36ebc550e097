// make-patch: from two packages of one game, the patch that turns an installed copy of the
// first into the second (release/patch_format.h). Runs on the publisher's machine; signing
// the result is a separate step, with minisign, like a package.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <filesystem>

namespace brambledock::store {

struct PatchMade {
    std::uint64_t patch_bytes = 0;
    std::uint64_t installed_size = 0; // the new version's files
    std::uint64_t unchanged = 0;      // taken from the installed file of the same path
    std::uint64_t renamed = 0;        // taken from an installed file of another path, same digest
    std::uint64_t patched = 0;        // zstd deltas against the installed file
    std::uint64_t whole = 0;          // new files, and those too large for the delta's window
    std::uint64_t removed = 0;
    std::uint64_t links = 0;
};

// Unpacks both packages into a scratch folder beside `out` (removed afterwards) and writes
// the patch to `out` through a temporary name, so a failure leaves no partial patch. A file
// whose two versions together exceed the delta's window (2 GiB) is sent whole. The error is
// an English text for the publisher.
Result<PatchMade> make_patch(const std::filesystem::path& from_package,
                             const std::filesystem::path& to_package, const std::filesystem::path& out);

} // namespace brambledock::store
