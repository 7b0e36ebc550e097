/*
 * Checks which route the router picks for a method and path, and what it stores in the request's
 * matches. A helper turns the outcome of one dispatch into a single string, and a table of cases
 * compares that string with the expected one. The handlers are empty, because only the choice of
 * route matters.
 */
#include "server/core/store_error.h"
#include "server/http/router.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

// Which route answers a path, by its name; "404" when none does.
std::string routed(const Router& router, std::string method, std::string path) {
    Request request;
    request.method = std::move(method);
    request.path = std::move(path);
    Response response;
    try {
        router.dispatch(request, response);
    } catch (const StoreError& error) {
        return std::to_string(error.status());
    }
    // Name and matches are joined by "|": for /api/games.php/7 that is the route name, the whole
    // path and then the group "7".
    std::string matches;
    for (const auto& match : request.matches) {
        matches += "|" + match;
    }
    return request.route + matches;
}

// Covers patterns compared as text and one that needs the regex, so a difference between the two
// ways shows up.
TEST(Router, PlainPathsMatchWholeAndExactlyLikeTheirPatterns) {
    Router router;
    router.get(R"(/api/games\.php)", [](const Request&, Response&) {});
    router.get(R"(/api/games\.php/([^/]+))", [](const Request&, Response&) {});
    router.post(R"(/api/games\.php)", [](const Request&, Response&) {});
    router.get("/healthz", [](const Request&, Response&) {});
    const struct {
        const char* method;
        const char* path;
        const char* route;
    } cases[] = {
        {"GET", "/api/games.php", "/api/games.php|/api/games.php"},
        {"HEAD", "/api/games.php", "/api/games.php|/api/games.php"},
        {"POST", "/api/games.php", "/api/games.php|/api/games.php"},
        {"GET", "/api/games.php/7", "/api/games.php/{id}|/api/games.php/7|7"},
        {"GET", "/api/gamesXphp", "404"}, // the escaped dot is a dot
        {"GET", "/api/games.php/", "404"},
        {"GET", "/api/games.phpx", "404"},
        {"GET", "/API/games.php", "404"},
        {"GET", "/healthz", "/healthz|/healthz"},
        {"GET", "/healthz/", "404"},
        {"PUT", "/healthz", "404"},
        {"BREW", "/healthz", "400"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(routed(router, each.method, each.path), each.route) << each.method << " " << each.path;
    }
}

} // namespace
} // namespace brambledock::store
