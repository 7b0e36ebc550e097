#include "release/feed/rollout.h"
#include "test_support/scratch_dir.h"
#include "update/offer_choices.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace brambledock::update {
namespace {

constexpr std::int64_t start = 1'750'000'000;
constexpr std::int64_t day = 86'400;

PendingUpdate offer(std::string version, bool critical = false,
                    std::optional<release::Rollout> rollout = std::nullopt) {
    PendingUpdate update;
    update.version = std::move(version);
    update.critical = critical;
    update.rollout = rollout;
    return update;
}

TEST(OfferChoices, WhatIsHeldBack) {
    const release::Rollout week{start, 7};
    const auto on_day_two = start + 1 * day; // buckets below 2857 are offered
    struct Case {
        const char* what;
        PendingUpdate offer;
        std::optional<std::string> skipped;
        std::optional<std::uint32_t> bucket;
        Withheld expected;
    };
    const Case cases[] = {
        {"nothing skipped", offer("0.2.0"), std::nullopt, std::nullopt, Withheld::No},
        {"the skipped version", offer("0.2.0"), "0.2.0", std::nullopt, Withheld::Skipped},
        {"an older one than skipped", offer("0.1.9"), "0.2.0", std::nullopt, Withheld::Skipped},
        {"the skipped one written with a v", offer("0.2.0"), "v0.2.0", std::nullopt, Withheld::Skipped},
        {"a newer one than skipped", offer("0.2.1"), "0.2.0", std::nullopt, Withheld::No},
        {"a pre-release skipped, its release offered", offer("0.2.0"), "0.2.0-rc.1", std::nullopt,
         Withheld::No},
        {"a critical one skipped", offer("0.2.0", true), "0.2.0", std::nullopt, Withheld::No},
        {"a bucket whose day has come", offer("0.2.0", false, week), std::nullopt, 2856, Withheld::No},
        {"a bucket whose day has not", offer("0.2.0", false, week), std::nullopt, 2857,
         Withheld::NotYetRolledOut},
        {"a critical one before the bucket's day", offer("0.2.0", true, week), std::nullopt, 9999,
         Withheld::No},
        {"a rollout without a bucket kept", offer("0.2.0", false, week), std::nullopt, std::nullopt,
         Withheld::No},
        {"a skipped one whose day has come", offer("0.2.0", false, week), "0.2.0", 0, Withheld::Skipped},
    };
    for (const auto& test : cases)
        EXPECT_EQ(withheld(test.offer, test.skipped, test.bucket, on_day_two), test.expected) << test.what;
}

TEST(OfferChoices, TheSkippedVersionIsKeptAndACriticalOneRefused) {
    test_support::ScratchDir data;
    const auto file = data / "update-skipped.json";
    EXPECT_EQ(read_skipped_version(file), std::nullopt);

    ASSERT_TRUE(skip_version(file, offer("0.2.0")).ok());
    EXPECT_EQ(read_skipped_version(file), "0.2.0");

    const auto refused = skip_version(file, offer("0.3.0", true));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), critical_not_skipped_text);
    EXPECT_EQ(read_skipped_version(file), "0.2.0");

    for (const char* damaged : {"", "not json", "[\"0.2.0\"]", "{\"version\": 2}"}) {
        std::ofstream(file, std::ios::trunc) << damaged;
        EXPECT_EQ(read_skipped_version(file), std::nullopt) << damaged;
    }
}

TEST(OfferChoices, TheBucketIsDrawnOnceAndKept) {
    std::set<std::uint32_t> drawn;
    for (int installation = 0; installation < 20; ++installation) {
        test_support::ScratchDir data;
        const auto file = data / "update-rollout.json";
        const auto first = rollout_bucket(file);
        ASSERT_TRUE(first);
        EXPECT_LT(*first, release::rollout_buckets);
        EXPECT_EQ(rollout_bucket(file), first);
        drawn.insert(*first);
    }
    // Twenty installations do not share one bucket (the odds of fewer than ten are nil).
    EXPECT_GE(drawn.size(), 10U);

    test_support::ScratchDir data;
    const auto file = data / "update-rollout.json";
    std::ofstream(file) << R"({"bucket": 4821})";
    EXPECT_EQ(rollout_bucket(file), 4821U);
    // Out of range or damaged: drawn again, and kept.
    std::ofstream(file, std::ios::trunc) << R"({"bucket": 10000})";
    const auto redrawn = rollout_bucket(file);
    ASSERT_TRUE(redrawn);
    EXPECT_LT(*redrawn, release::rollout_buckets);
    EXPECT_EQ(rollout_bucket(file), redrawn);
}

TEST(OfferChoices, NoBucketWhereNoneCanBeKept) {
    test_support::ScratchDir data;
    std::ofstream(data / "file") << "x";
    // The data folder is a file: nothing can be written under it.
    EXPECT_EQ(rollout_bucket(data / "file" / "update-rollout.json"), std::nullopt);
}

} // namespace
} // namespace brambledock::update
