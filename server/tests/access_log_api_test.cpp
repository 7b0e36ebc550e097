// The JSON access log of the real program over a run of the store's whole contract: one
// object a line, each request's id also in its answer, and never a password, session
// cookie or token, whatever the requests carried.
#include "server/tests/program_runs.h"
#include "server/tests/test_store.h"

#include <gtest/gtest.h>
#include <sstream>

namespace brambledock::store::testing {
namespace {

// Requests go out one at a time from a single client, so the order of the log is known and can be
// compared with the ids collected from the answers.
TEST(AccessLogApi, AContractRunLogsJsonLinesWithoutSecrets) {
    const TemporaryFolder folder;
    const auto db = fresh_database(folder.path());
    const auto log = folder.path() / "store.log";
    ASSERT_EQ(run_command({"seed", "--db", db}).code, 0);
    const auto admin_added = run_command(
        {"user", "add", "--db", db, "--email", "admin@example.test", "--username", "Admin", "--admin"},
        std::string(test_password) + "\n");
    ASSERT_EQ(admin_added.code, 0) << admin_added.err;
    std::vector<std::string> words{"serve", "--db", db, "--listen", "127.0.0.1:0", "--log-format", "json"};
    for (const auto& word : release_folder_arguments(folder.path())) {
        words.push_back(word);
    }
    ServeProcess server(words, log);
    httplib::Client client("127.0.0.1", server.port());
    const httplib::Headers origin{{"Origin", interface_origin_text}};
    const auto login = [&](const std::string& email, const std::string& password) {
        return client.Post("/api/auth.php?action=login", origin,
                           Json{{"email", email}, {"password", password}}.dump(), "application/json");
    };

    std::vector<std::string> cookies;
    std::vector<std::string> request_ids;
    // Collects what the log is checked against. The ASSERT leaves only this lambda, not the test,
    // so a request without an answer adds no id and the final comparison fails as well.
    const auto keep = [&](const httplib::Result& result) {
        ASSERT_TRUE(result);
        request_ids.push_back(result->get_header_value("X-Request-Id"));
        if (const auto cookie = cookie_from(result); !cookie.empty()) {
            // An empty value must stay out of cookies: find("") matches at position 0 of any text,
            // so the search below would report a leak that is not there.
            if (auto value = cookie.substr(cookie.find('=') + 1); !value.empty()) { // empty: signed out
                cookies.push_back(std::move(value));
            }
        }
    };
    keep(client.Post(
        "/api/auth.php?action=register", origin,
        Json{{"email", "ada@example.test"}, {"username", "Ada"}, {"password", test_password}}.dump(),
        "application/json"));
    keep(login("ada@example.test", test_password));
    keep(login("ada@example.test", std::string(test_password) + " but wrong"));
    ASSERT_FALSE(cookies.empty());
    // The first cookie is the one from registration; the sign-in after it adds another. The
    // administrator signs in last, so cookies.back() below is that session.
    const auto user = with_cookie("bd_session=" + cookies.front());
    keep(client.Get("/api/auth.php?action=me", user));
    keep(client.Post("/api/library.php?action=buy", user, R"({"game_ids":[1,2]})", "application/json"));
    keep(client.Get("/api/library.php?action=list", user));
    // Two secrets travel where a careless log line would pick them up: this one in the query
    // string, the next in the Authorization header.
    keep(client.Get("/api/games.php?token=query-secret-value", user));
    keep(client.Get("/api/updates.php", {{"Authorization", "Bearer bearer-secret-value"}}));
    keep(client.Get("/readyz"));
    keep(client.Get("/api/auth.php?action=logout", user));
    keep(login("admin@example.test", test_password));
    const auto admin = with_cookie("bd_session=" + cookies.back());
    keep(client.Post("/api/games.php", admin, R"({"id":0,"title":"Neuf","price":1})", "application/json"));
    keep(client.Delete("/api/games.php/15", admin));
    keep(client.Get("/nowhere"));
    // The server is stopped before the log is read, so that lines of the last requests are not
    // missed.
    server.stop();

    const auto text = read_file(log);
    // The wrong password sent above begins with test_password, so this one search covers both.
    for (const std::string& secret : {std::string(test_password), std::string("query-secret-value"),
                                      std::string("bearer-secret-value")}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    for (const auto& cookie : cookies) {
        EXPECT_EQ(text.find(cookie), std::string::npos) << "a session cookie is in the log";
    }
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> logged_ids;
    while (std::getline(lines, line)) {
        // With false as third argument a bad line gives a discarded value instead of an exception,
        // and the assertion can then print the line.
        const auto entry = Json::parse(line, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << line;
        EXPECT_TRUE(entry.contains("time")) << line;
        // Lines without a request_id are allowed, since the program may also log messages of its
        // own; they still need a time.
        if (entry.contains("request_id")) {
            logged_ids.push_back(entry["request_id"]);
            for (const char* member : {"method", "route", "status", "bytes", "duration", "client"}) {
                EXPECT_TRUE(entry.contains(member)) << member << " in " << line;
            }
        }
    }
    // Equality of the whole vectors: a request that is missing, logged twice or out of order fails
    // here, including the one to /nowhere that no route took.
    EXPECT_EQ(logged_ids, request_ids);
}

} // namespace
} // namespace brambledock::store::testing
