// Game packages: one row per game, platform and version, the archive in the release folder
// under its digest (beside the program's own releases). The newest version of a game and
// platform is the one offered.
#pragma once

#include "common/result.h"
#include "release/package_promise.h"
#include "server/storage/database.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::store {

struct PackageToPublish {
    std::int64_t game_id = 0;
    std::string platform;
    std::filesystem::path file;
    std::string signature_text; // the .minisig file's content
};

struct PublishedPackage {
    std::int64_t id = 0;
    release::PackagePromise promise;
    std::string file_name;
    std::uint64_t file_size = 0;
};

// Reads the promise from the signature's trusted comment, checks that it names this game
// and that the archive holds its program, and records the package; writes nothing when a
// check fails (the error is an English text for the operator). Publishing a version again
// replaces it.
Result<PublishedPackage> publish_game_package(Database& database, const std::filesystem::path& release_folder,
                                              const PackageToPublish& package, std::int64_t now);

// Removes one version; false when there was none. The file stays in the folder: a download
// under way may still be reading it, and another row may name the same digest.
bool unpublish_game_package(Database& database, std::int64_t game_id, const std::string& platform,
                            const std::string& version);

struct OfferedPackage {
    std::int64_t id = 0;
    std::string version;
    std::string launch;
    std::uint64_t installed_size = 0;
    std::string file_name;
    std::string file_digest;
    std::uint64_t file_size = 0;
    std::string signature_text;
};

// The newest version published for the game and platform.
std::optional<OfferedPackage> newest_package(Database& database, std::int64_t game_id,
                                             const std::string& platform);

// The newest version published for `platform` of each of `game_ids` that has one, by id: what
// an owner's library compares its installed versions with, in one query.
std::map<std::int64_t, std::string>
newest_versions(Database& database, const std::vector<std::int64_t>& game_ids, const std::string& platform);

// The package row `id`, whatever its version.
std::optional<OfferedPackage> package_by_id(Database& database, std::int64_t id);

} // namespace brambledock::store
