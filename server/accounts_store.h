// Users, sessions and failed sign-ins in the database.
#pragma once

#include "common/result.h"
#include "credentials.h"
#include "database.h"
#include "json_body.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::store {

struct User {
    std::int64_t id = 0;
    std::string email;
    std::string username;
    bool is_admin = false;

    // The `user` member of the account answers.
    [[nodiscard]] Json to_json() const;
};

enum class Role { Customer, Administrator };

// Error: "Cet email est déjà utilisé" when the address is taken (letter case ignored).
Result<User> create_user(Database& database, std::string_view email, std::string_view username,
                         const std::string& password_hash, Role role, std::int64_t now);

struct StoredCredentials {
    User user;
    std::string password_hash;
};
std::optional<StoredCredentials> find_credentials(Database& database, std::string_view email);

// false when no user has that address.
bool set_role(Database& database, std::string_view email, Role role);
bool set_password_hash(Database& database, std::string_view email, const std::string& password_hash);

// Returns the cookie value; the database keeps only its hash.
std::string open_session(Database& database, std::int64_t user_id, std::int64_t now,
                         std::int64_t lifetime_seconds);
std::optional<User> user_for_session(Database& database, const TokenHash& token_hash, std::int64_t now);
void close_session(Database& database, const TokenHash& token_hash);
// Ends every session of the user with that address; the number ended, or nothing when
// there is no such user.
std::optional<int> close_sessions_of(Database& database, std::string_view email);

struct SignInThrottle {
    int max_failures = 5;               // failed sign-ins for one address ...
    std::int64_t window_seconds = 900;  // ... within this time ...
    std::int64_t lockout_seconds = 300; // ... block it for this long
};

// Seconds left while sign-ins for this address are blocked.
std::optional<std::int64_t> sign_in_blocked_for(Database& database, const std::string& key, std::int64_t now);
// Counts one failure; returns the seconds of the block it starts, if it starts one.
std::optional<std::int64_t> record_failed_sign_in(Database& database, const std::string& key,
                                                  std::int64_t now, const SignInThrottle& throttle);
void clear_failed_sign_ins(Database& database, const std::string& key);

} // namespace brambledock::store
