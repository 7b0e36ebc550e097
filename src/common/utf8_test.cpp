#include "common/utf8.h"

#include <gtest/gtest.h>

namespace brambledock {
namespace {

TEST(Utf8, AcceptsWellFormedTextAndRefusesTheRest) {
    using namespace std::string_literals;
    const std::string accepted[] = {
        "", "plain", "caf\xC3\xA9", "\xF0\x9F\x8E\xAE", "\xF4\x8F\xBF\xBF" /* U+10FFFF */, "a\0b"s,
    };
    const std::string refused[] = {
        "\xFF",
        "\x80",             // continuation without a lead
        "caf\xC3",          // cut short
        "\xC3\x28",         // lead without its continuation
        "\xC0\xAF",         // overlong "/"
        "\xE0\x80\xAF",     // overlong "/", three bytes
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
    };
    for (const auto& text : accepted)
        EXPECT_TRUE(is_valid_utf8(text)) << text;
    for (const auto& text : refused)
        EXPECT_FALSE(is_valid_utf8(text)) << text;
}

} // namespace
} // namespace brambledock
