/*
 * Checks the key encoding against fixed strings, the form and variety of fresh keys, and the
 * refusal of keys that are nearly right.
 */
#include "bridge/secret/invoke_key.h"

#include <gtest/gtest.h>
#include <set>

namespace brambledock::bridge {
namespace {

// Takes at most 16 values; with fewer, the remaining bytes stay zero.
std::array<std::byte, 16> bytes_of(std::initializer_list<int> values) {
    std::array<std::byte, 16> out{};
    std::size_t i = 0;
    for (const int v : values)
        out[i++] = std::byte(v);
    return out;
}

// Known answers: ZeroMQ's "HelloWorld" vector, then the extremes of one word.
TEST(InvokeKey, EncodesBigEndianWordsAsZ85) {
    EXPECT_EQ(z85_encode_key(bytes_of(
                  {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})),
              "HelloWorld00000%nSc0");
    // Steps around the digit boundary: 84 is the last single digit "#", 85 carries to "10", and
    // 256 is 3 * 85 + 1, hence "31".
    EXPECT_EQ(z85_encode_key(bytes_of({0, 0, 0, 1, 0, 0, 0, 85, 0, 0, 0, 84, 0, 0, 1, 0})),
              "00001000100000#00031");
}

TEST(InvokeKey, FreshKeysDifferAndUseTheAlphabet) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const auto key = make_invoke_key();
        ASSERT_EQ(key.size(), 20u);
        EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
        seen.insert(key);
    }
    // The set drops duplicates, so a single repeated key would make it smaller than 64.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(InvokeKey, MatchesOnlyTheSameText) {
    const std::string key = "0123456789abcdefghij";
    EXPECT_TRUE(invoke_key_matches(key, key));
    // In order: last character in the other case, first character changed, one too short, one too
    // long, empty, and a NUL in the last place. The explicit length 20 keeps that NUL in the
    // string.
    const std::vector<std::string> others = {"0123456789abcdefghiJ",
                                             "1123456789abcdefghij",
                                             "0123456789abcdefghi",
                                             "0123456789abcdefghijk",
                                             "",
                                             std::string("0123456789abcdefghi\0", 20)};
    for (const auto& other : others)
        EXPECT_FALSE(invoke_key_matches(key, other)) << other;
}

} // namespace
} // namespace brambledock::bridge
