// Routes by method and a regular expression over the whole decoded path. HEAD is served by
// the GET routes (the HTTP layer drops the body).
#pragma once

#include "server/http/http_message.h"

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace brambledock::store {

using RouteHandler = std::function<void(const Request&, Response&)>;

class Router {
public:
    void get(const char* pattern, RouteHandler handler) { add("GET", pattern, std::move(handler)); }
    void post(const char* pattern, RouteHandler handler) { add("POST", pattern, std::move(handler)); }
    void put(const char* pattern, RouteHandler handler) { add("PUT", pattern, std::move(handler)); }
    void remove(const char* pattern, RouteHandler handler) { add("DELETE", pattern, std::move(handler)); }
    void add(std::string method, const char* pattern, RouteHandler handler);

    // Runs the route for the request (filling request.matches and request.route); throws StoreError 404 when
    // none matches, 400 for a method this server does not speak.
    void dispatch(Request& request, Response& response) const;

private:
    struct Route {
        std::string method;
        std::string name; // the pattern, readable: "/api/games.php/{id}"
        std::regex pattern;
        // The one path a pattern without groups or wildcards matches, compared as text.
        std::optional<std::string> literal;
        RouteHandler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace brambledock::store
