// Database access for the stores: the storage interface (database_connection.h) behind typed
// binding, write transactions and a connection pool, over either backend: SQLite for a store
// on one machine, PostgreSQL for several server instances sharing one database.
#pragma once

#include "server/storage/database_connection.h"

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brambledock::store {

// Where the store's data lives: a PostgreSQL connection URI ("postgresql://..." or
// "postgres://...") or else the path of a SQLite file.
[[nodiscard]] bool is_postgresql_uri(std::string_view location);
[[nodiscard]] Backend backend_of(std::string_view location);

// A connection of either backend, with the typed binding the stores use.
class Database {
public:
    using Create = CreateFile;

    // A SQLite file (Create applies) or a PostgreSQL server (the database must exist); see
    // database_sqlite.h and database_postgresql.h.
    static Database open(const std::string& location, Create create);

    explicit Database(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
    Database(Database&&) noexcept = default;
    Database& operator=(Database&&) noexcept = default;
    ~Database() = default;

    [[nodiscard]] Backend backend() const { return m_connection->backend(); }
    [[nodiscard]] Connection& connection() const { return *m_connection; }

    void execute_script(const char* sql) { m_connection->execute_script(sql); }

    template <class... Args> Query query(std::string_view sql, const Args&... args) {
        Statement& statement = m_connection->prepare(sql);
        Query query(&statement);
        int index = 1;
        (bind(statement, index++, args), ...);
        return query;
    }

    template <class... Args> void execute(std::string_view sql, const Args&... args) {
        query(sql, args...).run_to_end();
    }

    [[nodiscard]] int changes() const { return m_connection->changes(); }
    [[nodiscard]] bool in_transaction() const { return m_connection->in_transaction(); }

private:
    static void bind(Statement& statement, int index, std::int64_t value) {
        statement.bind_integer(index, value);
    }
    static void bind(Statement& statement, int index, int value) { statement.bind_integer(index, value); }
    static void bind(Statement& statement, int index, double value) { statement.bind_real(index, value); }
    static void bind(Statement& statement, int index, std::string_view value) {
        statement.bind_text(index, value);
    }
    static void bind(Statement& statement, int index, const std::string& value) {
        statement.bind_text(index, value);
    }
    static void bind(Statement& statement, int index, const char* value) {
        statement.bind_text(index, value);
    }
    static void bind(Statement& statement, int index, Blob value) { statement.bind_blob(index, value.bytes); }
    static void bind(Statement& statement, int index, Null) { statement.bind_null(index); }

    std::unique_ptr<Connection> m_connection;
};

// A write transaction taken at once, so that concurrent writers take turns instead of both
// reading what only one of them may change. SQLite: BEGIN IMMEDIATE; writers of this process
// queue on a mutex first, so they take turns at once instead of polling SQLite's busy
// handler (which sleeps up to 100 ms between tries); another process (the command line)
// still waits on the busy timeout. PostgreSQL: BEGIN plus one transaction-level advisory
// lock, so writers take turns across every server instance on the database as they do in
// one SQLite file. Rolled back unless committed. Inside another transaction it is a
// savepoint of that one.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& database);
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();
    void commit();

private:
    Database& m_database;
    bool m_nested;
    std::unique_lock<std::timed_mutex> m_turn;
    bool m_open = true;
};

// Connections to one database, opened on demand up to a limit. acquire() waits while all
// are in use, for the pool wait of database_time_limits() (or this thread's deadline) at
// most, and with at most `max_waiting` others; past either it throws database_unavailable.
// The pool must outlive every lease.
class ConnectionPool {
public:
    ConnectionPool(std::string location, std::size_t limit, std::size_t max_waiting = SIZE_MAX);

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Database> database)
            : m_pool(&pool), m_database(std::move(database)) {}
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) noexcept = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Database& operator*() const { return *m_database; }
        Database* operator->() const { return m_database.get(); }

    private:
        ConnectionPool* m_pool;
        std::unique_ptr<Database> m_database;
    };

    Lease acquire();

    struct Usage {
        std::size_t in_use = 0;
        std::size_t idle = 0;
        std::size_t waiting = 0; // acquire() calls waiting for a connection
        std::size_t max_waiting = 0;
        std::uint64_t shed = 0;      // refused at once: max_waiting already waiting
        std::uint64_t timed_out = 0; // gave up waiting
    };
    [[nodiscard]] Usage usage();

private:
    void release(std::unique_ptr<Database> database);

    std::string m_location;
    std::size_t m_limit;
    std::size_t m_open = 0;
    std::size_t m_waiting = 0;
    std::size_t m_max_waiting;
    std::uint64_t m_shed = 0;
    std::uint64_t m_timed_out = 0;
    std::vector<std::unique_ptr<Database>> m_idle;
    std::mutex m_mutex;
    std::condition_variable m_available;
};

} // namespace brambledock::store
