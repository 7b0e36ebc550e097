// The shared limit's arithmetic on a fake clock: the rate held over time whatever the piece
// size, a change of limit felt within a second, and no limit meaning no wait.
#include "games/bandwidth/token_bucket.h"

#include <gtest/gtest.h>

namespace brambledock::games {
namespace {

using Clock = TokenBucket::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Sends `piece`-byte pieces as fast as the bucket lets them go for `span`, from `start`;
// answers the bytes sent.
std::uint64_t send_for(TokenBucket& bucket, Clock::time_point& now, Clock::duration span,
                       std::uint64_t piece) {
    const auto end = now + span;
    std::uint64_t sent = 0;
    while (now < end) {
        const auto wait = bucket.wait(now);
        if (wait > Clock::duration::zero()) {
            now += wait;
            continue;
        }
        bucket.take(piece, now);
        sent += piece;
    }
    return sent;
}

TEST(TokenBucket, HoldsTheRateWhateverThePieceSize) {
    const struct {
        std::uint64_t rate;
        std::uint64_t piece;
    } cases[] = {
        {1'000'000, 16 * 1024},   // pieces far below the burst
        {1'000'000, 512 * 1024},  // pieces larger than the burst: the bucket goes into debt
        {5'000'000, 64 * 1024},   //
        {20'000'000, 512 * 1024}, //
        {100'000, 512 * 1024},    // one piece is five seconds' worth
    };
    for (const auto& c : cases) {
        Clock::time_point now{};
        TokenBucket bucket(c.rate, now);
        const auto sent = send_for(bucket, now, seconds(60), c.piece);
        const auto expected = static_cast<double>(c.rate) * 60;
        EXPECT_NEAR(static_cast<double>(sent), expected, expected * 0.01 + static_cast<double>(c.piece))
            << c.rate << " bytes/s in pieces of " << c.piece;
    }
}

TEST(TokenBucket, NoLimitNeverWaits) {
    Clock::time_point now{};
    TokenBucket bucket(0, now);
    for (int i = 0; i < 1000; ++i) {
        bucket.take(std::uint64_t{1} << 30, now);
        EXPECT_EQ(bucket.wait(now), Clock::duration::zero());
    }
}

TEST(TokenBucket, ANewLimitIsFeltWithinASecond) {
    Clock::time_point now{};
    TokenBucket bucket(20'000'000, now);
    send_for(bucket, now, seconds(2), 512 * 1024);

    // Down to 1 Mo/s with the old rate's debt pending: the next second already runs at the
    // new rate (give or take a piece), not after the old debt.
    bucket.set_rate(1'000'000, now);
    EXPECT_LE(bucket.wait(now), seconds(1));
    auto sent = send_for(bucket, now, seconds(5), 64 * 1024);
    EXPECT_NEAR(static_cast<double>(sent), 5e6, 0.25e6);

    // Up again, and lifted altogether: the pending wait shrinks or goes.
    bucket.take(512 * 1024, now);
    const auto slow_wait = bucket.wait(now);
    bucket.set_rate(10'000'000, now);
    EXPECT_LT(bucket.wait(now), slow_wait);
    bucket.set_rate(0, now);
    EXPECT_EQ(bucket.wait(now), Clock::duration::zero());
    // And back to a limit: a burst's worth goes at once, no old debt is remembered.
    bucket.set_rate(1'000'000, now + milliseconds(1));
    EXPECT_EQ(bucket.wait(now + milliseconds(1)), Clock::duration::zero());
}

} // namespace
} // namespace brambledock::games
