/*
 * Checks the date-time reader with texts it must take or refuse, and the formatter with known
 * instants.
 */
#include "rfc3339.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

TEST(Rfc3339, AcceptsDateTimesAndRefusesTheRest) {
    const char* accepted[] = {"2024-05-01T10:00:00Z", "2024-05-01t10:00:00z", "2024-02-29T23:59:59.123+02:00",
                              "2000-02-29T00:00:00-11:30"};
    // The near misses differ from a valid text in one place, such as a blank for the T, hour 24, a
    // point without digits or an offset without its colon.
    const char* refused[] = {"2024-05-01",
                             "2024-05-01 10:00:00Z",
                             "2024-05-01T10:00Z",
                             "2023-02-29T00:00:00Z",
                             "2024-04-31T00:00:00Z",
                             "2024-13-01T00:00:00Z",
                             "2024-05-01T24:00:00Z",
                             "2024-05-01T10:00:60Z",
                             "2024-05-01T10:00:00",
                             "2024-05-01T10:00:00.Z",
                             "2024-05-01T10:00:00+0200",
                             "2024-05-01T10:00:00Z ",
                             "tomorrow"};
    for (const auto* text : accepted) {
        // The text is printed on failure, since the loop hides which one it was.
        EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
    }
    for (const auto* text : refused) {
        EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
    }
}

TEST(Rfc3339, FormatsUtc) {
    EXPECT_EQ(format_rfc3339_utc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(format_rfc3339_utc(1714557600), "2024-05-01T10:00:00Z");
    // Feeds the formatter's output back to the checker, on a leap day.
    EXPECT_TRUE(is_rfc3339_date_time(format_rfc3339_utc(1709164800))); // 2024-02-29
}

} // namespace
} // namespace brambledock::store
