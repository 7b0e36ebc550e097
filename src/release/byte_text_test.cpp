#include "release/byte_text.h"

#include <array>
#include <gtest/gtest.h>

namespace brambledock::release {
namespace {

// RFC 4648's vectors: every padding length, and no NUL of libsodium's left at the end.
TEST(ByteText, Base64WithPadding) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\0\xff", 2), "AP8="},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(to_base64(bytes), text) << bytes;
}

TEST(ByteText, HexIsLowercaseTwoDigitsAByte) {
    EXPECT_EQ(to_hex({}), "");
    const std::array<unsigned char, 4> bytes{0x00, 0x0f, 0xab, 0xff};
    EXPECT_EQ(to_hex(bytes), "000fabff");
}

} // namespace
} // namespace brambledock::release
