// Which games the store has started and not yet seen end: one copy of a game at a time, and
// a stop asked once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace brambledock::play {

enum class RunState { Running, Stopping };

enum class StopStep {
    NotRunning,      // nothing to stop
    AskToEnd,        // the game is now asked to end
    AlreadyStopping, // asked before: its grace runs
};

class RunningGames {
public:
    // Whether a copy of `id` may start; it then counts as running. Refused while one runs,
    // including one asked to stop that has not ended yet.
    bool claim(std::int64_t id);
    StopStep stop(std::int64_t id);
    // The game's process ended, or it never started.
    void ended(std::int64_t id);
    [[nodiscard]] std::optional<RunState> state(std::int64_t id) const;
    [[nodiscard]] std::vector<std::int64_t> ids() const;

private:
    std::map<std::int64_t, RunState> m_games;
};

} // namespace brambledock::play
