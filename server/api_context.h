// What every route handler shares: the settings, the connection pool, the session lookup
// and the one way errors become answers. Lives as long as the server; handlers run on the
// server's worker threads and touch only the pool (thread-safe) and immutable members.
#pragma once

#include "accounts_store.h"
#include "credentials.h"
#include "database.h"
#include "http_text.h"
#include "json_body.h"
#include "origin_policy.h"
#include "server_settings.h"

#include <exception>
#include <functional>
#include <httplib.h>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::store {

// A refusal with its status and JSON body ({"error": text} plus any further members).
class ApiError : public std::exception {
public:
    ApiError(int status, std::string text);
    ApiError&& with(const std::string& member, Json value) &&;

    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const Json& body() const { return m_body; }
    [[nodiscard]] const char* what() const noexcept override;

private:
    int m_status;
    Json m_body;
    std::string m_text;
};

using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

class ApiContext {
public:
    ApiContext(ServerSettings settings, std::string public_url);

    [[nodiscard]] const ServerSettings& settings() const { return m_settings; }
    [[nodiscard]] const std::string& public_url() const { return m_public_url; }
    [[nodiscard]] const std::filesystem::path& release_folder() const { return m_release_folder; }
    [[nodiscard]] const OriginPolicy& origins() const { return m_origins; }
    [[nodiscard]] Transport transport() const { return m_settings.tls ? Transport::Tls : Transport::Plain; }
    [[nodiscard]] std::int64_t now() const { return m_settings.clock(); }

    ConnectionPool::Lease database() { return m_pool.acquire(); }

    // The signed-in user, 401 without a valid session, 403 when not an administrator.
    User require_user(const httplib::Request& request);
    User require_admin(const httplib::Request& request);
    std::optional<User> session_user(const httplib::Request& request);
    // 403 when the request carries an Origin outside the allowed list.
    void require_trusted_origin(const httplib::Request& request) const;

    // Wraps a handler: refuses state-changing methods from foreign origins and turns
    // every failure into a JSON answer, so no handler writes its own error path.
    httplib::Server::Handler guarded(RouteHandler handler);

private:
    ServerSettings m_settings;
    std::string m_public_url;
    std::filesystem::path m_release_folder;
    OriginPolicy m_origins;
    ConnectionPool m_pool;
};

// The hashes of the request's session cookies that have the form of our tokens, in the order
// sent (a browser may send several cookies of the same name).
std::vector<TokenHash> session_cookie_hashes(const httplib::Request& request);

void send_json(httplib::Response& response, int status, const Json& body);
void send_json_text(httplib::Response& response, int status, const std::string& text);

// The body as a JSON object; 400 with a French text otherwise.
Json read_json_object(const httplib::Request& request);
// A required member of a given JSON type; 400 naming it otherwise.
std::string required_text(const Json& body, const std::string& member);

} // namespace brambledock::store
