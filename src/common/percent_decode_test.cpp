#include "common/percent_decode.h"

#include <gtest/gtest.h>

namespace brambledock {
namespace {

TEST(PercentDecode, DecodesEscapesAndLeavesEverythingElse) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string decoded;
    };
    const Case cases[] = {
        {"a%20b", "a b"},
        {"%41%6a%6A", "Ajj"}, // either case of hex digit
        {"x%41", "xA"},       // an escape that ends the text
        {"%00", "\0"s},       // any byte, NUL included: callers decide what they accept
        {"caf%C3%A9", "caf\xC3\xA9"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"100%", "100%"},
        {"%%41", "%A"},
        {"a+b%2B", "a+b+"}, // "+" is a blank only in form queries, whose reader handles it
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_decode(c.text), c.decoded) << c.text;
}

} // namespace
} // namespace brambledock
