/*
 * Keeps a table of routes and hands a request to the first one, in order of registration, that
 * fits its method and path. Adding a route prepares three forms of its pattern: a readable name, a
 * compiled regex and, if possible, plain text. Dispatching prefers the plain text and falls back
 * on the regex, and both ways leave the same kind of matches behind.
 */
#include "server/http/router.h"

#include "server/core/store_error.h"

#include <array>
#include <string_view>

namespace brambledock::store {

namespace {

bool is_known_method(std::string_view method) {
    constexpr std::array<std::string_view, 7> known_methods = {"GET",    "HEAD",    "POST", "PUT",
                                                               "DELETE", "OPTIONS", "PATCH"};
    for (const auto known : known_methods) {
        if (known == method) {
            return true;
        }
    }
    return false;
}

// A route's pattern as logs and metrics name it: each group "{id}", escapes dropped.
std::string route_name(std::string_view pattern) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '(') {
            i = pattern.find(')', i);
            name += "{id}";
            // Without this break, ++i would wrap npos round to 0 and start over.
            if (i == std::string_view::npos) {
                break;
            }
        } else if (pattern[i] != '\\') {
            name += pattern[i];
        }
    }
    return name;
}

// The path a pattern matches when it is plain text with escaped characters at most.
std::optional<std::string> literal_path(std::string_view pattern) {
    // In doubt the answer must be nullopt: dispatch() then uses the regex, whereas a wrong literal
    // would change which paths match.
    constexpr std::string_view special = "()[]{}*+?|^$.";
    std::string path;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (++i == pattern.size() || special.find(pattern[i]) == std::string_view::npos) {
                return std::nullopt; // a class such as \d, or a trailing escape
            }
        } else if (special.find(pattern[i]) != std::string_view::npos) {
            return std::nullopt;
        }
        path += pattern[i];
    }
    return path;
}

} // namespace

void Router::add(std::string method, const char* pattern, RouteHandler handler) {
    // A malformed pattern makes std::regex throw here, at registration.
    m_routes.push_back({std::move(method), route_name(pattern), std::regex(pattern), literal_path(pattern),
                        std::move(handler)});
}

void Router::dispatch(Request& request, Response& response) const {
    if (!is_known_method(request.method)) {
        throw StoreError::for_status(400);
    }
    std::string_view method = request.method;
    if (method == "HEAD") {
        method = "GET";
    }
    for (const auto& route : m_routes) {
        if (route.method != method) {
            continue;
        }
        if (route.literal) {
            if (request.path != *route.literal) {
                continue;
            }
            // Entry 0 is the whole path, as with a regex match, so groups start at 1.
            request.matches.assign(1, request.path);
        } else {
            std::smatch match;
            if (!std::regex_match(request.path, match, route.pattern)) {
                continue;
            }
            request.matches.clear();
            for (const auto& group : match) {
                request.matches.push_back(group.str());
            }
        }
        // Set before the handler runs, so the name is there even if it throws.
        request.route = route.name;
        route.handler(request, response);
        return;
    }
    throw StoreError::for_status(404);
}

} // namespace brambledock::store
