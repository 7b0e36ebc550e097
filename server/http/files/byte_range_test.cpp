/*
 * Runs choose_range over a table of headers and sizes, with one fixed ETag, and compares the
 * complete result.
 */
#include "server/http/files/byte_range.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

TEST(ByteRange, ChoosesWhatTheRequestMayHave) {
    using Kind = RangeChoice::Kind;
    // The quotes belong to the ETag's value, so If-Range has to carry them too.
    constexpr const char* etag = "\"abc\"";
    // An expected value of {} is the default RangeChoice: Whole, with first and length 0.
    const struct {
        const char* range;
        const char* if_range;
        std::uint64_t size;
        RangeChoice expected;
    } cases[] = {
        {"", "", 100, {}},
        {"bytes=10-", "", 100, {Kind::Partial, {10, 90}}},
        {"bytes=10-19", "", 100, {Kind::Partial, {10, 10}}},
        {"bytes=90-500", "", 100, {Kind::Partial, {90, 10}}},
        {"bytes=-30", "", 100, {Kind::Partial, {70, 30}}},
        {"bytes=-300", "", 100, {Kind::Partial, {0, 100}}},
        {"bytes=99-99", "", 100, {Kind::Partial, {99, 1}}},
        {"bytes=100-", "", 100, {Kind::Unsatisfiable, {}}},
        {"bytes=-0", "", 100, {Kind::Unsatisfiable, {}}},
        {"bytes=0-", "", 0, {Kind::Unsatisfiable, {}}},
        // Honoured only while If-Range still names the file.
        {"bytes=10-", "\"abc\"", 100, {Kind::Partial, {10, 90}}},
        {"bytes=10-", "\"old\"", 100, {}},
        {"bytes=10-", "W/\"abc\"", 100, {}},
        // What a server may ignore: served whole.
        {"bytes=20-10", "", 100, {}},
        {"bytes=0-1,5-6", "", 100, {}},
        {"items=0-1", "", 100, {}},
        {"bytes=x-", "", 100, {}},
        {"bytes=1-2-3", "", 100, {}},
    };
    for (const auto& c : cases) {
        // Equality covers the kind and the range together, so a Whole or Unsatisfiable answer must
        // also leave its range at zero. The message prints the inputs, because the rows have no
        // names of their own.
        EXPECT_EQ(choose_range(c.range, c.if_range, etag, c.size), c.expected)
            << c.range << " / " << c.if_range << " / " << c.size;
    }
}

} // namespace
} // namespace brambledock::store
