/*
 * Checks which texts read_decimal takes as numbers, at the edges of two integer widths.
 */
#include "common/decimal.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace brambledock {
namespace {

TEST(ReadDecimal, DigitsAloneThatFit) {
    // Leading zeros are allowed, and the largest value of each type still fits.
    EXPECT_EQ(read_decimal<std::uint64_t>("0"), 0u);
    EXPECT_EQ(read_decimal<std::uint64_t>("007"), 7u);
    EXPECT_EQ(read_decimal<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(read_decimal<std::uint32_t>("4294967295"), UINT32_MAX);
    // The last entry is UINT64_MAX plus one: overflow gives nothing, not a wrapped number.
    for (const char* refused : {"", "+1", "-1", " 1", "1 ", "1a", "0x10", "1.0", "18446744073709551616"})
        EXPECT_EQ(read_decimal<std::uint64_t>(refused), std::nullopt) << '"' << refused << '"';
    EXPECT_EQ(read_decimal<std::uint32_t>("4294967296"), std::nullopt);
}

} // namespace
} // namespace brambledock
