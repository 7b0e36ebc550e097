/*
 * Connects one shared PlaySessions object to the command bridge and to the game library. The
 * component's commands turn call arguments into session calls and session JSON into bridge JSON.
 * launch_through and switch_after_play wrap the same sessions in callables for the library. Each
 * lambda holds its own shared_ptr, so the sessions live as long as any of them.
 */
#include "commands/games/play.h"

#include "bridge/command_error.h"
#include "commands/games/game_id_argument.h"

namespace brambledock::commands {

bridge::Component make_play_component(std::shared_ptr<play::PlaySessions> play) {
    bridge::Component component("play");
    component.add("status", bridge::RunOn::WorkerPool, [play](bridge::Invocation&) -> bridge::Payload {
        return bridge::Json::parse(play->status().dump());
    });
    component.add("stop", bridge::RunOn::WorkerPool, [play](bridge::Invocation& call) -> bridge::Payload {
        bridge::value_or_throw(play->stop(game_id_argument(call.args())));
        return nullptr;
    });
    component.add("watch", bridge::RunOn::MainThread, [play](bridge::Invocation& call) -> bridge::Payload {
        // The channel is captured by value because the listener goes on being used after this call
        // has returned.
        play->set_listener([channel = call.channel("onEvent")](const play::PlayJson& event) {
            channel.send(bridge::Json::parse(event.dump()));
        });
        return nullptr;
    });
    return component;
}

std::shared_ptr<play::PlaySessions> start_play_sessions(const std::filesystem::path& data_folder,
                                                        std::optional<std::chrono::milliseconds> grace) {
    play::PlayOptions options;
    options.records = data_folder / "play";
    // Without a grace, the default that PlayOptions sets stays in force.
    if (grace)
        options.grace = *grace;
    return std::make_shared<play::PlaySessions>(std::move(options));
}

games::Launcher launch_through(std::shared_ptr<play::PlaySessions> play) {
    return [play = std::move(play)](std::int64_t game_id, const std::filesystem::path& program,
                                    const std::filesystem::path& folder) {
        return play->launch(game_id, program, folder);
    };
}

games::SwitchGate switch_after_play(std::shared_ptr<play::PlaySessions> play) {
    return [play = std::move(play)](std::int64_t game_id, const games::StopFlag& stop,
                                    const std::function<void()>& work) {
        // The work is handed over rather than run here, so the sessions choose its moment; the
        // stop token goes with it.
        return play->run_when_ended(game_id, stop.token(), work);
    };
}

} // namespace brambledock::commands
