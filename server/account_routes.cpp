// "/api/auth.php?action=register|login|logout|me".
#include "account_rules.h"
#include "credentials.h"
#include "routes.h"

namespace brambledock::store {

namespace {

// The pattern is a regular expression matched against the path alone, hence the escaped dot; the
// action comes from the query.
constexpr const char* kPath = R"(/api/auth\.php)";

class AccountRoutes {
public:
    explicit AccountRoutes(ApiContext& context) : m_context(context) {}

    void handle(const httplib::Request& request, httplib::Response& response) {
        const auto action = query_parameter(request.target, "action").value_or("");
        if (action == "register") {
            require_post(request);
            register_account(request, response);
        } else if (action == "login") {
            require_post(request);
            sign_in(request, response);
        } else if (action == "logout") {
            sign_out(request, response);
        } else if (action == "me") {
            current_user(request, response);
        } else {
            throw ApiError(400, "Action inconnue");
        }
    }

private:
    // GET and POST both reach handle, so the actions that read a password from the body check the
    // method themselves.
    static void require_post(const httplib::Request& request) {
        if (request.method != "POST") {
            throw ApiError(405, "Méthode non autorisée");
        }
    }

    void register_account(const httplib::Request& request, httplib::Response& response) {
        const auto body = read_json_object(request);
        const auto email = required_text(body, "email");
        const auto username = required_text(body, "username");
        const auto password = required_text(body, "password");
        if (auto valid = check_registration(email, username, password); !valid) {
            throw ApiError(400, valid.error());
        }
        // Hashed before a database handle is taken, so the handle is not held during that work.
        const auto hash = hash_password(password);
        auto database = m_context.database();
        // The role is fixed here: nothing in the body can make the new account an administrator.
        auto user = create_user(*database, email, username, hash, Role::Customer, m_context.now());
        if (!user) {
            throw ApiError(409, user.error());
        }
        start_session(*database, *user, response, 201);
    }

    void sign_in(const httplib::Request& request, httplib::Response& response) {
        const auto body = read_json_object(request);
        const auto email = required_text(body, "email");
        const auto password = required_text(body, "password");
        const auto key = email_key(email);
        auto database = m_context.database();
        // Asked before the password is checked, so a blocked address is refused even with the
        // right password.
        if (const auto blocked = sign_in_blocked_for(*database, key, m_context.now())) {
            throw too_many_attempts(*blocked);
        }
        const auto credentials = find_credentials(*database, email);
        bool accepted = false;
        if (credentials) {
            accepted = verify_password(credentials->password_hash, password);
        } else {
            // An unknown address leaves accepted false and goes on like a wrong password, so the
            // 401 does not tell which of the two was wrong.
            verify_password_against_nothing(password);
        }
        if (!accepted) {
            const auto now = m_context.now();
            // A value here means the address is now blocked: the client gets 429 with the wait
            // instead of 401.
            if (const auto blocked =
                    record_failed_sign_in(*database, key, now, m_context.settings().throttle)) {
                throw too_many_attempts(*blocked);
            }
            throw ApiError(401, "Email ou mot de passe incorrect");
        }
        // Reached only when credentials were found, since accepted turns true nowhere else; the
        // dereference below relies on that.
        clear_failed_sign_ins(*database, key);
        start_session(*database, credentials->user, response, 200);
    }

    void sign_out(const httplib::Request& request, httplib::Response& response) {
        // A GET, yet it changes state: a foreign page may not sign anyone out.
        m_context.require_trusted_origin(request);
        // A request may carry several session cookies, and the session of each is ended. With
        // none, the answer is still a success and clears the cookie.
        for (const auto& hash : session_cookie_hashes(request)) {
            auto database = m_context.database();
            close_session(*database, hash);
        }
        response.set_header("Set-Cookie", cleared_session_cookie(m_context.transport()));
        send_json(response, 200, Json{{"ok", true}});
    }

    void current_user(const httplib::Request& request, httplib::Response& response) {
        const auto user = m_context.require_user(request);
        send_json(response, 200, Json{{"user", user.to_json()}});
    }

    // Registration ends here with 201, sign-in with 200. One lifetime serves both the database row
    // and the cookie, so they run out together.
    void start_session(Database& database, const User& user, httplib::Response& response, int status) {
        const auto lifetime = m_context.settings().session_lifetime_seconds;
        const auto cookie = open_session(database, user.id, m_context.now(), lifetime);
        response.set_header("Set-Cookie", session_cookie(cookie, lifetime, m_context.transport()));
        send_json(response, status, Json{{"user", user.to_json()}});
    }

    static ApiError too_many_attempts(std::int64_t seconds) {
        return ApiError(429, "Trop de tentatives de connexion — réessayez plus tard")
            .with("retry_in", seconds);
    }

    ApiContext& m_context;
};

} // namespace

void add_account_routes(httplib::Server& server, ApiContext& context) {
    // The handler's copies of this pointer keep the object alive after this function returns. The
    // context is held by reference only, so it must outlive the handlers.
    auto routes = std::make_shared<AccountRoutes>(context);
    const auto handler =
        context.guarded([routes](const httplib::Request& request, httplib::Response& response) {
            routes->handle(request, response);
        });
    server.Get(kPath, handler);
    server.Post(kPath, handler);
}

} // namespace brambledock::store
