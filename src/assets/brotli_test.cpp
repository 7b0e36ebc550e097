/*
 * Checks compression and decompression against each other, then the inputs that decompression must
 * refuse.
 */
#include "assets/brotli.h"

#include <gtest/gtest.h>

namespace brambledock::assets {
namespace {

// The result only views s; a temporary passed here lasts until the end of the calling statement.
std::span<const unsigned char> bytes_of(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(Brotli, RoundTripsAnyBytes) {
    std::string all;
    // 7 shares no factor with 256, so each byte value occurs, 16 times in all.
    for (int i = 0; i < 4096; ++i)
        all.push_back(static_cast<char>(i * 7 % 256));
    for (const std::string& plain : {std::string(), std::string("a"), all}) {
        const auto packed = brotli_compress(plain).value();
        const auto unpacked = brotli_decompress(bytes_of(packed), plain.size());
        ASSERT_TRUE(unpacked.ok());
        EXPECT_EQ(*unpacked, plain);
    }
}

TEST(Brotli, RefusesDamagedTruncatedOrMissizedData) {
    const std::string plain(10'000, 'x');
    const auto packed = brotli_compress(plain).value();
    EXPECT_FALSE(brotli_decompress(bytes_of(packed.substr(0, packed.size() - 2)), plain.size()).ok());
    // One byte too few overfills the buffer; one too many decodes but fails the size comparison.
    EXPECT_FALSE(brotli_decompress(bytes_of(packed), plain.size() - 1).ok());
    EXPECT_FALSE(brotli_decompress(bytes_of(packed), plain.size() + 1).ok());
    EXPECT_FALSE(brotli_decompress(bytes_of("not brotli at all"), 5).ok());
}

} // namespace
} // namespace brambledock::assets
