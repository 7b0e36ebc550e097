#include "bridge/invoke_key.h"

#include <gtest/gtest.h>

namespace brambledock::bridge {
namespace {

TEST(InvokeKey, Z85OfFourBigEndianWords) {
    // The Z85 reference vector: 86 4F D2 6F B5 59 F7 5B is "HelloWorld".
    const std::array<std::uint8_t, 16> hello{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                             0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_key_from_bytes(hello), "HelloWorldHelloWorld");
    std::array<std::uint8_t, 16> zeros{};
    EXPECT_EQ(z85_key_from_bytes(zeros), "00000000000000000000");
    std::array<std::uint8_t, 16> ones{};
    ones.fill(0xFF);
    EXPECT_EQ(z85_key_from_bytes(ones), "%nSc0%nSc0%nSc0%nSc0");
}

TEST(InvokeKey, EachRunGetsADifferentKeyOfTwentyZ85Characters) {
    const auto first = make_invoke_key();
    const auto second = make_invoke_key();
    EXPECT_NE(first, second);
    const std::string_view alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    for (const auto& key : {first, second}) {
        EXPECT_EQ(key.size(), 20U);
        EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
    }
}

TEST(InvokeKey, MatchesOnlyTheSameText) {
    const std::string key = "0123456789abcdefghij";
    EXPECT_TRUE(invoke_key_matches(key, key));
    // Covers a change of case at the end, a different first character, one character too few, one
    // too many, and nothing at all. The explicit length 20 keeps the trailing NUL, without which
    // the last entry would repeat the 19-character case.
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
