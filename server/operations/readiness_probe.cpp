/*
 * Tells whether the database answers in time and has the schema version this server needs. check()
 * raises m_asked and waits; the worker thread in run() queries the database, stores m_last and
 * brings m_answered up to the number it served. Callers that arrive during a check share its
 * answer. The mutex guards the counters, m_asked_at, m_last and m_stopping.
 */
#include "server/operations/readiness_probe.h"

#include "server/storage/database.h"
#include "server/storage/database_schema.h"
#include "server/storage/database_time_limits.h"

#include <memory>

namespace brambledock::store {

namespace {

Readiness check_database(std::unique_ptr<Database>& database, const std::string& location) {
    try {
        if (!database || !database->connection().usable()) {
            database.reset();
            database = std::make_unique<Database>(Database::open(location, Database::Create::No));
        }
        const auto version = stored_schema_version(*database);
        // A mismatch keeps the connection for the next check, since the database did answer.
        if (version != schema_version) {
            return {false, "the database schema is at version " + std::to_string(version) +
                               ", this server needs " + std::to_string(schema_version)};
        }
        return {true, ""};
    } catch (const StoreError& error) {
        database.reset(); // a new connection at the next check
        return {false, error.what()};
    }
}

} // namespace

// The thread starts inside the initializer list, so m_worker must be declared after the members
// that run() uses.
ReadinessProbe::ReadinessProbe(std::string location, std::chrono::milliseconds deadline)
    : m_location(std::move(location)), m_deadline(deadline), m_worker([this] { run(); }) {
}

ReadinessProbe::~ReadinessProbe() {
    {
        // Without the lock, the worker could miss the flag between testing its condition and going
        // to sleep, and join would hang.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_asked_changed.notify_one();
    m_worker.join();
}

Readiness ReadinessProbe::check() {
    std::unique_lock lock(m_mutex);
    if (m_answered == m_asked) {
        ++m_asked;
        m_asked_at = std::chrono::steady_clock::now();
        m_asked_changed.notify_one();
    }
    const auto asked = m_asked;
    // The limit counts from when the check was asked for, not from this call. After a timeout the
    // check stays pending, so later callers get false at once until the worker answers.
    if (!m_answered_changed.wait_until(lock, m_asked_at + m_deadline, [&] { return m_answered >= asked; })) {
        return {false, "the database did not answer within " + std::to_string(m_deadline.count()) + " ms"};
    }
    return m_last;
}

void ReadinessProbe::run() {
    std::unique_ptr<Database> database;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_asked_changed.wait(lock, [&] { return m_stopping || m_asked > m_answered; });
        if (m_stopping) {
            return;
        }
        const auto serving = m_asked; // one check answers every request made before it starts
        const auto until = m_asked_at + m_deadline;
        // The database work runs unlocked, so callers of check() can still time out on schedule.
        lock.unlock();
        Readiness result;
        {
            // A check that ran out of time drops its connection; the next one opens another.
            const DatabaseDeadline deadline(until);
            result = check_database(database, m_location);
        }
        lock.lock();
        m_last = std::move(result);
        m_answered = serving;
        m_answered_changed.notify_all();
    }
}

} // namespace brambledock::store
