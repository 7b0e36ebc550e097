#include "bridge/invoke_key.h"

#include <gtest/gtest.h>

namespace brambledock::bridge {
namespace {

TEST(InvokeKey, MatchesOnlyTheSameText) {
    const std::string key = "0123456789abcdefghij";
    EXPECT_TRUE(invoke_key_matches(key, key));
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
