/*
 * Runs route handlers behind a wrapper that checks the origin of writes and turns exceptions into
 * JSON answers. Handlers and the helpers here refuse a request by throwing ApiError, whose status
 * and body the wrapper sends as they are. Sign-in goes from cookie headers to token hashes to a
 * database lookup, and the first hash with a live session gives the user.
 */
#include "api_context.h"

#include "release_store.h"

#include <cstdio>

namespace brambledock::store {

namespace {

// Each worker thread holds at most one connection at a time.
std::size_t pool_size(const ServerSettings& settings) {
    return static_cast<std::size_t>(settings.threads) + 2;
}

bool is_state_changing_method(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH";
}

} // namespace

// The body copies m_text, not text, which has already been moved from.
ApiError::ApiError(int status, std::string text) : m_status(status), m_text(std::move(text)) {
    m_body = Json::object();
    m_body["error"] = m_text;
}

// Works on a temporary, as in throw ApiError(409, text).with("id", 7), which sends both "error"
// and "id". Passing "error" again would replace the text in the body but not in what().
ApiError&& ApiError::with(const std::string& member, Json value) && {
    m_body[member] = std::move(value);
    return std::move(*this);
}

const char* ApiError::what() const noexcept {
    return m_text.c_str();
}

// The later members read m_settings because the parameter is moved from first; this relies on
// m_settings being declared before them.
ApiContext::ApiContext(ServerSettings settings, std::string public_url)
    : m_settings(std::move(settings)), m_public_url(std::move(public_url)),
      m_release_folder(release_folder_for(m_settings.database)), m_origins(m_settings.allowed_origins),
      m_pool(m_settings.database, pool_size(m_settings)) {
}

std::optional<User> ApiContext::session_user(const httplib::Request& request) {
    for (const auto& hash : session_cookie_hashes(request)) {
        // The lease lasts for one lookup, so it is given back before the handler takes its own and
        // a thread does not hold two. Without a well-formed cookie no connection is taken.
        auto database = this->database();
        if (auto user = user_for_session(*database, hash, now())) {
            return user;
        }
    }
    return std::nullopt;
}

User ApiContext::require_user(const httplib::Request& request) {
    if (auto user = session_user(request)) {
        return *user;
    }
    // The cookie's presence only picks the wording; both cases are 401.
    const bool had_cookie = request.get_header_value("Cookie").find(kSessionCookieName) != std::string::npos;
    throw ApiError(401, had_cookie ? "Session expirée — reconnectez-vous" : "Connexion requise");
}

User ApiContext::require_admin(const httplib::Request& request) {
    auto user = require_user(request);
    if (!user.is_admin) {
        throw ApiError(403, "Droits administrateur requis");
    }
    return user;
}

// The interface's text/plain sign-in POST needs no preflight, so CORS alone would not stop
// another site from sending it with the user's cookie: its Origin header is what tells.
void ApiContext::require_trusted_origin(const httplib::Request& request) const {
    // A request without an Origin header passes.
    if (request.has_header("Origin") && !m_origins.allows(request.get_header_value("Origin"))) {
        throw ApiError(403, "Origine non autorisée");
    }
}

// The returned handler keeps this, so the context must outlive the server's routes.
httplib::Server::Handler ApiContext::guarded(RouteHandler handler) {
    return
        [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
            try {
                if (is_state_changing_method(request.method)) {
                    require_trusted_origin(request);
                }
                handler(request, response);
            } catch (const ApiError& error) {
                send_json(response, error.status(), error.body());
            } catch (const std::exception& error) {
                // The cause goes to stderr only; the client gets a general text. ApiError is
                // caught above because it is also a std::exception and would otherwise end here as
                // a 500.
                std::fprintf(stderr, "brambledock-store: %s %s failed: %s\n", request.method.c_str(),
                             request.path.c_str(), error.what());
                send_json(response, 500, Json{{"error", "Erreur interne du serveur"}});
            }
        };
}

std::vector<TokenHash> session_cookie_hashes(const httplib::Request& request) {
    std::vector<TokenHash> hashes;
    const auto headers = request.headers.equal_range("Cookie");
    for (auto header = headers.first; header != headers.second; ++header) {
        for (const auto value : cookie_values(header->second, kSessionCookieName)) {
            // Values without a token's form are dropped here, so they cost no query.
            if (const auto hash = hash_session_cookie(value)) {
                hashes.push_back(*hash);
            }
        }
    }
    return hashes;
}

void send_json_text(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text, "application/json; charset=utf-8");
}

void send_json(httplib::Response& response, int status, const Json& body) {
    // Texts from the command line (user names) are not checked for UTF-8; never fail on them.
    send_json_text(response, status, body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json read_json_object(const httplib::Request& request) {
    auto body = parse_json_body(request.body);
    if (!body) {
        throw ApiError(400, body.error());
    }
    if (!body->is_object()) {
        throw ApiError(400, "Objet JSON attendu");
    }
    return std::move(body).value();
}

// An empty string is accepted: {"name": ""} returns "", while {} is refused as missing and
// {"name": null} as not being text.
std::string required_text(const Json& body, const std::string& member) {
    const auto found = body.find(member);
    if (found == body.end()) {
        throw ApiError(400, "Champ manquant : « " + member + " »");
    }
    if (!found->is_string()) {
        throw ApiError(400, "Champ « " + member + " » : texte attendu");
    }
    return found->get<std::string>();
}

} // namespace brambledock::store
