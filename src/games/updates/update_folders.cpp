/*
 * Names, measures and clears the folders an update works in, which sit in the partial folder
 * beside the package downloads. The names carry the game id, a tag and the step's index, and the
 * cleaning functions find their targets by those names alone, with no record kept elsewhere.
 * Building a name and matching it must therefore change together. Cleaning is best effort: errors
 * while listing or removing are not reported.
 */
#include "games/updates/update_folders.h"

#include "common/utf8_path.h"
#include "platform/files/folder_exchange.h"

#include <system_error>
#include <vector>

namespace brambledock::games {

namespace {

// With the prefix and the index, step 0 of game 4 gives "4.update-0" for its download and
// "4.staged-0" for its staging.
constexpr std::string_view update_download_tag = "update-";
constexpr std::string_view update_staging_tag = "staged-";

// The dot closes the id, so that the prefix of game 4 does not match "42.update-0".
std::string update_name_prefix(std::int64_t game_id) {
    return std::to_string(game_id) + ".";
}

// The paths are gathered before anything is removed, so the folder does not change while it is
// being listed. A missing folder gives an empty list, and an error midway ends the listing with
// what was found so far.
std::vector<std::filesystem::path> update_entries_where(const std::filesystem::path& folder, auto&& wanted) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (wanted(generic_utf8(entry->path().filename()))) {
            found.push_back(entry->path());
        }
    }
    return found;
}

void remove_update_paths(const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        // A path that cannot be removed is passed over and the rest are still tried.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

} // namespace

GameFolders patch_download_folders(const GameFolders& folders, std::int64_t game_id, std::size_t step) {
    return GameFolders(folders.partial() / (update_name_prefix(game_id) + std::string(update_download_tag) +
                                            std::to_string(step)));
}

std::filesystem::path staging_folder(const GameFolders& folders, std::int64_t game_id, std::size_t step) {
    return folders.partial() /
           (update_name_prefix(game_id) + std::string(update_staging_tag) + std::to_string(step));
}

std::uint64_t update_partial_bytes(const GameFolders& folders, const UpdateOffer& offer) {
    std::uint64_t have = 0;
    for (std::size_t i = 0; i < offer.patches.size(); ++i) {
        const auto& step = offer.patches[i];
        // Each step is measured as if it were a package of its own, with the step's version, size,
        // signature and url. The index must be the one the step was downloaded under, as it picks
        // the folder.
        have += partial_bytes(patch_download_folders(folders, offer.package.game_id, i),
                              {offer.package.game_id, step.version, step.size, offer.package.installed_size,
                               step.signature, step.url});
    }
    return have;
}

void remove_update_leftovers(const GameFolders& folders, std::int64_t game_id) {
    const auto prefix = update_name_prefix(game_id);
    // Both tags are matched in full, so the game's own package download in the same folder stays.
    remove_update_paths(update_entries_where(folders.partial(), [&](const std::string& name) {
        return name.starts_with(prefix + std::string(update_download_tag)) ||
               name.starts_with(prefix + std::string(update_staging_tag));
    }));
}

void tidy_interrupted_updates(const GameFolders& folders) {
    // A switch cut short is finished (or undone) first: it may need the staged copy.
    (void)platform::finish_folder_exchanges_in(folders.root());
    // No game id is known here, so the tag is looked for after any dot: "4.staged-1" matches and
    // "4.update-0" does not.
    remove_update_paths(update_entries_where(folders.partial(), [](const std::string& name) {
        return name.find("." + std::string(update_staging_tag)) != std::string::npos;
    }));
}

} // namespace brambledock::games
