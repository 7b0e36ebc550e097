// "/api/auth.php?action=register|login|logout|me".
#include "server/accounts/account_rules.h"
#include "server/accounts/credentials.h"
#include "server/api/routes.h"

namespace brambledock::store {

namespace {

constexpr const char* auth_path = R"(/api/auth\.php)";

// One instance serves all requests at once, so it keeps no state of its own beyond the reference
// to the shared context.
class AccountRoutes {
public:
    explicit AccountRoutes(ApiContext& context) : m_context(context) {}

    // A missing action becomes the empty string and ends in the same 400 as an unknown one. Only
    // the two actions that read a password insist on POST.
    void handle(const Request& request, Response& response) {
        const auto action = query_parameter(request.target, "action").value_or("");
        if (action == "register") {
            require_post(request);
            register_account(request, response);
        } else if (action == "login") {
            require_post(request);
            counted_sign_in(request, response);
        } else if (action == "logout") {
            sign_out(request, response);
        } else if (action == "me") {
            current_user(request, response);
        } else {
            throw StoreError(400, "Action inconnue");
        }
    }

private:
    static void require_post(const Request& request) {
        if (request.method != "POST") {
            throw StoreError(405, "Méthode non autorisée");
        }
    }

    // The order matters: a form that breaks the rules is refused before it uses up one of the
    // address's registrations, and an address over its limit is refused before it costs a password
    // hash.
    void register_account(const Request& request, Response& response) {
        const auto body = read_json_object(request);
        const auto email = required_text(body, "email");
        const auto username = required_text(body, "username");
        const auto password = required_text(body, "password");
        if (auto valid = check_registration(email, username, password); !valid) {
            throw StoreError(400, valid.error());
        }
        m_context.count_registration(request);
        std::string hash;
        {
            // The turn ends with this block, so the place is free again before the database work,
            // and no connection is held while waiting for it.
            const auto turn = m_context.hashing().enter();
            hash = hash_password(password);
        }
        auto database = m_context.database();
        auto user = create_user(*database, email, username, hash, Role::Customer, m_context.now());
        // An address already in use shows up here, after the hash has been paid for, and becomes a
        // 409.
        if (!user) {
            throw StoreError(409, user.error());
        }
        start_session(*database, *user, response, 201);
    }

    // The metrics count each attempt by how it ended.
    void counted_sign_in(const Request& request, Response& response) {
        // The exception is rethrown, so counting does not change the answer. Throttled covers
        // every 429: the address limit, a blocked account, a busy hashing gate, and a wrong
        // password that starts a block. Whatever is neither 401 nor 429, such as a 400 for a
        // missing field, counts as Invalid.
        try {
            sign_in(request, response);
            m_context.metrics().sign_in(SignInOutcome::Accepted);
        } catch (const StoreError& error) {
            m_context.metrics().sign_in(error.status() == 401   ? SignInOutcome::Rejected
                                        : error.status() == 429 ? SignInOutcome::Throttled
                                                                : SignInOutcome::Invalid);
            throw;
        }
    }

    // The attempt is counted before the password is checked (reserve_sign_in), so that any
    // number of concurrent guesses spend at most the allowed failures, and the block holds
    // for the right password too.
    void sign_in(const Request& request, Response& response) {
        const auto body = read_json_object(request);
        const auto email = required_text(body, "email");
        const auto password = required_text(body, "password");
        const auto key = email_key(email);
        const auto& throttle = m_context.settings().throttle;
        m_context.count_sign_in_attempt(request);
        // A first look before queueing for the gate, so that an account already blocked is refused
        // without taking a hashing place. The leased connection is a temporary and goes back to
        // the pool before the body runs.
        if (const auto blocked = sign_in_blocked_for(*m_context.database(), key, m_context.now())) {
            throw too_many_attempts(*blocked, request, "blocked");
        }
        // Taken before the attempt is reserved: when the gate refuses with 429, no failure has
        // been counted against the account. It is held until the function returns.
        const auto turn = m_context.hashing().enter();
        std::optional<StoredCredentials> credentials;
        {
            // The lease ends with this block. Otherwise the connection would sit idle during the
            // slow verification, and the lease taken after it would be a second one on the same
            // thread, which the pool is not sized for.
            auto database = m_context.database();
            // Asked again because other attempts may have started a block while this one waited
            // for its turn.
            if (const auto blocked = reserve_sign_in(*database, key, m_context.now(), throttle)) {
                throw too_many_attempts(*blocked, request, "blocked");
            }
            credentials = find_credentials(*database, email);
        }
        bool accepted = false;
        if (credentials) {
            accepted = verify_password(credentials->password_hash, password);
        } else {
            // The result stays false, so an unknown address gets the same 401 text as a wrong
            // password, after similar work.
            verify_password_against_nothing(password);
        }
        auto database = m_context.database();
        if (!accepted) {
            // The failure that starts a block is answered with 429 and the wait; one that starts
            // none falls through to the 401.
            if (const auto blocked = settle_failed_sign_in(*database, key, m_context.now(), throttle)) {
                throw too_many_attempts(*blocked, request, "password checked, wrong; now blocked");
            }
            m_context.log("sign-in from " + request.remote_address + ": password checked, wrong");
            throw StoreError(401, "Email ou mot de passe incorrect");
        }
        // The attempt was counted before the check, so a success has to clear it, or correct
        // sign-ins would add up to a block.
        clear_failed_sign_ins(*database, key);
        m_context.log("sign-in from " + request.remote_address + ": password checked, accepted");
        start_session(*database, credentials->user, response, 200);
    }

    void sign_out(const Request& request, Response& response) {
        // A GET, yet it changes state: a foreign page may not sign anyone out, and neither may
        // an <img> or link on one, which sends no Origin at all. The interface's cross-origin
        // fetch always sends its own.
        const auto sessions = session_cookie_hashes(request);
        // A GET with a session cookie must carry an allowed Origin. Other requests may omit the
        // header and are refused only when it names an origin outside the list.
        if (request.method == "GET" && !sessions.empty()) {
            m_context.require_allowed_origin(request);
        } else {
            m_context.require_trusted_origin(request);
        }
        // Closes the session of each cookie sent, not just the first. With none, the loop does
        // nothing and the answer is still 200 with a cleared cookie, so signing out twice is
        // harmless.
        for (const auto& hash : sessions) {
            auto database = m_context.database();
            close_session(*database, hash);
        }
        response.set_header("Set-Cookie", cleared_session_cookie(m_context.transport()));
        send_json(response, 200, Json{{"ok", true}});
    }

    void current_user(const Request& request, Response& response) {
        const auto user = m_context.require_user(request);
        send_json(response, 200, Json{{"user", user.to_json()}});
    }

    // Uses the caller's connection rather than leasing another. The same lifetime goes to the
    // database and the cookie.
    void start_session(Database& database, const User& user, Response& response, int status) {
        const auto lifetime = m_context.settings().session_lifetime_seconds;
        const auto cookie = open_session(database, user.id, m_context.now(), lifetime);
        response.set_header("Set-Cookie", session_cookie(cookie, lifetime, m_context.transport()));
        send_json(response, status, Json{{"user", user.to_json()}});
    }

    // Returns the error for the caller to throw. `what` goes to the log alone; the client sees the
    // general text and the seconds to wait.
    StoreError too_many_attempts(std::int64_t seconds, const Request& request, const char* what) {
        m_context.log("sign-in from " + request.remote_address + ": " + what);
        return StoreError(429, "Trop de tentatives de connexion — réessayez plus tard")
            .with("retry_in", seconds);
    }

    ApiContext& m_context;
};

} // namespace

void add_account_routes(Router& router, ApiContext& context) {
    // Both routes hold a copy of the handler, and the shared pointer keeps the one AccountRoutes
    // alive as long as either does. The context is held by reference and must outlive the router.
    auto routes = std::make_shared<AccountRoutes>(context);
    const auto handler = [routes](const Request& request, Response& response) {
        routes->handle(request, response);
    };
    router.get(auth_path, handler);
    router.post(auth_path, handler);
}

} // namespace brambledock::store
