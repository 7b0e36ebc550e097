/*
 * Exercises parsing, writing and ordering through the public functions. One test runs a table of
 * texts, each with its normalised form or a refusal; the other walks a rising chain of versions
 * and compares neighbours.
 */
#include "semantic_version.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

TEST(SemanticVersion, ReadsValidVersionsAndRefusesTheRest) {
    struct Case {
        const char* text;
        const char* normalised; // nullptr: refused
    };
    const Case cases[] = {
        {"0.2.0", "0.2.0"},
        {"v1.2.3", "1.2.3"},
        {"vv1.2.3", "1.2.3"},
        {"1.0.0-rc.1+build.5", "1.0.0-rc.1+build.5"},
        {"1.0.0-alpha-beta.0.x", "1.0.0-alpha-beta.0.x"},
        {"1.0.0+001", "1.0.0+001"}, // build identifiers may have leading zeros
        {"1.2", nullptr},
        {"1.2.3.4", nullptr},
        {"01.2.3", nullptr},
        {"1.2.3-01", nullptr}, // numeric pre-release identifiers may not
        {"1.2.3-", nullptr},
        {"1.2.3-a..b", nullptr},
        {"1.2.3+", nullptr},
        {"1.2.3-é", nullptr},
        {"latest", nullptr},
        {"", nullptr},
        {"99999999999999999999.0.0", nullptr},
    };
    for (const auto& c : cases) {
        const auto version = parse_semantic_version(c.text);
        if (c.normalised) {
            // ASSERT leaves the test when parsing failed, so the next line never reads a version
            // that is not there.
            ASSERT_TRUE(version.ok()) << c.text;
            EXPECT_EQ(version->text(), c.normalised);
        } else {
            EXPECT_FALSE(version.ok()) << c.text;
        }
    }
}

TEST(SemanticVersion, OrdersByPrecedence) {
    // Each is lower than the next (the chain from semver's own example, plus numeric parts).
    const char* chain[] = {"0.9.0",      "0.10.0",       "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
                           "1.0.1",      "1.1.0",        "2.0.0"};
    // Stopping one short keeps chain[i + 1] in range: 13 versions make 12 pairs. Each pair is
    // compared both ways round, so a comparison that answers the same sign for swapped arguments
    // fails too.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        const auto lower = parse_semantic_version(chain[i]).value();
        const auto higher = parse_semantic_version(chain[i + 1]).value();
        EXPECT_LT(compare_precedence(lower, higher), 0) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(compare_precedence(higher, lower), 0) << chain[i + 1] << " > " << chain[i];
    }
    // The two differ only in their build, so they must compare equal although their texts differ.
    EXPECT_EQ(compare_precedence(parse_semantic_version("1.0.0+a").value(),
                                 parse_semantic_version("1.0.0").value()),
              0);
}

} // namespace
} // namespace brambledock::store
