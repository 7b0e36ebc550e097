/*
 * Keeps the process-wide limits in atomics and one optional deadline per thread, which
 * database_wait_end combines into the moment a wait must stop.
 */
#include "server/storage/database_time_limits.h"

#include <atomic>

namespace brambledock::store {

namespace {

// Read on every database call from every thread: stored as counts, set before the threads start.
std::atomic<std::int64_t> statement_ms{3000};
std::atomic<std::int64_t> connect_ms{3000};
std::atomic<std::int64_t> pool_wait_ms{3000};
std::atomic<std::int64_t> request_ms{4000};

// Empty means no deadline. Work handed to another thread does not inherit it.
thread_local std::optional<DatabaseClock::time_point> current_deadline;

} // namespace

void set_database_time_limits(const DatabaseTimeLimits& limits) {
    statement_ms = limits.statement.count();
    connect_ms = limits.connect.count();
    pool_wait_ms = limits.pool_wait.count();
    request_ms = limits.request.count();
}

DatabaseTimeLimits database_time_limits() {
    return {.statement = std::chrono::milliseconds(statement_ms.load()),
            .connect = std::chrono::milliseconds(connect_ms.load()),
            .pool_wait = std::chrono::milliseconds(pool_wait_ms.load()),
            .request = std::chrono::milliseconds(request_ms.load())};
}

// With an outer deadline 4 s away, asking for 6 s keeps 4 s and asking for 1 s gives 1 s.
DatabaseDeadline::DatabaseDeadline(DatabaseClock::time_point deadline) : m_outer(current_deadline) {
    current_deadline = m_outer && *m_outer < deadline ? *m_outer : deadline;
}

DatabaseDeadline::~DatabaseDeadline() {
    current_deadline = m_outer;
}

// A 3000 ms limit with 1200 ms left to the deadline ends in 1200 ms; a passed deadline gives an
// end already past.
DatabaseClock::time_point database_wait_end(std::chrono::milliseconds limit) {
    const auto end = DatabaseClock::now() + limit;
    return current_deadline && *current_deadline < end ? *current_deadline : end;
}

StoreError database_unavailable(std::string detail) {
    return StoreError::unavailable(std::move(detail), 1);
}

} // namespace brambledock::store
