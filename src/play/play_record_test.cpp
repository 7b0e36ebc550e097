#include "play/play_record.h"

#include <gtest/gtest.h>

namespace brambledock::play {
namespace {

TEST(PlayRecord, SessionsAddUpAndOnlyTheLastFewAreKept) {
    PlayRecord record;
    for (std::int64_t i = 0; i < 25; ++i) {
        begin_session(record, 1000 * i);
        end_session(record, 1000 * i + 60);
    }
    EXPECT_EQ(record.total_seconds, 25 * 60);
    EXPECT_EQ(record.session_count, 25);
    ASSERT_EQ(record.recent.size(), kKeptSessions);
    EXPECT_EQ(record.recent.front(), (PlaySession{5000, 5060}));
    EXPECT_EQ(record.recent.back(), (PlaySession{24000, 24060}));
    EXPECT_EQ(last_played(record), 24060);
}

TEST(PlayRecord, OpenSessionsCountUntilNowAndCloseWhereTheyWereLastSeen) {
    PlayRecord record;
    EXPECT_EQ(last_played(record), std::nullopt);
    begin_session(record, 100);
    EXPECT_EQ(last_played(record), 100);
    EXPECT_EQ(seconds_played(record, 130), 30);
    mark_seen(record, 160);
    mark_seen(record, 150); // a clock set back never moves the sight backwards
    // The store ended without closing it: the session ends at its last sight.
    close_abandoned(record);
    EXPECT_FALSE(record.open);
    EXPECT_EQ(record.total_seconds, 60);
    // A new session over one left open closes that one first.
    begin_session(record, 200);
    mark_seen(record, 260);
    begin_session(record, 300);
    EXPECT_EQ(record.session_count, 2);
    EXPECT_EQ(record.total_seconds, 120);
    // An end before the start (the clock set back) counts nothing, never a negative.
    end_session(record, 250);
    EXPECT_EQ(record.total_seconds, 120);
    EXPECT_EQ(record.recent.back(), (PlaySession{300, 300}));
    end_session(record, 999); // nothing open: nothing changes
    EXPECT_EQ(record.session_count, 3);
}

TEST(PlayRecord, ReadsBackWhatItWroteAndSurvivesDamagedFiles) {
    PlayRecord record;
    begin_session(record, 10);
    end_session(record, 70);
    begin_session(record, 100);
    mark_seen(record, 130);
    const auto again = record_from_json(record_to_json(record));
    EXPECT_EQ(again.total_seconds, 60);
    EXPECT_EQ(again.session_count, 1);
    EXPECT_EQ(again.recent, record.recent);
    EXPECT_EQ(again.open, (OpenSession{100, 130}));

    struct Case {
        const char* json;
        std::int64_t total;
        std::int64_t count;
        std::size_t recent;
        bool open;
    };
    const Case cases[] = {
        {"null", 0, 0, 0, false},
        {"[1,2]", 0, 0, 0, false},
        {R"({"total_seconds":"12","sessions":-3})", 0, 0, 0, false},
        {R"({"total_seconds":12.5,"recent":{"start":1}})", 0, 0, 0, false},
        // Sessions backwards or half written are dropped; the count is at least what is kept.
        {R"({"total_seconds":50,"sessions":0,"recent":[{"start":5,"end":1},{"start":1},{"start":1,"end":9}]})",
         50, 1, 1, false},
        {R"({"open":{"start":"x"}})", 0, 0, 0, false},
        {R"({"open":{"start":40,"seen":20}})", 0, 0, 0, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.json);
        const auto read = record_from_json(nlohmann::json::parse(test.json));
        EXPECT_EQ(read.total_seconds, test.total);
        EXPECT_EQ(read.session_count, test.count);
        EXPECT_EQ(read.recent.size(), test.recent);
        EXPECT_EQ(read.open.has_value(), test.open);
        if (read.open) {
            EXPECT_GE(read.open->seen, read.open->start);
        }
    }
    nlohmann::json long_list = {{"recent", nlohmann::json::array()}};
    for (int i = 0; i < 50; ++i) {
        long_list["recent"].push_back({{"start", i}, {"end", i + 1}});
    }
    const auto trimmed = record_from_json(long_list);
    EXPECT_EQ(trimmed.recent.size(), kKeptSessions);
    EXPECT_EQ(trimmed.recent.back(), (PlaySession{49, 50}));
}

} // namespace
} // namespace brambledock::play
