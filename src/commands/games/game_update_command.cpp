#include "commands/games/game_update_command.h"

#include "bridge/command_error.h"
#include "commands/games/game_answer.h"
#include "commands/games/game_id_argument.h"
#include "commands/games/page_messages.h"
#include "games/updates/update_offer.h"
#include "patching/patch_update.h"

#include <iostream>
#include <thread>

namespace brambledock::commands {

namespace {

using bridge::Json;

// The platform whose patches this program applies, as the store and the signatures name it.
#ifdef _WIN32
constexpr std::string_view this_platform = "windows-x86_64";
#else
constexpr std::string_view this_platform = "linux-x86_64";
#endif

games::ProgressSink progress_to(std::optional<bridge::Channel> channel) {
    if (!channel) {
        return nullptr;
    }
    return [channel = std::move(*channel)](const games::Progress& progress) {
        channel.send(progress_json(progress));
    };
}

// An update that ended: the version now installed and the way it came ("patches" or
// "package"), with why the patches could not be used when the package came instead.
Json updated_json(const std::string& version, std::string_view route, const std::string& notice) {
    Json message = {{"status", "updated"}, {"route", route}, {"version", version}};
    if (!notice.empty()) {
        message["notice"] = notice;
    }
    return message;
}

} // namespace

std::shared_ptr<games::StopFlag> GameUpdates::start(std::int64_t game_id) {
    const std::lock_guard lock(m_mutex);
    if (m_running.contains(game_id)) {
        return nullptr;
    }
    auto flag = std::make_shared<games::StopFlag>();
    m_running[game_id] = flag;
    return flag;
}

void GameUpdates::finish(std::int64_t game_id) {
    const std::lock_guard lock(m_mutex);
    m_running.erase(game_id);
}

bool GameUpdates::stop(std::int64_t game_id, games::StopRequest why) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_running.find(game_id);
    if (found == m_running.end()) {
        return false;
    }
    found->second->request(why);
    return true;
}

void add_update_command(bridge::Component& component, std::shared_ptr<games::GameLibrary> library,
                        std::shared_ptr<GameUpdates> updates) {
    component.add_deferred("update", [library, updates](bridge::Invocation& call,
                                                        bridge::Responder& responder) {
        const auto id = game_id_argument(call.args());
        const auto& args = call.args().json();
        if (!args.is_object() || !args.contains("offer")) {
            throw bridge::CommandError("invalid args `offer` for command `update`: missing");
        }
        const auto installed = games::read_record(library->folders_for(id).game(id));
        if (!installed) {
            throw bridge::CommandError("Ce jeu n'est pas installé");
        }
        auto offer =
            games::read_update_offer(id, installed->version, nlohmann::json::parse(args.at("offer").dump()));
        if (!offer) {
            throw bridge::CommandError("invalid args `offer` for command `update`: " + offer.error());
        }
        auto progress = progress_to(call.optional_channel("onProgress"));
        auto shared = std::make_shared<bridge::Responder>(std::move(responder));
        const auto answer = [shared, id](games::Outcome outcome) {
            shared->resolve(outcome_json(outcome_for_page(std::move(outcome), id, std::cerr)));
        };
        const auto answer_updated = [shared](const std::string& version, std::string_view route,
                                             const std::string& notice) {
            shared->resolve(updated_json(version, route, notice));
        };
        // The full package, through the library's install (which replaces the installed copy).
        // The full package, through the library's install: the installed copy is replaced, the
        // files the game wrote in its folder taken along.
        const auto install_package = [library, answer, answer_updated,
                                      progress](const games::PackageOffer& package, std::string notice) {
            auto done = [answer, answer_updated, notice](const games::Outcome& outcome) {
                if (outcome.status == games::OutcomeStatus::Installed) {
                    answer_updated(outcome.version, "package", notice);
                } else {
                    answer(outcome);
                }
            };
            if (auto started = library->install(package, progress, done); !started) {
                done(games::busy_outcome());
            }
        };
        if (games::choose_update_route(*offer).route == games::UpdateRoute::Package) {
            install_package(offer->package, "");
            return;
        }
        auto stop = updates->start(id);
        if (!stop) {
            answer(games::failed_outcome("busy", "Ce jeu est déjà en cours de mise à jour"));
            return;
        }
        std::thread([library, updates, stop, id, offer = std::move(offer).value(), progress, answer,
                     answer_updated, install_package] {
            const patching::PatchUpdateSettings settings{
                library->settings().transfer, library->settings().games_pubkey, std::string(this_platform)};
            auto updated =
                patching::update_with_patches(library->folders_for(id), offer, settings, *stop, progress);
            updates->finish(id);
            if (updated) {
                answer_updated(updated->version, "patches", "");
                return;
            }
            const auto& failure = updated.error();
            if (failure.use_package) {
                std::cerr << "game " << id
                          << ": patch refused, installing the package: " << failure.failure.detail << "\n";
                install_package(offer.package, failure.failure.text);
                return;
            }
            answer(games::failure_outcome(failure.failure));
        }).detach();
    });
}

} // namespace brambledock::commands
