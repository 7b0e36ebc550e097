// What every route handler shares: the settings, the connection pool, the session lookup,
// the per-address limits (in memory on SQLite, in the database on PostgreSQL, where several
// instances share them) and the gate in front of password hashing. Lives as long as the
// server; handlers run on the server's threads and touch only the pool, the limiters (all
// thread-safe) and immutable members. Handlers refuse by throwing StoreError; the server
// turns it into the answer (store_server.cpp), so no handler writes its own error path.
#pragma once

#include "server/accounts/accounts_store.h"
#include "server/accounts/address_limiter.h"
#include "server/accounts/credentials.h"
#include "server/accounts/hashing_gate.h"
#include "server/api/server_settings.h"
#include "server/catalog/catalog_cache.h"
#include "server/catalog/catalog_watcher.h"
#include "server/core/json_body.h"
#include "server/core/store_error.h"
#include "server/http/http_message.h"
#include "server/http/http_text.h"
#include "server/http/origin_policy.h"
#include "server/operations/readiness_probe.h"
#include "server/operations/store_metrics.h"
#include "server/storage/database.h"

#include <optional>
#include <string>
#include <vector>

namespace brambledock::store {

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
    HashingGate& hashing() { return m_hashing; }
    ReadinessProbe& readiness() { return m_readiness; }
    CatalogCache& catalog() { return m_catalog; }
    StoreMetrics& metrics() { return m_metrics; }
    [[nodiscard]] ConnectionPool::Usage pool_usage() { return m_pool.usage(); }
    // 429 with retry_in when the request's address has used up its attempts of the window.
    void count_sign_in_attempt(const Request& request);
    void count_registration(const Request& request);

    // The signed-in user, 401 without a valid session, 403 when not an administrator.
    User require_user(const Request& request);
    User require_admin(const Request& request);
    std::optional<User> session_user(const Request& request);
    // 403 when the request carries an Origin outside the allowed list.
    void require_trusted_origin(const Request& request) const;
    // 403 unless the request carries an allowed Origin.
    void require_allowed_origin(const Request& request) const;

    // One line on the log (unless --quiet), like the access log.
    void log(const std::string& line) const;

private:
    ServerSettings m_settings;
    std::string m_public_url;
    std::filesystem::path m_release_folder;
    OriginPolicy m_origins;
    ConnectionPool m_pool;
    HashingGate m_hashing;
    AddressLimiter m_sign_ins;
    AddressLimiter m_registrations;
    bool m_shared_database; // PostgreSQL: the per-address counts live in the database
    ReadinessProbe m_readiness;
    StoreMetrics m_metrics;
    CatalogCache m_catalog;
    CatalogWatcher m_catalog_watcher; // after the cache it keeps in step

    std::optional<std::int64_t> take_attempt(AddressLimiter& limiter, std::string_view kind, int max_attempts,
                                             const Request& request);
};

// The hashes of the request's session cookies that have the form of our tokens, in the order
// sent (a browser may send several cookies of the same name).
std::vector<TokenHash> session_cookie_hashes(const Request& request);

void send_json(Response& response, int status, const Json& body);
void send_json_text(Response& response, int status, const std::string& text);

// The body as a JSON object; 400 with a French text otherwise.
Json read_json_object(const Request& request);
// A required member of a given JSON type; 400 naming it otherwise.
std::string required_text(const Json& body, const std::string& member);

} // namespace brambledock::store
