/*
 * Maps each claimed game's id to its run state. An entry lives from a successful claim until ended
 * erases it; stop only moves it from Running to Stopping.
 */
#include "play/running_games.h"

namespace brambledock::play {

bool RunningGames::claim(std::int64_t id) {
    // try_emplace leaves an entry already there untouched, so a refused claim cannot turn Stopping
    // back into Running.
    return m_games.try_emplace(id, RunState::Running).second;
}

StopStep RunningGames::stop(std::int64_t id) {
    const auto game = m_games.find(id);
    if (game == m_games.end()) {
        return StopStep::NotRunning;
    }
    if (game->second == RunState::Stopping) {
        return StopStep::AlreadyStopping;
    }
    game->second = RunState::Stopping;
    return StopStep::AskToEnd;
}

void RunningGames::ended(std::int64_t id) {
    m_games.erase(id);
}

std::optional<RunState> RunningGames::state(std::int64_t id) const {
    const auto game = m_games.find(id);
    if (game == m_games.end()) {
        return std::nullopt;
    }
    return game->second;
}

std::vector<std::int64_t> RunningGames::ids() const {
    std::vector<std::int64_t> ids;
    for (const auto& [id, state] : m_games) {
        ids.push_back(id);
    }
    return ids;
}

} // namespace brambledock::play
