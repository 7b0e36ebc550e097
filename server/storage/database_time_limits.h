// How long database work may take. Each limit is a bound on one wait (a statement, a new
// connection, a free pooled connection); a request also sets a deadline for all of its
// database work together, so a stalled database fails the request in seconds instead of
// holding its thread for as long as the stall lasts. Running out of time is a 503 with
// Retry-After: the client may simply try again.
#pragma once

#include "server/core/store_error.h"

#include <chrono>
#include <optional>
#include <string>

namespace brambledock::store {

struct DatabaseTimeLimits {
    std::chrono::milliseconds statement{
        3000};                               // one statement (PostgreSQL statement_timeout, SQLite busy wait)
    std::chrono::milliseconds connect{3000}; // opening one connection
    std::chrono::milliseconds pool_wait{3000}; // waiting for a pooled connection
    std::chrono::milliseconds request{4000};   // all the database work of one request
};

// The limits of this process, set once at start (before any connection opens) and read by
// every backend.
void set_database_time_limits(const DatabaseTimeLimits& limits);
[[nodiscard]] DatabaseTimeLimits database_time_limits();

using DatabaseClock = std::chrono::steady_clock;

// A deadline for the database work done on this thread while the scope lives; scopes nest,
// the nearer deadline wins.
class DatabaseDeadline {
public:
    explicit DatabaseDeadline(DatabaseClock::time_point deadline);
    ~DatabaseDeadline();
    DatabaseDeadline(const DatabaseDeadline&) = delete;
    DatabaseDeadline& operator=(const DatabaseDeadline&) = delete;

private:
    std::optional<DatabaseClock::time_point> m_outer;
};

// When a wait bounded by `limit` must end, under this thread's deadline if there is one.
[[nodiscard]] DatabaseClock::time_point database_wait_end(std::chrono::milliseconds limit);

// The 503 for database work out of time or out of reach; `detail` is for the operator's log.
[[nodiscard]] StoreError database_unavailable(std::string detail);

} // namespace brambledock::store
