// GET /metrics: off unless asked, guarded, in a format Prometheus reads, and free of
// anything a client sent.
#include "server/tests/test_store.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace brambledock::store::testing {
namespace {

constexpr const char* token = "metrics-token-0123456789abcdef";

// promtool's verdict on a scrape (its lint included), or nothing without promtool.
std::optional<int> promtool_check(const std::filesystem::path& folder, const std::string& text) {
    // Looks for the program first, so that a machine without promtool skips the check and does not
    // fail it.
    if (std::system("command -v promtool >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    const auto file = folder / "scrape.txt";
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before promtool reads it.
    std::ofstream(file) << text;
    return std::system(("promtool check metrics < " + file.string() + " >&2").c_str());
}

TEST(MetricsApi, OffUnlessAsked) {
    const TestStore store;
    // Answers 404, like a path that does not exist, and not 401, which would reveal the endpoint.
    EXPECT_EQ(store.client().Get("/metrics")->status, 404);
}

TEST(MetricsApi, AGuardedScrapeCountsWhatHappenedWithoutClientData) {
    const TemporaryFolder folder;
    // The file ends with a line break and the header sent later does not, so the server has to
    // drop it when it reads the token.
    std::ofstream(folder.path() / "token") << token << "\n";
    auto settings = TestStore::quiet_settings();
    settings.metrics.enabled = true;
    settings.metrics.token_file = folder.path() / "token";
    TestStore store(settings);
    store.seed();
    auto client = store.client();

    // No header, a wrong token, and the right token without its "Bearer " scheme: the last shows
    // that the value alone is not enough.
    for (const auto& authorization : {std::string(), std::string("Bearer wrong"), std::string(token)}) {
        httplib::Headers headers;
        if (!authorization.empty()) {
            headers.emplace("Authorization", authorization);
        }
        const auto refused = client.Get("/metrics", headers);
        EXPECT_EQ(refused->status, 401) << authorization;
        EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer");
    }

    // This is the one accepted sign-in the scrape must count, and the wrong password after it the
    // one rejected. The requests from here to the scrape are what the expected numbers below add
    // up, so adding another changes them.
    const auto cookie = store.signed_in("ada@example.test", false);
    (void)client.Post("/api/auth.php?action=login", with_cookie(""),
                      Json{{"email", "ada@example.test"}, {"password", "not it"}}.dump(), "application/json");
    // Three catalogue requests, both for the request counter and for the built and kept answers
    // checked further down.
    for (int i = 0; i < 3; ++i) {
        (void)client.Get("/api/games.php");
    }
    (void)client.Post("/api/library.php?action=buy", with_cookie(cookie), R"({"game_ids":[3]})",
                      "application/json");
    (void)client.Get("/api/games.php/12345/nothing");

    const auto scrape = client.Get("/metrics", {{"Authorization", std::string("Bearer ") + token}});
    ASSERT_EQ(scrape->status, 200);
    EXPECT_TRUE(scrape->get_header_value("Content-Type").starts_with("text/plain; version=0.0.4"));
    const auto& text = scrape->body;
    // Entries that end in a space or an open brace check only that the series exists, because its
    // value depends on timing. The made-up path with 12345 in it must appear as "unmatched": with
    // the path itself as a label, clients could create series without end.
    for (const char* line : {
             R"(brambledock_http_requests_total{method="GET",route="/api/games.php",status="2xx"} 3)",
             R"(brambledock_http_requests_total{method="GET",route="unmatched",status="4xx"} 1)",
             R"(brambledock_http_requests_total{method="POST",route="/api/library.php",status="2xx"} 1)",
             R"(brambledock_sign_ins_total{outcome="accepted"} 1)",
             R"(brambledock_sign_ins_total{outcome="rejected"} 1)",
             "brambledock_http_request_duration_seconds_bucket{",
             "brambledock_http_open_connections ", // the count depends on when earlier clients' closes land
             "brambledock_password_hash_queue_length 0",
             R"(brambledock_database_pool_connections{state="in_use"} 0)",
             "brambledock_database_pool_waiting_requests 0",
             // The bounds on waiting, from the thread count (16 in the tests).
             "brambledock_database_pool_waiting_requests_limit 16",
             R"(brambledock_database_pool_refused_requests_total{reason="waited_too_long"} 0)",
             "brambledock_http_waiting_requests_limit 64", "brambledock_http_shed_requests_total 0",
             R"(brambledock_http_workers{state="idle"} )", // the last answers' workers may still be busy
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The three catalogue answers: built once and kept for the others, or built twice when a
    // change notice of the seed lands after the first build.
    const auto counted = [&](const std::string& served) {
        // The trailing space is part of the name searched for, so the number starts right after it
        // and stoi stops at the end of the line.
        const auto name = R"(brambledock_catalog_cache_answers_total{served=")" + served + "\"} ";
        const auto at = text.find(name);
        // A missing series gives -1, which spoils the sum: with only "kept 3" present it would be
        // 2 and not 3.
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + name.size()));
    };
    // Together with the two bounds below, this leaves two outcomes: one built and two kept, or two
    // built and one kept.
    EXPECT_EQ(counted("built") + counted("kept"), 3) << text;
    EXPECT_GE(counted("kept"), 1) << text;
    EXPECT_LE(counted("built"), 2) << text;
    // An e-mail address, the client's IP address, part of a requested path and the name of the
    // session cookie, each of which the requests above brought to the server.
    for (const char* client_data : {"ada@example.test", "127.0.0.1", "12345", "bd_session"}) {
        EXPECT_EQ(text.find(client_data), std::string::npos) << client_data;
    }
    // The condition asks whether there is a verdict, not whether it is zero; without promtool the
    // check is skipped.
    if (const auto verdict = promtool_check(folder.path(), text)) {
        EXPECT_EQ(*verdict, 0) << text;
    }
}

TEST(MetricsApi, ASeparateAddressNeedsNoTokenAndKeepsThemOffThePublicOne) {
    auto settings = TestStore::quiet_settings();
    settings.metrics.enabled = true;
    // Port 0 lets the system pick a free one, which metrics_port then reports.
    settings.metrics.listen = std::pair{std::string("127.0.0.1"), 0};
    const TestStore store(settings);
    // With an address of their own the metrics must disappear from the public one, where no token
    // protects them in this setup.
    EXPECT_EQ(store.client().Get("/metrics")->status, 404);
    ASSERT_GT(store.metrics_port(), 0);
    httplib::Client metrics("127.0.0.1", store.metrics_port());
    // Sent without an Authorization header: here the separate address takes the token's place as
    // the guard.
    const auto scrape = metrics.Get("/metrics");
    ASSERT_TRUE(scrape);
    EXPECT_EQ(scrape->status, 200);
    EXPECT_NE(scrape->body.find("brambledock_http_open_connections"), std::string::npos);
    // The separation works both ways: the catalogue is not served on the metrics address.
    EXPECT_EQ(metrics.Get("/api/games.php")->status, 404);
}

} // namespace
} // namespace brambledock::store::testing
