#include "play/running_games.h"

#include <gtest/gtest.h>

namespace brambledock::play {
namespace {

TEST(RunningGames, OneCopyAtATimeAndAStopAskedOnce) {
    RunningGames games;
    EXPECT_EQ(games.stop(7), StopStep::NotRunning);
    EXPECT_TRUE(games.claim(7));
    EXPECT_FALSE(games.claim(7)); // the second "Jouer"
    EXPECT_TRUE(games.claim(8));  // another game is another matter
    EXPECT_EQ(games.state(7), RunState::Running);

    EXPECT_EQ(games.stop(7), StopStep::AskToEnd);
    EXPECT_EQ(games.state(7), RunState::Stopping);
    EXPECT_EQ(games.stop(7), StopStep::AlreadyStopping);
    // Until it has ended, a game asked to stop still counts: no second copy meanwhile.
    EXPECT_FALSE(games.claim(7));

    games.ended(7);
    EXPECT_EQ(games.state(7), std::nullopt);
    EXPECT_EQ(games.stop(7), StopStep::NotRunning);
    EXPECT_EQ(games.ids(), std::vector<std::int64_t>{8});
    EXPECT_TRUE(games.claim(7));
}

} // namespace
} // namespace brambledock::play
