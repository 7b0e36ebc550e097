/*
 * Checks the log functions against exact strings and parsed JSON: the two formats of one record,
 * the range filter, and the choice between an offered request id and a made one. The tests call
 * the functions directly, with a fixed time wherever a timestamp is compared.
 */
#include "server/core/json_body.h"
#include "server/operations/access_log.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace brambledock::store {
namespace {

using namespace std::chrono;

// 56 ms has two digits, so the expected .056 also proves the padding to three.
const auto noon = sys_days{year{2026} / 12 / 18} + hours{12} + minutes{3} + seconds{4} + milliseconds{56};

TEST(AccessLog, PlainLinesStayAsTheyWereAndJsonLinesCarryEveryField) {
    // path and route differ, so a format that printed the wrong one would fail.
    const AccessRecord record{.time = noon,
                              .request_id = "abc-7",
                              .method = "PUT",
                              .path = "/api/games.php/12",
                              .route = "/api/games.php/{id}",
                              .status = 200,
                              .bytes = 321,
                              .duration = microseconds{1500},
                              .client = "2001:db8::1"};
    EXPECT_EQ(access_line(record, LogFormat::Plain), "PUT /api/games.php/12 200");
    const auto line = access_line(record, LogFormat::JsonLines);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Comparing parsed objects ignores key order but fails on a missing or extra field; 1500
    // microseconds must come out as 0.0015 seconds.
    EXPECT_EQ(Json::parse(line), (Json{{"time", "2026-12-18T12:03:04.056Z"},
                                       {"request_id", "abc-7"},
                                       {"method", "PUT"},
                                       {"route", "/api/games.php/{id}"},
                                       {"status", 200},
                                       {"bytes", 321},
                                       {"duration", 0.0015},
                                       {"client", "2001:db8::1"}}));

    // A refusal before any route: dashes, never an empty plain field.
    EXPECT_EQ(access_line({.status = 431}, LogFormat::Plain), "- - 431");
    EXPECT_EQ(Json::parse(access_line({.status = 431}, LogFormat::JsonLines))["route"], "-");
    // A message keeps its text whole inside the JSON, newlines and quotes included.
    const auto message =
        Json::parse(message_line("sign-in from 10.0.0.1: \"x\"\nnext", LogFormat::JsonLines, noon));
    EXPECT_EQ(message["message"], "sign-in from 10.0.0.1: \"x\"\nnext");
    EXPECT_EQ(message["time"], "2026-12-18T12:03:04.056Z");
}

TEST(AccessLog, ARangedRequestShowsItsRangeAndNothingElseAClientSent) {
    AccessRecord record{.method = "GET", .path = "/games/7/p.tar.gz", .status = 206};
    record.range = loggable_range("bytes=1048576-");
    EXPECT_EQ(access_line(record, LogFormat::Plain), "GET /games/7/p.tar.gz 206 range bytes=1048576-");
    EXPECT_EQ(Json::parse(access_line(record, LogFormat::JsonLines))["range"], "bytes=1048576-");
    // The newline, the quote, the tab and letters such as x lie outside the accepted characters,
    // and a single one refuses the whole value.
    for (const auto* forged : {"bytes=0-\nGET /admin 200", "bytes=0-\"\"", "x", "bytes=0-\tsecret"}) {
        EXPECT_EQ(loggable_range(forged), "(unreadable)") << forged;
    }
    // Digits are accepted, so only the length, one over the limit of 64, can refuse this.
    EXPECT_EQ(loggable_range(std::string(65, '1')), "(unreadable)");
    EXPECT_EQ(loggable_range(""), "");
}

TEST(AccessLog, RequestIdsFromAProxyAreTakenOnlyWhenHarmless) {
    EXPECT_EQ(request_id_for("7f3a-19.b_c"), "7f3a-19.b_c");
    std::set<std::string> made;
    // Each of these breaks a rule: it is empty, has 65 characters, or holds a character outside
    // the accepted set.
    for (const std::string& offered : std::vector<std::string>{"", "two words", "line\nbreak", "quote\"",
                                                               std::string(65, 'a'), "é", "{\"json\":1}"}) {
        const auto id = request_id_for(offered);
        EXPECT_NE(id, offered);
        // insert reports false for an id seen before, so the seven made ids must all differ.
        EXPECT_TRUE(made.insert(id).second) << id;
        EXPECT_EQ(request_id_for(id), id); // a made id passes through a second hop as it is
    }
}

} // namespace
} // namespace brambledock::store
