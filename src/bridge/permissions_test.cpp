/*
 * Tests the glob matcher alone, through a table of pattern, text and expected result, plus one
 * long input that forces much backtracking.
 */
#include "bridge/permissions.h"

#include <gtest/gtest.h>

namespace brambledock::bridge {
namespace {

TEST(GlobMatches, StarIsAnyRunAndEverythingElseIsLiteral) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // The *.png row shows that the end is anchored too: .png is found in the middle, but the
    // leftover .exe makes the star grow on until the text runs out. The ? row shows that it is no
    // wildcard.
    const Case cases[] = {
        {"https://*", "https://example.com/a/b?c#d", true},
        {"https://*", "https://", true},
        {"https://*", "http://example.com", false},
        {"https://*", "xhttps://example.com", false},
        {"https://*", "HTTPS://example.com", false},
        {"mailto:*", "mailto:a@b.c", true},
        {"a*b*c", "a--b--c", true},
        {"a*b*c", "a--c--b", false},
        {"*.png", "image.png.exe", false},
        {"?", "x", false},
        {"", "", true},
        {"*", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
    // Backtracking stays cheap on a pathological input.
    EXPECT_FALSE(glob_matches("*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

} // namespace
} // namespace brambledock::bridge
