/*
 * Registers the `update` command, which checks the offer against the installed game's record and
 * then hands the update to the download queue, or starts it directly when there is no queue.
 * Faults in the request are thrown as command errors while the responder is untouched; later
 * results go through one sink that words them for the page.
 */
#include "commands/games/game_update_command.h"

#include "bridge/command_error.h"
#include "commands/games/game_answer.h"
#include "commands/games/game_id_argument.h"
#include "commands/games/page_messages.h"
#include "games/this_platform.h"
#include "games/updates/update_offer.h"
#include "patching/game_updater.h"

#include <iostream>

namespace brambledock::commands {

namespace {

// Without a channel the sink is empty. Otherwise the channel moves into the sink and lives as long
// as it does.
games::ProgressSink progress_to(std::optional<bridge::Channel> channel) {
    if (!channel) {
        return nullptr;
    }
    return [channel = std::move(*channel)](const games::Progress& progress) {
        channel.send(progress_json(progress));
    };
}

} // namespace

void add_update_command(bridge::Component& component, std::shared_ptr<games::GameLibrary> library,
                        std::shared_ptr<games::DownloadScheduler> queue) {
    auto start_now = patching::update_starter(library, nullptr, std::string(games::this_platform));
    component.add_deferred("update", [library, queue, start_now](bridge::Invocation& call,
                                                                 bridge::Responder& responder) {
        const auto id = game_id_argument(call.args());
        const auto& args = call.args().json();
        if (!args.is_object() || !args.contains("offer")) {
            throw bridge::CommandError("invalid args `offer` for command `update`: missing");
        }
        // The game may lie in an added folder, so the library is asked which folders hold this id.
        // The record also gives the version the offer has to start from.
        const auto installed = games::read_record(library->folders_for(id).game(id));
        if (!installed) {
            throw bridge::CommandError("Ce jeu n'est pas installé");
        }
        // With 1.0.0 installed, a chain of patches that starts at 0.9.0 is refused here, before
        // anything is queued.
        auto offer =
            games::read_update_offer(id, installed->version, nlohmann::json::parse(args.at("offer").dump()));
        if (!offer) {
            throw bridge::CommandError("invalid args `offer` for command `update`: " + offer.error());
        }
        auto progress = progress_to(call.optional_channel("onProgress"));
        // Checks that throw belong above this line: once the responder has been moved, the answer
        // has to go through `shared`.
        auto shared = std::make_shared<bridge::Responder>(std::move(responder));
        const games::OutcomeSink answer = [shared, id](const games::Outcome& outcome) {
            shared->resolve(outcome_json(outcome_for_page(outcome, id, std::cerr)));
        };
        if (queue) {
            queue->add_update(*offer, std::move(progress), answer);
        } else if (auto started = start_now(*offer, std::move(progress), answer); !started) {
            // A start that is refused is answered here. The text is given because outcome_for_page
            // would otherwise fill in the one about an installation.
            answer(games::failed_outcome("busy", "Ce jeu est déjà en cours de mise à jour"));
        }
    });
}

} // namespace brambledock::commands
