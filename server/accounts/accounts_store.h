// Users, sessions and failed sign-ins in the database.
#pragma once

#include "common/result.h"
#include "server/accounts/credentials.h"
#include "server/core/json_body.h"
#include "server/storage/database.h"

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
// Also ends every session of that user: whoever knew the old password is signed out.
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

// Seconds left while sign-ins for this address are blocked (a read only: a cheap early
// refusal; reserve_sign_in is what decides).
std::optional<std::int64_t> sign_in_blocked_for(Database& database, const std::string& key, std::int64_t now);
// Reserves one attempt for the address before its password is checked, in one write
// transaction, so that concurrent attempts cannot all read the same count: the attempt
// counts as a failure from here on (a success clears the count). Returns the seconds of the
// block instead when the address is blocked, or when every failure the window allows is
// already spent or being checked (that starts the block).
std::optional<std::int64_t> reserve_sign_in(Database& database, const std::string& key, std::int64_t now,
                                            const SignInThrottle& throttle);
// After a reserved attempt's password proved wrong: the seconds of the block when the
// address is blocked now (this failure was the last one allowed, or another attempt blocked it).
std::optional<std::int64_t> settle_failed_sign_in(Database& database, const std::string& key,
                                                  std::int64_t now, const SignInThrottle& throttle);
void clear_failed_sign_ins(Database& database, const std::string& key);

// Attempts of one kind ("sign-in", "registration") per client address within a window,
// counted in the database so that every instance on a shared PostgreSQL database counts
// against the same limit (AddressLimiter counts them in memory for one instance). Counts
// one attempt; nothing when it is allowed, the seconds until the window ends when the
// address has used all of it. Only the PostgreSQL schema has the table.
std::optional<std::int64_t> take_address_attempt(Database& database, std::string_view kind,
                                                 const std::string& client_key, std::int64_t now,
                                                 int max_attempts, std::int64_t window_seconds);

} // namespace brambledock::store
