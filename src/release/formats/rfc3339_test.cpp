/*
 * Runs accepted texts through parse, format and parse again, and checks that refused texts fail at
 * the parse.
 */
#include "release/formats/rfc3339.h"

#include <gtest/gtest.h>

namespace brambledock::release {
namespace {

TEST(Rfc3339, WritesBackTheSameInstant) {
    struct Case {
        const char* text;
        const char* written;
    };
    // A pair differs where writing normalises: lower-case "t" and "z" become capitals, and
    // trailing zeros of a fraction go. Offsets stay as written, and second 60 is kept instead of
    // being carried into the next minute.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
        {"2024-05-01t10:00:00z", "2024-05-01T10:00:00Z"},
        {"2024-05-01T12:00:00+02:00", "2024-05-01T12:00:00+02:00"},
        {"2024-05-01T05:30:00-04:30", "2024-05-01T05:30:00-04:30"},
        {"2024-05-01T10:00:00.500Z", "2024-05-01T10:00:00.5Z"},
        {"2024-02-29T23:59:60.123456789Z", "2024-02-29T23:59:60.123456789Z"},
    };
    for (const auto& test : cases) {
        auto parsed = DateTime::parse_rfc3339(test.text);
        ASSERT_TRUE(parsed.ok()) << test.text << ": " << parsed.error();
        auto written = format_rfc3339(parsed.value());
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(written.value(), test.written);
        auto again = DateTime::parse_rfc3339(written.value());
        ASSERT_TRUE(again.ok());
        // Covers whole seconds only; a lost fraction would show in the text comparison above.
        EXPECT_EQ(unix_seconds(again.value()), unix_seconds(parsed.value()));
    }
    // Offsets name the same instant.
    EXPECT_EQ(unix_seconds(DateTime::parse_rfc3339("2024-05-01T12:00:00+02:00").value()),
              unix_seconds(DateTime::parse_rfc3339("2024-05-01T10:00:00Z").value()));
    // Fixes the zero point of the day count, which comparing two parsed values with each other
    // would not notice.
    EXPECT_EQ(unix_seconds(DateTime::parse_rfc3339("1970-01-01T00:00:00Z").value()), 0);
}

TEST(Rfc3339, RefusesWhatIsNotADateTime) {
    // Near misses among them: 2023 has no February 29, hour 24 is refused, and an offset needs its
    // colon.
    for (const char* text : {"2024-05-01", "yesterday", "", "2024-05-01 10:00:00Z", "2024-05-01T10:00:00",
                             "2024-13-01T10:00:00Z", "2023-02-29T10:00:00Z", "2024-04-31T10:00:00Z",
                             "2024-05-01T24:00:00Z", "2024-05-01T10:60:00Z", "2024-05-01T10:00:00.Z",
                             "2024-05-01T10:00:00+0200", "2024-05-01T10:00:00Z ", "24-05-01T10:00:00Z"}) {
        EXPECT_FALSE(DateTime::parse_rfc3339(text).ok()) << text;
    }
}

} // namespace
} // namespace brambledock::release
