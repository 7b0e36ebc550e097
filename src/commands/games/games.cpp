/*
 * Builds the commands through which the page drives the game library, and the library itself with
 * this build's settings. Commands that start a transfer or a check read their arguments first, so
 * a bad one is thrown before any work begins. They then hand their responder to an outcome sink
 * that answers when the work ends, while the quick commands return a payload or throw. The
 * commands share one library, and when a download queue is given, install, pause and cancel go
 * through it so that they act on the same transfers.
 */
#include "commands/games/games.h"

#include "bridge/command_error.h"
#include "commands/games/download_commands.h"
#include "commands/games/game_answer.h"
#include "commands/games/game_id_argument.h"
#include "commands/games/game_update_command.h"
#include "commands/games/games_feed_gate.h"
#include "commands/games/page_messages.h"
#include "commands/games/update_status_argument.h"
#include "games/game_move.h"
#include "platform/os/process.h"

#include <brambledock/build_settings.h>
#include <iostream>

namespace brambledock::commands {
namespace {

using bridge::Invocation;
using bridge::Json;

// An explicit null counts as no offer: for verify, {"id": 7, "offer": null} means the same as
// {"id": 7}, and for install both end in the "missing" error.
bool has_offer(const bridge::Arguments& args) {
    return args.json().is_object() && args.json().contains("offer") && !args.json().at("offer").is_null();
}

games::PackageOffer offer_argument(const bridge::Arguments& args, std::int64_t id) {
    if (!has_offer(args)) {
        throw bridge::CommandError("invalid args `offer` for command `" + args.command() + "`: missing");
    }
    // The offer goes through its text to become the nlohmann::json the reader takes. A reader
    // error is wrapped with the command's name, so the page sees which argument of which command
    // failed.
    auto read = games::read_package_offer(id, nlohmann::json::parse(args.json().at("offer").dump()));
    if (!read) {
        throw bridge::CommandError("invalid args `offer` for command `" + args.command() +
                                   "`: " + read.error());
    }
    return std::move(read).value();
}

// Without a channel the sink is empty, so code that reports progress has to test it before calling
// it.
games::ProgressSink progress_to(std::optional<bridge::Channel> channel) {
    if (!channel) {
        return nullptr;
    }
    return [channel = std::move(*channel)](const games::Progress& progress) {
        channel.send(progress_json(progress));
    };
}

games::OutcomeSink answer_with(bridge::Responder& responder, std::int64_t id) {
    // The responder moves into shared ownership so that copies of the sink all answer the same
    // call. Install and verify rely on this: they pass one copy on and may still call their own.
    // After this line the caller's responder is moved from and must not be used.
    auto shared = std::make_shared<bridge::Responder>(std::move(responder));
    return [shared, id](const games::Outcome& outcome) {
        shared->resolve(outcome_json(outcome_for_page(outcome, id, std::cerr)));
    };
}

// Unwraps a library result, or throws the page's wording of its error, such as "Ce jeu n'est pas
// installé" for launching a game that is not there. The id and std::cerr go along to the function
// that words the failure.
template <class T> T value_or_french(games::GameResult<T> result, std::int64_t id) {
    if (!result) {
        throw bridge::CommandError(failure_for_page(result.error(), id, std::cerr));
    }
    return std::move(result).value();
}

} // namespace

bridge::Component make_games_component(std::shared_ptr<games::GameLibrary> library, FolderOpener open_folder,
                                       std::shared_ptr<GameDownloads> downloads,
                                       std::shared_ptr<const GamesFeedGate> games_feed) {
    bridge::Component component("games");
    // Captures by reference, so it may only be called while this function runs; the command it
    // returns holds its own shared pointers. With no feed gate it gives the command back
    // unchanged.
    const auto held = [&](bridge::DeferredCommandFunction command) {
        return held_to_games_feed(games_feed, library, std::move(command));
    };
    // The update command has to be added before it can be wrapped by name on the next line.
    add_update_command(component, library, downloads ? downloads->queue : nullptr);
    component.wrap_deferred("update", held);

    component.add("status", bridge::RunOn::WorkerPool, [library](Invocation& call) -> bridge::Payload {
        auto status = Json::parse(library->status().dump());
        add_update_status(status, call.args(), library->folders());
        return status;
    });

    // Id and offer are read before answer_with takes the responder, so an argument error is thrown
    // while the caller still holds a usable one.
    const auto install = [library, downloads](Invocation& call, bridge::Responder& responder) {
        const auto id = game_id_argument(call.args());
        auto offer = offer_argument(call.args(), id);
        auto progress = progress_to(call.optional_channel("onProgress"));
        auto done = answer_with(responder, id);
        if (downloads) {
            // The queue takes the offer whether or not another download runs, so there is no busy
            // answer on this path. Without a queue, a start the library refuses is answered at
            // once with the busy outcome.
            downloads->queue->add(offer, std::move(progress), done);
        } else if (auto started = library->install(offer, std::move(progress), done); !started) {
            done(games::busy_outcome());
        }
    };
    // Resume is the same function as install, so the page must send the full offer again.
    component.add_deferred("install", held(install));
    component.add_deferred("resume", held(install));
    if (downloads) {
        component.add_deferred("retry", held(install));
        add_download_commands(component, downloads);
    }

    component.add_deferred("verify", [library](Invocation& call, bridge::Responder& responder) {
        const auto id = game_id_argument(call.args());
        // Verify works without an offer, but one that is present must read correctly or the call
        // fails.
        std::optional<games::PackageOffer> offer;
        if (has_offer(call.args())) {
            offer = offer_argument(call.args(), id);
        }
        auto progress = progress_to(call.optional_channel("onProgress"));
        auto done = answer_with(responder, id);
        if (auto started = library->verify(id, offer, std::move(progress), done); !started) {
            done(games::busy_outcome());
        }
    });

    component.add("pause", bridge::RunOn::MainThread,
                  [library, downloads](Invocation& call) -> bridge::Payload {
                      const auto id = game_id_argument(call.args());
                      // Must go to the queue whenever install does, since downloads were added
                      // there. Errors reach the page in the library's own words, not through
                      // value_or_french.
                      bridge::value_or_throw(downloads ? downloads->queue->pause(id) : library->pause(id));
                      return nullptr;
                  });
    component.add("cancel", bridge::RunOn::MainThread,
                  [library, downloads](Invocation& call) -> bridge::Payload {
                      const auto id = game_id_argument(call.args());
                      bridge::value_or_throw(downloads ? downloads->queue->cancel(id) : library->cancel(id));
                      return nullptr;
                  });
    component.add("launch", bridge::RunOn::WorkerPool, [library](Invocation& call) -> bridge::Payload {
        const auto id = game_id_argument(call.args());
        value_or_french(library->launch(id), id);
        return nullptr;
    });
    component.add("uninstall", bridge::RunOn::WorkerPool, [library](Invocation& call) -> bridge::Payload {
        const auto id = game_id_argument(call.args());
        value_or_french(library->uninstall(id), id);
        return nullptr;
    });
    component.add("open_folder", bridge::RunOn::WorkerPool,
                  [library, open_folder](Invocation& call) -> bridge::Payload {
                      const auto id = game_id_argument(call.args());
                      const auto folder = value_or_french(library->folder_of(id), id);
                      bridge::value_or_throw(open_folder(folder));
                      return nullptr;
                  });
    return component;
}

std::shared_ptr<games::GameLibrary> start_game_library(const std::filesystem::path& data_folder,
                                                       games::Launcher launcher,
                                                       std::optional<std::chrono::milliseconds> stall_limit) {
    games::LibrarySettings settings;
    settings.root = data_folder / "games";
    settings.move_record = games::move_record_file(data_folder);
    settings.games_pubkey = std::string(build::games_pubkey);
    settings.transfer.user_agent = std::string(build::product_name) + "/" + std::string(build::version);
    settings.transfer.policy.max_bytes = build::max_download_bytes;
    settings.transfer.policy.loopback_http =
        build::allow_loopback_http ? delivery::LoopbackHttp::Allowed : delivery::LoopbackHttp::Refused;
    settings.transfer.limit = std::make_shared<games::BandwidthLimit>();
    if (stall_limit)
        settings.transfer.policy.stall_limit = *stall_limit;
    return std::make_shared<games::GameLibrary>(std::move(settings), std::move(launcher));
}

} // namespace brambledock::commands
