#include "server/api/api_context.h"

#include "server/catalog/catalog_store.h"
#include "server/releases/release_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace brambledock::store {

namespace {

// A load balancer takes an instance out of service when its database is slower than this;
// well under a second, so that /readyz says so within one.
constexpr std::chrono::milliseconds readiness_deadline{500};

// Each thread holds at most one connection at a time, so more than this would stay idle.
std::size_t pool_size(const ServerSettings& settings) {
    if (settings.database_connections > 0) {
        return settings.database_connections;
    }
    return static_cast<std::size_t>(settings.threads) + 2;
}

// Requests waiting for a password hash hold a thread each: at least one thread is always
// left for everything else, by cutting the queue (and the concurrency) to fit.
HashingLimits fitted(HashingLimits hashing, int threads) {
    hashing.concurrency = std::clamp(hashing.concurrency, 1, std::max(threads - 1, 1));
    hashing.queue = std::clamp(hashing.queue, 0, std::max(threads - 1 - hashing.concurrency, 0));
    return hashing;
}

StoreError too_many_from_address(std::int64_t seconds) {
    return StoreError(429, "Trop de tentatives depuis cette adresse — réessayez plus tard")
        .with("retry_in", seconds);
}

} // namespace

ApiContext::ApiContext(ServerSettings settings, std::string public_url)
    : m_settings(std::move(settings)), m_public_url(std::move(public_url)),
      m_release_folder(release_folder_for(m_settings.database, m_settings.release_folder)),
      m_origins(m_settings.allowed_origins),
      m_pool(m_settings.database, pool_size(m_settings),
             m_settings.database_max_waiting > 0 ? m_settings.database_max_waiting
                                                 : static_cast<std::size_t>(std::max(m_settings.threads, 1))),
      m_hashing(fitted(m_settings.hashing, m_settings.threads).concurrency,
                fitted(m_settings.hashing, m_settings.threads).queue),
      m_sign_ins(m_settings.per_address.sign_ins, m_settings.per_address.window_seconds),
      m_registrations(m_settings.per_address.registrations, m_settings.per_address.window_seconds),
      m_shared_database(backend_of(m_settings.database.native()) == Backend::Postgresql),
      m_readiness(m_settings.database.string(), readiness_deadline), m_catalog([this] {
          auto database = this->database();
          // The version first: records read after it are at least that new.
          const auto version = catalog_version(database->connection());
          return std::pair{version, catalog_json(*database)};
      }),
      m_catalog_watcher(m_settings.database.string(), m_catalog,
                        [this](const std::string& line) { log(line); }) {
}

// One instance on SQLite counts in memory; instances sharing a PostgreSQL database count in
// it, so that an address spreading its attempts over them meets the same limit.
std::optional<std::int64_t> ApiContext::take_attempt(AddressLimiter& limiter, std::string_view kind,
                                                     int max_attempts, const Request& request) {
    const auto key = client_key(request.remote_address);
    if (m_shared_database) {
        auto database = this->database();
        return take_address_attempt(*database, kind, key, now(), max_attempts,
                                    m_settings.per_address.window_seconds);
    }
    return limiter.take(key, now());
}

void ApiContext::count_sign_in_attempt(const Request& request) {
    if (const auto blocked = take_attempt(m_sign_ins, "sign-in", m_settings.per_address.sign_ins, request)) {
        throw too_many_from_address(*blocked);
    }
}

void ApiContext::count_registration(const Request& request) {
    if (const auto blocked =
            take_attempt(m_registrations, "registration", m_settings.per_address.registrations, request)) {
        throw too_many_from_address(*blocked);
    }
}

std::optional<User> ApiContext::session_user(const Request& request) {
    for (const auto& hash : session_cookie_hashes(request)) {
        auto database = this->database();
        if (auto user = user_for_session(*database, hash, now())) {
            return user;
        }
    }
    return std::nullopt;
}

User ApiContext::require_user(const Request& request) {
    if (auto user = session_user(request)) {
        return *user;
    }
    const bool had_cookie = request.header("Cookie").find(session_cookie_name) != std::string::npos;
    throw StoreError(401, had_cookie ? "Session expirée — reconnectez-vous" : "Connexion requise");
}

User ApiContext::require_admin(const Request& request) {
    auto user = require_user(request);
    if (!user.is_admin) {
        throw StoreError(403, "Droits administrateur requis");
    }
    return user;
}

// The interface's text/plain sign-in POST needs no preflight, so CORS alone would not stop
// another site from sending it with the user's cookie: its Origin header is what tells.
void ApiContext::require_trusted_origin(const Request& request) const {
    if (request.has_header("Origin") && !m_origins.allows(request.header("Origin"))) {
        throw StoreError(403, "Origine non autorisée");
    }
}

void ApiContext::require_allowed_origin(const Request& request) const {
    if (!m_origins.allows(request.header("Origin"))) {
        throw StoreError(403, "Origine non autorisée");
    }
}

void ApiContext::log(const std::string& line) const {
    if (m_settings.access_log) {
        (void)std::fprintf(stderr, "%s\n", message_line(line, m_settings.log_format).c_str());
    }
}

std::vector<TokenHash> session_cookie_hashes(const Request& request) {
    std::vector<TokenHash> hashes;
    for (const auto header : request.header_values("Cookie")) {
        for (const auto value : cookie_values(header, session_cookie_name)) {
            if (const auto hash = hash_session_cookie(value)) {
                hashes.push_back(*hash);
            }
        }
    }
    return hashes;
}

void send_json_text(Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text, "application/json; charset=utf-8");
}

void send_json(Response& response, int status, const Json& body) {
    // Texts from the command line (user names) are not checked for UTF-8; never fail on them.
    send_json_text(response, status, body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json read_json_object(const Request& request) {
    auto body = parse_json_body(request.body);
    if (!body) {
        throw StoreError(400, body.error());
    }
    if (!body->is_object()) {
        throw StoreError(400, "Objet JSON attendu");
    }
    return std::move(body).value();
}

std::string required_text(const Json& body, const std::string& member) {
    const auto found = body.find(member);
    if (found == body.end()) {
        throw StoreError(400, "Champ manquant : « " + member + " »");
    }
    if (!found->is_string()) {
        throw StoreError(400, "Champ « " + member + " » : texte attendu");
    }
    return found->get<std::string>();
}

} // namespace brambledock::store
