/*
 * Registers the commands that add and remove library folders and move a game between them. Adding
 * and removing both build a complete new "libraryFolders" list from the current settings, pass it
 * to the settings file's `change` and answer with the settings that come back; a refusal on the
 * way is thrown as a command error. The settings hold folders as the player knows them, while the
 * library works on the games root derived from each, so paths are converted before they reach it.
 * A move is answered later, from the library's outcome callback.
 */
#include "commands/games/folder_commands.h"

#include "bridge/command_error.h"
#include "commands/games/download_commands.h"
#include "commands/games/game_answer.h"
#include "commands/games/game_id_argument.h"
#include "commands/games/page_messages.h"
#include "common/utf8.h"
#include "common/utf8_path.h"
#include "games/folders/library_folders.h"

#include <iostream>

namespace brambledock::commands {
namespace {

using bridge::Invocation;
using bridge::Json;

// The data folder's entry already is a games root and stays as it is, while an added folder is
// converted: `data/games` stays `data/games`, but an added `disk` becomes `disk/games`.
std::filesystem::path root_of(const games::GameLibrary& library, const std::filesystem::path& folder) {
    return folder == library.folders().root() ? folder : games::games_root_of_added(folder);
}

// Each check makes the next one possible: `contains` and `at` need an object, and reading the text
// needs a string. Whether the path is absolute or exists is not looked at here.
std::filesystem::path folder_argument(const bridge::Arguments& args) {
    const auto& json = args.json();
    if (!json.is_object() || !json.contains("path") || !json.at("path").is_string() ||
        !is_valid_utf8(json.at("path").get<std::string>())) {
        throw bridge::CommandError("invalid args `path` for command `" + args.command() +
                                   "`: a folder's path is expected");
    }
    return path_from_utf8(json.at("path").get<std::string>());
}

// Besides installed games, a `.json` file in the partial folder counts, so a folder with a
// download under way or paused is not taken for empty.
bool holds_games(const games::GameFolders& folders) {
    if (!games::installed_games(folders).empty()) {
        return true;
    }
    // With the error code a missing partial folder does not throw: `error` is set, the loop is
    // skipped and the answer is false. `increment(error)` keeps to the same rule while walking on.
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folders.partial(), error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (entry->path().extension() == ".json") {
            return true;
        }
    }
    return false;
}

// Takes the list from the settings' own JSON, so its entries have the form in which `change` gets
// them back. The value passes from the settings' JSON to the bridge's as text.
Json folder_list(const std::shared_ptr<GameDownloads>& downloads) {
    return Json::parse(games::settings_json(downloads->settings->current()).dump()).at("libraryFolders");
}

} // namespace

// Starts from the plain settings and replaces their list of paths with one object for each folder.
// The library's own root goes in front, since the settings do not list it.
Json settings_answer(const games::PlayerSettings& settings, const games::GameLibrary& library) {
    auto answer = Json::parse(games::settings_json(settings).dump());
    std::vector<std::filesystem::path> folders{library.folders().root()};
    folders.insert(folders.end(), settings.library_folders.begin(), settings.library_folders.end());
    Json listed = Json::array();
    for (const auto& folder : folders) {
        // Games are looked up under the games root, but "path" and "free" below describe the
        // folder itself.
        const games::GameFolders games_folders(root_of(library, folder));
        // On failure `space` does not throw but fills its fields with the largest value, so
        // `error` decides whether "free" is a number or null. A folder whose disk is gone is
        // therefore still listed and can be removed.
        std::error_code error;
        // The trailing separator names the folder itself (see check_free_space).
        const auto space = std::filesystem::space(folder / "", error);
        Json ids = Json::array();
        for (const auto& record : games::installed_games(games_folders)) {
            ids.push_back(record.game_id);
        }
        listed.push_back({{"path", utf8_text(folder)},
                          {"free", error ? Json(nullptr) : Json(space.available)},
                          {"games", std::move(ids)},
                          {"removable", folder != library.folders().root()}});
    }
    answer["libraryFolders"] = std::move(listed);
    return answer;
}

// Without an install folder in the settings `install_root` stays empty. The roots and the install
// root go to the library in one call, so it does not get one without the other.
void apply_library_folders(games::GameLibrary& library, const games::PlayerSettings& settings) {
    std::vector<std::filesystem::path> roots;
    for (const auto& folder : settings.library_folders) {
        roots.push_back(games::games_root_of_added(folder));
    }
    std::optional<std::filesystem::path> install_root;
    if (settings.install_folder) {
        install_root = games::games_root_of_added(*settings.install_folder);
    }
    library.set_roots(std::move(roots), std::move(install_root));
}

// The handlers hold `downloads` by shared pointer, which keeps the settings and the library alive
// as long as the handlers themselves.
void add_folder_commands(bridge::Component& component, const std::shared_ptr<GameDownloads>& downloads) {
    component.add(
        "add_library_folder", bridge::RunOn::WorkerPool, [downloads](Invocation& call) -> bridge::Payload {
            const auto current = downloads->settings->current();
            // The library's own root is compared too, so the data folder is refused: it contains
            // `data/games`.
            std::vector<std::filesystem::path> existing{downloads->library->folders().root()};
            existing.insert(existing.end(), current.library_folders.begin(), current.library_folders.end());
            auto checked = games::check_added_folder(folder_argument(call.args()), existing);
            if (!checked) {
                throw bridge::CommandError(checked.error());
            }
            // The change carries the whole list with the new folder at its end, in the form the
            // check returned and not as the page wrote it.
            auto folders = folder_list(downloads);
            folders.push_back(utf8_text(*checked));
            auto changed = downloads->settings->change(
                nlohmann::json::parse(Json{{"libraryFolders", std::move(folders)}}.dump()));
            if (!changed) {
                throw bridge::CommandError(changed.error());
            }
            return settings_answer(*changed, *downloads->library);
        });
    component.add(
        "remove_library_folder", bridge::RunOn::WorkerPool, [downloads](Invocation& call) -> bridge::Payload {
            // The search below compares paths exactly, so the argument is brought to its normal
            // form first.
            const auto folder = games::normal_folder(folder_argument(call.args()));
            const auto current = downloads->settings->current();
            if (std::find(current.library_folders.begin(), current.library_folders.end(), folder) ==
                current.library_folders.end()) {
                throw bridge::CommandError("Ce dossier n'est pas un dossier de bibliothèque ajouté");
            }
            // Once off the list, the folder is no longer one of the roots given to the library,
            // and games left in it would not be found. This is checked before the settings change.
            if (holds_games(games::GameFolders(games::games_root_of_added(folder)))) {
                throw bridge::CommandError(
                    "Ce dossier contient encore des jeux : déplacez-les ou désinstallez-les d'abord");
            }
            Json folders = Json::array();
            for (const auto& kept : current.library_folders) {
                if (kept != folder) {
                    folders.push_back(utf8_text(kept));
                }
            }
            Json change = {{"libraryFolders", std::move(folders)}};
            // New games must not go to a folder that has left the list, so both settings change
            // together. When another install folder is set, or none, the key is left out of the
            // change.
            if (current.install_folder == folder) {
                change["installFolder"] = nullptr;
            }
            auto changed = downloads->settings->change(nlohmann::json::parse(change.dump()));
            if (!changed) {
                throw bridge::CommandError(changed.error());
            }
            return settings_answer(*changed, *downloads->library);
        });
    // Wrong arguments throw while the responder is still in place. After that it is shared,
    // because the callback may run after this handler has returned and the refusal at the end
    // needs it too; `responder` itself must not be used any more.
    component.add_deferred("move_game", [downloads](Invocation& call, bridge::Responder& responder) {
        const auto id = game_id_argument(call.args());
        const auto& library = downloads->library;
        // The first path that settings_answer lists, `data/games`, is accepted here as well, so a
        // game can be moved back to the data folder.
        const auto to = root_of(*library, games::normal_folder(folder_argument(call.args())));
        auto shared = std::make_shared<bridge::Responder>(std::move(responder));
        auto started = library->move(id, to, [shared, id](const games::Outcome& outcome) {
            shared->resolve(outcome_json(outcome_for_page(outcome, id, std::cerr)));
        });
        // A move that does not start is answered as a failed outcome with the reason "busy" and
        // the library's own text, not as a command error.
        if (!started) {
            shared->resolve(outcome_json(
                outcome_for_page(games::failed_outcome("busy", started.error()), id, std::cerr)));
        }
    });
}

} // namespace brambledock::commands
