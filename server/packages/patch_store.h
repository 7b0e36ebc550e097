// Game patches: one row per game, platform and pair of versions, the patch in the release
// folder under its digest. A patch is only recorded between two published packages of its
// game and platform, and it must make exactly the newer one (its program and size).
#pragma once

#include "common/result.h"
#include "release/patch_promise.h"
#include "server/storage/database.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::store {

struct PatchToPublish {
    std::optional<std::int64_t> game_id; // when given, the comment must name it
    std::optional<std::string> platform; // likewise
    std::filesystem::path file;
    std::string signature_text; // the .minisig file's content
};

struct PublishedPatch {
    std::int64_t id = 0;
    release::PatchPromise promise;
    std::string file_name;
    std::uint64_t file_size = 0;
};

// Reads the promise from the signature's trusted comment, checks the file's header and
// manifest as the program will, and that both versions are published with the newer one's
// program and installed size; writes nothing when a check fails (the error is an English
// text for the operator). Publishing the same pair again replaces it.
Result<PublishedPatch> publish_game_patch(Database& database, const std::filesystem::path& release_folder,
                                          const PatchToPublish& patch, std::int64_t now);

struct OfferedPatch {
    std::int64_t id = 0;
    std::string from;
    std::string version;
    std::string file_name;
    std::string file_digest;
    std::uint64_t file_size = 0;
    std::string signature_text;
};

// The steps, in order, that take `from` to `to` with the fewest bytes in all; empty when
// no chain of published patches does.
std::vector<OfferedPatch> patch_route(Database& database, std::int64_t game_id, const std::string& platform,
                                      const std::string& from, const std::string& to);

// The patch row `id`.
std::optional<OfferedPatch> patch_by_id(Database& database, std::int64_t id);

} // namespace brambledock::store
