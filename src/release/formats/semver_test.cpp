/*
 * Checks the version parser, the two orderings and the update rule declared in semver.h. Most
 * comparisons go through one helper that strips leading "v"s and parses, while the grammar tests
 * call the parser directly so that its own strictness shows. The ordering tests walk lists sorted
 * from low to high and compare neighbours in both directions, so a wrong rank shows up at the pair
 * that breaks the chain. The last test fixes one running version and asks, release by release,
 * whether it would be offered.
 */
#include "release/formats/semver.h"

#include <gtest/gtest.h>

namespace brambledock::release {
namespace {

// A text that does not parse is recorded as a failure, and the caller then goes on with 0.0.0.
// EXPECT is used because gtest's ASSERT macros return without a value, which a function returning
// SemVer cannot do.
SemVer version(std::string_view text) {
    auto parsed = SemVer::parse(strip_leading_v(text));
    EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
    return parsed.ok() ? parsed.value() : SemVer{};
}

TEST(SemVer, ReadsAndPrintsTheFullGrammar) {
    // Edge cases of the grammar: a lone "0" is a valid pre-release identifier, build identifiers
    // may have leading zeros ("001"), hyphens may stand anywhere in an identifier, and
    // 18446744073709551615 is 2^64 - 1, the largest number the fields hold.
    for (const char* text : {"0.0.0", "1.2.3", "10.20.30", "1.2.3-0.a.b-c", "1.2.3+001.x",
                             "1.0.0-rc.1+build.5", "1.0.0-x-y-z.--", "18446744073709551615.0.0"}) {
        auto parsed = SemVer::parse(text);
        // ASSERT stops the test here, since the next line reads the parsed value.
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
        EXPECT_EQ(parsed->to_string(), text);
    }
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
    // The last text is 2^64, one more than the fields can hold, so it must be refused rather than
    // wrap to 0. "1.2.3-01" fails for its leading zero, which "1.2.3+001.x" above may have because
    // it stands in build metadata.
    for (const char* text :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
          "1.2.3 ", " 1.2.3", "a.b.c", "1.2.3-a_b", "v1.2.3", "1.2.3+a+b", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(SemVer::parse(text).ok()) << text;
    }
}

TEST(SemVer, StripsEveryLeadingV) {
    EXPECT_EQ(strip_leading_v("v0.2.0"), "0.2.0");
    EXPECT_EQ(strip_leading_v("vv0.2.0"), "0.2.0");
    EXPECT_EQ(strip_leading_v("0.2.0"), "0.2.0");
}

// The build part of the list shows the identifier rules: 2 ranks below 10 because digits compare
// as numbers, and 10 below "a" because numeric identifiers rank below alphanumeric ones.
TEST(SemVer, PrecedenceFollowsSemanticVersioningThenBuildMetadata) {
    // Each version ranks strictly above the one before it.
    const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                               "1.0.0",      "1.0.0+1",      "1.0.0+2",       "1.0.0+10",
                               "1.0.0+a",    "1.9.0",        "1.10.0",        "2.0.0"};
    for (std::size_t i = 1; i < std::size(ascending); ++i) {
        EXPECT_EQ(compare_with_build(version(ascending[i - 1]), version(ascending[i])),
                  std::strong_ordering::less)
            << ascending[i - 1] << " < " << ascending[i];
        // The swapped comparison catches an ordering that answers "less" both ways round.
        EXPECT_EQ(compare_with_build(version(ascending[i]), version(ascending[i - 1])),
                  std::strong_ordering::greater)
            << ascending[i] << " > " << ascending[i - 1];
    }
    // Precedence alone ignores build metadata.
    EXPECT_EQ(compare_precedence(version("1.0.0+1"), version("1.0.0")), std::strong_ordering::equal);
    // Different texts of equal value still order, so that only equal versions compare equal.
    EXPECT_NE(compare_with_build(version("1.0.0+01"), version("1.0.0+1")), std::strong_ordering::equal);
}

TEST(SemVer, OrdersByPrecedence) {
    // Each is lower than the next (the chain from semver's own example, plus numeric parts).
    const char* chain[] = {"0.9.0",      "0.10.0",       "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
                           "1.0.1",      "1.1.0",        "2.0.0"};
    // Sixteen-bit style tricks are not needed: the bound is written i + 1 because the body reads
    // chain[i + 1], so the last pair is "1.1.0" and "2.0.0".
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        const auto lower = version(chain[i]);
        const auto higher = version(chain[i + 1]);
        EXPECT_EQ(compare_precedence(lower, higher), std::strong_ordering::less)
            << chain[i] << " < " << chain[i + 1];
        EXPECT_EQ(compare_precedence(higher, lower), std::strong_ordering::greater)
            << chain[i + 1] << " > " << chain[i];
    }
    EXPECT_EQ(compare_precedence(version("1.0.0+a"), version("1.0.0")), std::strong_ordering::equal);
}

TEST(SemVer, UpdateDecisionAgainstTheRunningVersion) {
    struct Case {
        const char* release;
        AllowDowngrades allow;
        bool offered;
    };
    // "0.1.1+1" is offered without downgrades because build metadata ranks above none, so the rule
    // follows compare_with_build. "0.1.1" is not offered even with downgrades allowed, as it
    // equals the running version.
    const Case cases[] = {
        {"v0.2.0", AllowDowngrades::No, true},      {"0.1.1", AllowDowngrades::No, false},
        {"0.1.0", AllowDowngrades::No, false},      {"0.1.0", AllowDowngrades::Yes, true},
        {"0.1.1+1", AllowDowngrades::No, true},     {"0.1.1-beta", AllowDowngrades::No, false},
        {"0.1.1-beta", AllowDowngrades::Yes, true}, {"0.1.1", AllowDowngrades::Yes, false},
        {"0.1.2-rc.1", AllowDowngrades::No, true},
    };
    const auto running = version("0.1.1");
    for (const auto& test : cases) {
        // The message adds the downgrade setting because several releases, such as "0.1.0", stand
        // in the table once with each setting.
        EXPECT_EQ(is_update(version(test.release), running, test.allow), test.offered)
            << test.release << (test.allow == AllowDowngrades::Yes ? " (downgrades allowed)" : "");
    }
}

} // namespace
} // namespace brambledock::release
