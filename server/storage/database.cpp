/*
 * Picks the backend from the location's prefix, runs writes as transactions or savepoints, and
 * lends connections from a bounded pool. A Lease from acquire() hands its connection back through
 * release() when destroyed, which wakes one waiter. The pool's counters and idle list are shared
 * under m_mutex, and m_open counts idle, lent and still-opening connections alike.
 */
#include "server/storage/database.h"

#include "server/storage/database_postgresql.h"
#include "server/storage/database_sqlite.h"
#include "server/storage/database_time_limits.h"

namespace brambledock::store {

bool is_postgresql_uri(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

Backend backend_of(std::string_view location) {
    return is_postgresql_uri(location) ? Backend::Postgresql : Backend::Sqlite;
}

Database Database::open(const std::string& location, Create create) {
    if (is_postgresql_uri(location)) {
        return Database(open_postgresql_connection(location));
    }
    return Database(open_sqlite_connection(location, create));
}

WriteTransaction::WriteTransaction(Database& database)
    : m_database(database), m_nested(database.in_transaction()) {
    // Returns before the writer mutex: std::timed_mutex is not recursive, so a thread whose outer
    // write holds it must not lock it again.
    if (m_nested) {
        m_database.execute("SAVEPOINT nested_write");
        return;
    }
    if (auto* turn = m_database.connection().writer_turn()) {
        m_turn = std::unique_lock(*turn, database_wait_end(database_time_limits().statement));
        if (!m_turn.owns_lock()) {
            throw database_unavailable("another write of this process held the database too long");
        }
    }
    // If this throws, the destructor does not run, but the already built m_turn still releases the
    // mutex.
    m_database.connection().begin_write();
}

WriteTransaction::~WriteTransaction() {
    if (!m_open) {
        return;
    }
    try {
        if (m_nested) {
            // ROLLBACK TO undoes the changes but keeps the savepoint; RELEASE then removes it.
            m_database.execute("ROLLBACK TO nested_write");
            m_database.execute("RELEASE nested_write");
        } else if (m_database.in_transaction()) {
            m_database.execute("ROLLBACK");
        }
    } catch (const StoreError&) {
        // Nothing more to undo: the database has rolled the transaction back itself (or the
        // connection is gone, and the transaction with it).
    }
}

void WriteTransaction::commit() {
    // When this throws, m_open stays true and the destructor attempts the rollback.
    m_database.execute(m_nested ? "RELEASE nested_write" : "COMMIT");
    m_open = false;
    if (m_turn.owns_lock()) {
        m_turn.unlock();
    }
}

// A limit of 0 becomes 1, since otherwise no connection could ever be opened.
ConnectionPool::ConnectionPool(std::string location, std::size_t limit, std::size_t max_waiting)
    : m_location(std::move(location)), m_limit(limit == 0 ? 1 : limit), m_max_waiting(max_waiting) {
}

ConnectionPool::Lease ConnectionPool::acquire() {
    const auto end = database_wait_end(database_time_limits().pool_wait);
    std::unique_lock lock(m_mutex);
    const auto free = [&] { return !m_idle.empty() || m_open < m_limit; };
    if (!free() && m_waiting >= m_max_waiting) {
        ++m_shed;
        throw database_unavailable("every database connection is in use and " + std::to_string(m_waiting) +
                                   " requests wait for one");
    }
    ++m_waiting;
    const bool got = m_available.wait_until(lock, end, free);
    --m_waiting;
    if (!got) {
        ++m_timed_out;
        throw database_unavailable("no database connection came free in time");
    }
    if (!m_idle.empty()) {
        auto database = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(database));
    }
    // The slot is claimed before unlocking, so concurrent callers cannot exceed the limit while
    // this one connects without blocking the pool.
    ++m_open;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Database>(Database::open(m_location, Database::Create::No)));
    } catch (...) {
        // A failed open gives its slot back, and a waiter may try in its place.
        lock.lock();
        --m_open;
        m_available.notify_one();
        throw;
    }
}

ConnectionPool::Usage ConnectionPool::usage() {
    const std::lock_guard lock(m_mutex);
    // With 5 open and 2 idle, 3 are in use.
    return {.in_use = m_open - m_idle.size(),
            .idle = m_idle.size(),
            .waiting = m_waiting,
            .max_waiting = m_max_waiting,
            .shed = m_shed,
            .timed_out = m_timed_out};
}

void ConnectionPool::release(std::unique_ptr<Database> database) {
    std::unique_ptr<Database> dropped; // closed outside the lock
    {
        const std::lock_guard lock(m_mutex);
        // A lost connection (the database server restarted) is dropped; the next acquire
        // opens a new one in its place.
        if (database->connection().usable() && !database->in_transaction()) {
            m_idle.push_back(std::move(database));
        } else {
            // A connection still inside a transaction is dropped too, or the next borrower's write
            // would become a mere savepoint in it.
            --m_open;
            dropped = std::move(database);
        }
    }
    m_available.notify_one();
}

ConnectionPool::Lease::~Lease() {
    // A moved-from lease holds null and returns nothing.
    if (m_database) {
        m_pool->release(std::move(m_database));
    }
}

} // namespace brambledock::store
