/*
 * Sets up the download queue with the player's settings, and offers both to the page as commands.
 * Starting creates the queue first, then the settings file with a callback that passes settings on
 * to the library folders, the bandwidth limit and the queue's slots. The queue is started last,
 * once its updater is set. The commands run on worker threads and work on these shared objects.
 */
#include "commands/games/download_commands.h"

#include "bridge/command_error.h"
#include "commands/games/folder_commands.h"
#include "commands/games/game_answer.h"
#include "commands/games/game_id_argument.h"
#include "games/this_platform.h"
#include "patching/game_updater.h"

namespace brambledock::commands {
namespace {

using bridge::Invocation;
using bridge::Json;

// The match is exact, so "Up" or an empty string is refused with an error that lists the accepted
// words.
games::QueueMove move_argument(const bridge::Arguments& args) {
    const auto to = args.get<std::string>("to");
    if (to == "up") {
        return games::QueueMove::Up;
    }
    if (to == "down") {
        return games::QueueMove::Down;
    }
    if (to == "first") {
        return games::QueueMove::First;
    }
    throw bridge::CommandError("invalid args `to` for command `" + args.command() +
                               "`: \"up\", \"down\" or \"first\" is expected");
}

// A game held by a check of its files is listed with the words of a busy game.
Json queue_answer(const nlohmann::ordered_json& snapshot) {
    // The snapshot is of the JSON type that keeps key order, so it is converted to the bridge's
    // type by way of its text.
    auto answer = Json::parse(snapshot.dump());
    for (auto& item : answer["items"]) {
        // Both conditions are needed: a busy item that already has a message keeps it, and an
        // empty message with another reason stays empty.
        if (item["reason"] == "busy" && item["message"] == "") {
            item["message"] = busy_text;
        }
    }
    return answer;
}

} // namespace

std::shared_ptr<GameDownloads> start_downloads(const std::shared_ptr<games::GameLibrary>& library,
                                               const std::filesystem::path& data_folder,
                                               games::SwitchGate gate) {
    auto downloads = std::make_shared<GameDownloads>();
    downloads->library = library;
    downloads->queue = std::make_shared<games::DownloadScheduler>(library, data_folder / "downloads.json", 1);
    // Created after the queue because the callback captures a weak pointer to it. Captured
    // earlier, that pointer would be empty for good and the slots would not follow the settings.
    downloads->settings = std::make_shared<games::SettingsFile>(
        data_folder / "settings.json",
        [limit = library->bandwidth_limit(), queue = std::weak_ptr(downloads->queue),
         folders = std::weak_ptr(library)](const games::PlayerSettings& settings) {
            // The library and the queue are held weakly, so the callback keeps neither alive; each
            // step is skipped if its object is gone.
            if (const auto found = folders.lock()) {
                apply_library_folders(*found, settings);
            }
            if (limit) {
                limit->set_bytes_per_second(settings.bandwidth_bytes_per_second());
            }
            if (const auto running = queue.lock()) {
                running->set_slots(settings.transfers_at_once);
            }
        });
    // Has to come before start(), so that the queue has its updater from the moment it begins to
    // work.
    downloads->queue->set_updater(
        patching::update_starter(library, std::move(gate), std::string(games::this_platform)));
    downloads->queue->start();
    return downloads;
}

void add_download_commands(bridge::Component& component, const std::shared_ptr<GameDownloads>& downloads) {
    // The handlers copy shared pointers, which keeps the queue and settings alive for as long as
    // the component holds its commands.
    const auto queue = downloads->queue;
    component.add("queue", bridge::RunOn::WorkerPool,
                  [queue](Invocation&) -> bridge::Payload { return queue_answer(queue->snapshot()); });
    component.add("queue_move", bridge::RunOn::WorkerPool, [queue](Invocation& call) -> bridge::Payload {
        // Both arguments are read before the move is made, so a bad id or direction throws with
        // the queue unchanged.
        bridge::value_or_throw(queue->move(game_id_argument(call.args()), move_argument(call.args())));
        return nullptr;
    });
    component.add("settings", bridge::RunOn::WorkerPool, [downloads](Invocation&) -> bridge::Payload {
        return settings_answer(downloads->settings->current(), *downloads->library);
    });
    component.add(
        "set_settings", bridge::RunOn::WorkerPool, [downloads](Invocation& call) -> bridge::Payload {
            const auto& args = call.args().json();
            if (!args.is_object() || !args.contains("settings")) {
                throw bridge::CommandError("invalid args `settings` for command `" + call.args().command() +
                                           "`: missing");
            }
            auto changed = downloads->settings->change(nlohmann::json::parse(args.at("settings").dump()));
            if (!changed) {
                throw bridge::CommandError(changed.error());
            }
            // Answers from the settings this change returned instead of reading current() again,
            // so a change made meanwhile on another worker can't replace them in the answer.
            return settings_answer(*changed, *downloads->library);
        });
    add_folder_commands(component, downloads);
}

} // namespace brambledock::commands
