/*
 * Offers the play sessions as bridge commands and as the game library's launcher.
 * start_play_sessions creates the sessions with their records under the data folder; the other two
 * functions capture that shared pointer in their lambdas, which keeps it alive. Commands and
 * launches thus act on the same sessions.
 */
#include "commands/play.h"

#include "bridge/command_error.h"
#include "commands/game_id_argument.h"

#include <brambledock/build_settings.h>
#include <cstdlib>

namespace brambledock::commands {

bridge::Component make_play_component(std::shared_ptr<play::PlaySessions> play) {
    bridge::Component component("play");
    component.add("status", bridge::RunOn::WorkerPool, [play](bridge::Invocation&) -> bridge::Payload {
        return bridge::Json::parse(play->status().dump());
    });
    component.add("stop", bridge::RunOn::WorkerPool, [play](bridge::Invocation& call) -> bridge::Payload {
        bridge::value_or_throw(play->stop(game_id_argument(call.args())));
        // Null is answered only once value_or_throw has returned; a throw skips it.
        return nullptr;
    });
    component.add("watch", bridge::RunOn::MainThread, [play](bridge::Invocation& call) -> bridge::Payload {
        // Setting the listener again with a later call's channel is how a reloaded page gets its
        // events.
        play->set_listener([channel = call.channel("onEvent")](const play::PlayJson& event) {
            channel.send(bridge::Json::parse(event.dump()));
        });
        return nullptr;
    });
    return component;
}

std::shared_ptr<play::PlaySessions> start_play_sessions(const std::filesystem::path& data_folder) {
    play::PlayOptions options;
    options.records = data_folder / "play";
    // Test builds take the grace from the environment, so a journey can watch a game that
    // does not listen being ended without waiting the full grace.
    if (const char* text =
            build::store_url_from_env ? std::getenv("BRAMBLEDOCK_STOP_GRACE_SECONDS") : nullptr) {
        const double seconds = std::strtod(text, nullptr);
        // Text that is not a number reads as 0 and is ignored, as are negative values and anything
        // above 600, which leaves the default grace.
        if (seconds > 0 && seconds <= 600) {
            // Multiplied before the cast so that fractions count: 0.25 becomes 250 ms.
            options.grace = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        }
    }
    return std::make_shared<play::PlaySessions>(std::move(options));
}

games::Launcher launch_through(std::shared_ptr<play::PlaySessions> play) {
    return [play = std::move(play)](std::int64_t game_id, const std::filesystem::path& program,
                                    const std::filesystem::path& folder) {
        return play->launch(game_id, program, folder);
    };
}

} // namespace brambledock::commands
