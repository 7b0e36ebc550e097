#include "release/feed/rollout.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace brambledock::release {
namespace {

constexpr std::int64_t start = 1'750'000'000;
constexpr std::int64_t day = 86'400;

// 10,000 installations, each with the bucket it would draw from eight random bytes.
std::vector<std::uint32_t> simulated_buckets() {
    std::mt19937_64 random(20'240'501);
    std::vector<std::uint32_t> buckets;
    for (int i = 0; i < 10'000; ++i) {
        std::array<std::byte, 8> bytes{};
        const auto value = random();
        for (std::size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<std::byte>(value >> (8 * b));
        buckets.push_back(rollout_bucket_from(bytes));
    }
    return buckets;
}

TEST(Rollout, TheShareOfferedEachDayIsWithinTwoPointsOfTheTarget) {
    const auto buckets = simulated_buckets();
    for (const int days : {1, 2, 3, 7, 10, 30}) {
        const Rollout rollout{start, days};
        std::vector<bool> offered_before(buckets.size(), false);
        // From the day before the start to two days past the end, at the start, middle and end of each day.
        for (int d = -1; d <= days + 1; ++d) {
            for (const std::int64_t into : {std::int64_t{0}, day / 2, day - 1}) {
                const auto now = start + d * day + into;
                const double target = d < 0 ? 0.0 : std::min(1.0, double(d + 1) / days);
                int offered = 0;
                for (std::size_t i = 0; i < buckets.size(); ++i) {
                    const bool offers = rollout_offers(rollout, buckets[i], now);
                    offered += offers ? 1 : 0;
                    // An installation offered once is offered from then on.
                    EXPECT_TRUE(offers || !offered_before[i]) << days << " days, day " << d;
                    offered_before[i] = offers;
                }
                EXPECT_NEAR(offered / 10'000.0, target, 0.02) << days << " days, day " << d;
            }
        }
    }
}

TEST(Rollout, NobodyBeforeTheStartAndEverybodyFromTheLastDay) {
    const Rollout week{start, 7};
    EXPECT_EQ(rollout_buckets_offered(week, start - 1), 0U);
    EXPECT_EQ(rollout_buckets_offered(week, start), rollout_buckets / 7);
    EXPECT_EQ(rollout_buckets_offered(week, start + 6 * day - 1), rollout_buckets * 6 / 7);
    EXPECT_EQ(rollout_buckets_offered(week, start + 6 * day), rollout_buckets);
    EXPECT_EQ(rollout_buckets_offered(week, start + 3650 * day), rollout_buckets);
    // The highest bucket waits for the last day; the lowest comes up on the first.
    EXPECT_FALSE(rollout_offers(week, rollout_buckets - 1, start + 6 * day - 1));
    EXPECT_TRUE(rollout_offers(week, rollout_buckets - 1, start + 6 * day));
    EXPECT_TRUE(rollout_offers(week, 0, start));
}

TEST(Rollout, BucketsFromRandomBytesCoverTheRange) {
    EXPECT_EQ(rollout_bucket_from({}), 0U);
    std::array<std::byte, 8> all_ones{};
    all_ones.fill(std::byte{0xff});
    EXPECT_EQ(rollout_bucket_from(all_ones), static_cast<std::uint32_t>(UINT64_MAX % rollout_buckets));
    std::array<std::byte, 8> ten_thousand_and_one{};
    ten_thousand_and_one[6] = std::byte{0x27};
    ten_thousand_and_one[7] = std::byte{0x11}; // 0x2711 = 10001
    EXPECT_EQ(rollout_bucket_from(ten_thousand_and_one), 1U);
}

} // namespace
} // namespace brambledock::release
