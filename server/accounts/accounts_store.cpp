/*
 * Keeps users, sessions, failed sign-ins and attempts per client address in the database.
 * Functions that read and then write do both in one WriteTransaction, and a return or throw before
 * commit leaves the tables unchanged. The caller passes the time as now, in seconds, and one call
 * uses that single value throughout. For a sign-in, reserve_sign_in counts the attempt in advance;
 * then settle_failed_sign_in turns a spent count into a block, or clear_failed_sign_ins removes it
 * after a success.
 */
#include "server/accounts/accounts_store.h"

#include <algorithm>

namespace brambledock::store {

namespace {

// The length is passed along, so a zero byte inside the hash does not cut it short.
Blob as_blob(const TokenHash& hash) {
    return Blob{std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size())};
}

} // namespace

// User has no password hash, so an answer built from it cannot carry one.
Json User::to_json() const {
    Json json = Json::object();
    json["id"] = id;
    json["email"] = email;
    json["username"] = username;
    json["is_admin"] = is_admin;
    return json;
}

Result<User> create_user(Database& database, std::string_view email, std::string_view username,
                         const std::string& password_hash, Role role, std::int64_t now) {
    // Opened before the check, so that no other writer can take the address between the SELECT and
    // the INSERT.
    WriteTransaction transaction(database);
    {
        // The braces end this query before the insert runs; the insert's own block does the same
        // before the commit.
        auto taken = database.query("SELECT 1 FROM users WHERE email = ?", email);
        if (taken.next()) {
            return Error("Cet email est déjà utilisé");
        }
    }
    const bool is_admin = role == Role::Administrator;
    std::int64_t id = 0;
    {
        auto inserted =
            database.query("INSERT INTO users (email, username, password_hash, is_admin, created_at) "
                           "VALUES (?, ?, ?, ?, ?) RETURNING id",
                           email, username, password_hash, is_admin ? 1 : 0, now);
        // RETURNING hands back the generated id as a row. Without that row the throw leaves the
        // insert uncommitted.
        if (!inserted.next()) {
            throw StoreError::internal("the new user has no id");
        }
        id = inserted.integer(0);
    }
    User user{id, std::string(email), std::string(username), is_admin};
    transaction.commit();
    return user;
}

std::optional<StoredCredentials> find_credentials(Database& database, std::string_view email) {
    auto query = database.query(
        "SELECT id, email, username, is_admin, password_hash FROM users WHERE email = ?", email);
    if (!query.next()) {
        return std::nullopt;
    }
    return StoredCredentials{User{query.integer(0), query.text(1), query.text(2), query.integer(3) != 0},
                             query.text(4)};
}

bool set_role(Database& database, std::string_view email, Role role) {
    database.execute("UPDATE users SET is_admin = ? WHERE email = ?", role == Role::Administrator ? 1 : 0,
                     email);
    // The UPDATE counts the rows it matches, so giving a user the role they already have still
    // returns true.
    return database.changes() > 0;
}

bool set_password_hash(Database& database, std::string_view email, const std::string& password_hash) {
    // One transaction for both statements: the new password cannot be stored while the old
    // sessions stay open.
    WriteTransaction transaction(database);
    database.execute("UPDATE users SET password_hash = ? WHERE email = ?", password_hash, email);
    if (database.changes() == 0) {
        return false;
    }
    database.execute("DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE email = ?)", email);
    transaction.commit();
    return true;
}

std::string open_session(Database& database, std::int64_t user_id, std::int64_t now,
                         std::int64_t lifetime_seconds) {
    // Made before the transaction starts, which keeps the write short.
    const auto token = generate_session_token();
    WriteTransaction transaction(database);
    // Sessions past their end are of no use to anyone; sign-in is a fine time to drop them.
    database.execute("DELETE FROM sessions WHERE expires_at <= ?", now);
    // With now 1000 and a lifetime of 3600 the row ends at 4600: user_for_session accepts it up to
    // 4599, and the cleanup above may delete it from 4600 on.
    database.execute("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
                     as_blob(token.hash), user_id, now, now + lifetime_seconds);
    transaction.commit();
    return token.cookie_value;
}

std::optional<User> user_for_session(Database& database, const TokenHash& token_hash, std::int64_t now) {
    // The user is read through the join at each call, so a changed role applies to sessions that
    // are already open.
    auto query =
        database.query("SELECT u.id, u.email, u.username, u.is_admin FROM sessions s "
                       "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ?",
                       as_blob(token_hash), now);
    if (!query.next()) {
        return std::nullopt;
    }
    return User{query.integer(0), query.text(1), query.text(2), query.integer(3) != 0};
}

void close_session(Database& database, const TokenHash& token_hash) {
    database.execute("DELETE FROM sessions WHERE token_hash = ?", as_blob(token_hash));
}

std::optional<int> close_sessions_of(Database& database, std::string_view email) {
    WriteTransaction transaction(database);
    std::int64_t user_id = 0;
    {
        auto query = database.query("SELECT id FROM users WHERE email = ?", email);
        if (!query.next()) {
            return std::nullopt;
        }
        user_id = query.integer(0);
    }
    database.execute("DELETE FROM sessions WHERE user_id = ?", user_id);
    // Read straight after the DELETE it counts. A user without sessions gives 0, which differs
    // from the empty result for an unknown address.
    const int closed = database.changes();
    transaction.commit();
    return closed;
}

std::optional<std::int64_t> sign_in_blocked_for(Database& database, const std::string& key,
                                                std::int64_t now) {
    auto query = database.query("SELECT locked_until FROM sign_in_failures WHERE email_key = ?", key);
    // A block until 1300 leaves 300 seconds at 1000 and none at 1300. A locked_until of 0 means no
    // block.
    if (query.next() && query.integer(0) > now) {
        return query.integer(0) - now;
    }
    return std::nullopt;
}

namespace {

struct FailureCount {
    std::int64_t failures = 0;
    std::int64_t window_started_at = 0;
    std::int64_t locked_until = 0;
};

std::optional<FailureCount> read_failures(Database& database, const std::string& key) {
    auto query = database.query(
        "SELECT failures, window_started_at, locked_until FROM sign_in_failures WHERE email_key = ?", key);
    if (!query.next()) {
        return std::nullopt;
    }
    return FailureCount{query.integer(0), query.integer(1), query.integer(2)};
}

// One row per key: the first failure inserts it, later ones replace all three values.
void write_failures(Database& database, const std::string& key, const FailureCount& count) {
    database.execute(
        "INSERT INTO sign_in_failures (email_key, failures, window_started_at, locked_until) "
        "VALUES (?, ?, ?, ?) ON CONFLICT (email_key) DO UPDATE SET failures = excluded.failures, "
        "window_started_at = excluded.window_started_at, locked_until = excluded.locked_until",
        key, count.failures, count.window_started_at, count.locked_until);
}

// Blocks the address from now on, with a fresh count after the block so that each further
// failure does not block again at once.
std::int64_t block(Database& database, const std::string& key, std::int64_t now,
                   const SignInThrottle& throttle) {
    // With the default settings the block lasts 300 of the new window's 900 seconds, so the
    // address then has the full five failures for the remaining 600.
    write_failures(database, key, FailureCount{0, now, now + throttle.lockout_seconds});
    return throttle.lockout_seconds;
}

} // namespace

std::optional<std::int64_t> reserve_sign_in(Database& database, const std::string& key, std::int64_t now,
                                            const SignInThrottle& throttle) {
    WriteTransaction transaction(database);
    // An address without a row starts with an empty window that begins now.
    auto count = read_failures(database, key).value_or(FailureCount{0, now, 0});
    if (count.locked_until > now) {
        // Leaves without a commit: an attempt during a block neither counts nor prolongs it.
        return count.locked_until - now;
    }
    // The window runs from its first attempt and does not slide; once it is over, the old failures
    // no longer count.
    if (now - count.window_started_at >= throttle.window_seconds) {
        count = FailureCount{0, now, 0};
    }
    std::optional<std::int64_t> blocked;
    // With max_failures 5, five reservations raise the count from 0 to 5, and a sixth finds 5 and
    // starts the block. Reservations still being checked count as well.
    if (count.failures >= throttle.max_failures) {
        blocked = block(database, key, now, throttle);
    } else {
        ++count.failures;
        count.locked_until = 0;
        write_failures(database, key, count);
    }
    // Rows of addresses nobody has tried for a while only take space.
    database.execute("DELETE FROM sign_in_failures WHERE locked_until <= ? AND window_started_at <= ?", now,
                     now - throttle.window_seconds);
    transaction.commit();
    return blocked;
}

std::optional<std::int64_t> settle_failed_sign_in(Database& database, const std::string& key,
                                                  std::int64_t now, const SignInThrottle& throttle) {
    WriteTransaction transaction(database);
    const auto count = read_failures(database, key);
    std::optional<std::int64_t> blocked;
    // Another attempt may have started a block while this password was being checked; its
    // remaining time is returned and the block is not renewed.
    if (count && count->locked_until > now) {
        blocked = count->locked_until - now;
    } else if (count && count->failures >= throttle.max_failures) {
        blocked = block(database, key, now, throttle);
    }
    transaction.commit();
    return blocked;
}

void clear_failed_sign_ins(Database& database, const std::string& key) {
    database.execute("DELETE FROM sign_in_failures WHERE email_key = ?", key);
}

std::optional<std::int64_t> take_address_attempt(Database& database, std::string_view kind,
                                                 const std::string& client_key, std::int64_t now,
                                                 int max_attempts, std::int64_t window_seconds) {
    // Zero or negative settings become 1, so the first attempt of a window always passes.
    max_attempts = std::max(max_attempts, 1);
    window_seconds = std::max<std::int64_t>(window_seconds, 1);
    WriteTransaction transaction(database);
    std::int64_t started_at = now;
    std::int64_t attempts = 0;
    {
        auto query = database.query(
            "SELECT started_at, attempts FROM address_attempts WHERE kind = ? AND client_key = ?", kind,
            client_key);
        // A missing row or an ended window keeps the defaults above, a new window from now with no
        // attempts.
        if (query.next() && now - query.integer(0) < window_seconds) {
            started_at = query.integer(0);
            attempts = query.integer(1);
        }
    }
    // With three attempts per 60 seconds and a window begun at 100, a fourth attempt at 130 is
    // refused for 30 seconds.
    if (attempts >= max_attempts) {
        return std::max<std::int64_t>(started_at + window_seconds - now, 1); // rolled back: nothing written
    }
    // The upsert either counts within the running window or overwrites an ended one with the new
    // start and a count of 1.
    database.execute(
        "INSERT INTO address_attempts (kind, client_key, started_at, attempts) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (kind, client_key) DO UPDATE SET started_at = excluded.started_at, "
        "attempts = excluded.attempts",
        kind, client_key, started_at, attempts + 1);
    // Windows that have ended only take space.
    database.execute("DELETE FROM address_attempts WHERE started_at <= ?", now - window_seconds);
    transaction.commit();
    return std::nullopt;
}

} // namespace brambledock::store
