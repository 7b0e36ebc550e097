// The games the store started, watched until they end: their running state, "Arrêter", and
// the play sessions recorded per game in "<data folder>/play/<id>.json".
#pragma once

#include "common/result.h"
#include "play/play_record.h"
#include "play/running_games.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stop_token>

namespace brambledock::platform {
class GameProcess;
}

namespace brambledock::play {

struct PlayOptions {
    std::filesystem::path records; // "<data folder>/play"
    // How long a game asked to end has before it is ended.
    std::chrono::milliseconds grace{5000};
    // How often a running game's session notes that it is still alive, which bounds what a
    // crash of the store loses.
    std::chrono::milliseconds seen_interval{60'000};
    std::function<std::int64_t()> now; // wall-clock seconds; the system clock when empty
};

enum class OnQuit { KeepGamesRunning, EndGames };

// {"id", "state": "running" | "stopping" | "idle", "seconds", "lastPlayed" (seconds since
// the epoch, or null), "sessions"}.
using PlayJson = nlohmann::ordered_json;
using PlayListener = std::function<void(const PlayJson&)>;

class PlaySessions : public std::enable_shared_from_this<PlaySessions> {
public:
    // Closes the sessions a previous run left open, at their last sight.
    explicit PlaySessions(PlayOptions options);

    // Starts the game and watches it; refused while a copy of it runs.
    Result<Ok> launch(std::int64_t game_id, const std::filesystem::path& program,
                      const std::filesystem::path& folder);
    // Runs `work` once the game is not running (waiting for it to end), with its launch
    // refused while `work` runs: how an update switches a game's folder. False, without
    // running it, when `stop` is asked first.
    bool run_when_ended(std::int64_t game_id, std::stop_token stop, const std::function<void()>& work);
    // Asks the game to end, and ends it once the grace is over.
    Result<Ok> stop(std::int64_t game_id);
    // {"games": [...]} for every game played or running.
    PlayJson status() const;
    // Told of every start, stop request and end, from whichever thread saw it.
    void set_listener(PlayListener listener);
    // The store ends: sessions under way close now; the games keep running unless asked.
    void quit(OnQuit policy);

private:
    struct Watched;
    std::int64_t now() const;
    PlayJson entry(std::int64_t game_id) const; // under m_mutex
    void save(std::int64_t game_id) const;      // under m_mutex
    void notify(std::int64_t game_id);
    void watch(std::int64_t game_id, std::shared_ptr<Watched> watched);
    void ended(std::int64_t game_id);

    PlayOptions m_options;
    mutable std::mutex m_mutex;
    RunningGames m_running;
    std::map<std::int64_t, PlayRecord> m_records;
    std::map<std::int64_t, std::shared_ptr<Watched>> m_watched;
    std::condition_variable_any m_ended;
    std::set<std::int64_t> m_held; // being switched: not to be started now
    PlayListener m_listener;
    bool m_quit = false;
};

} // namespace brambledock::play
