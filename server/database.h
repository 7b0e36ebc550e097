// Database access for the stores: one storage interface (Connection and its Statements) with
// two implementations, SQLite for a store on one machine and PostgreSQL for several server
// instances sharing one database. The stores write one SQL text for both, with `?` for each
// parameter; every query is a prepared statement cached on its connection, so nothing here
// ever builds SQL from outside input. Every failure throws StoreError::internal.
#pragma once

#include "server/store_error.h"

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

// A bound parameter of a statement.
struct Blob {
    std::string_view bytes;
};
struct Null {};

enum class Backend { Sqlite, Postgresql };

// Where the store's data lives: a PostgreSQL connection URI ("postgresql://..." or
// "postgres://...") or else the path of a SQLite file.
[[nodiscard]] bool is_postgresql_uri(std::string_view location);
[[nodiscard]] Backend backend_of(std::string_view location);

// One prepared statement of a connection and its current execution: parameters are bound
// first, then rows are read. Used by one Query at a time.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    virtual ~Statement() = default;

    virtual void bind_integer(int index, std::int64_t value) = 0;
    virtual void bind_real(int index, double value) = 0;
    virtual void bind_text(int index, std::string_view value) = 0;
    virtual void bind_blob(int index, std::string_view bytes) = 0;
    virtual void bind_null(int index) = 0;

    // Runs the statement on the first call; true while there is a row to read.
    virtual bool next() = 0;
    [[nodiscard]] virtual std::int64_t integer(int column) const = 0;
    [[nodiscard]] virtual double real(int column) const = 0;
    // Valid until the next call to next() or reset().
    [[nodiscard]] virtual std::string_view text_view(int column) const = 0;
    [[nodiscard]] virtual bool is_null(int column) const = 0;
    // Forgets the execution and the bound values, so the statement can run again.
    virtual void reset() = 0;
};

// One connection to the database. Not thread-safe: one thread at a time (the pool hands it out).
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    virtual ~Connection() = default;

    [[nodiscard]] virtual Backend backend() const = 0;
    // The statement prepared for this text on this connection, prepared on first use.
    virtual Statement& prepare(std::string_view sql) = 0;
    // Runs statements without parameters (the schema).
    virtual void execute_script(const char* sql) = 0;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] virtual int changes() const = 0;
    [[nodiscard]] virtual bool in_transaction() const = 0;
    // Opens a write transaction (see WriteTransaction).
    virtual void begin_write() = 0;
    // Writers of this process queue on this mutex before begin_write(), when the backend
    // wants them to; null otherwise.
    [[nodiscard]] virtual std::mutex* writer_turn() const = 0;
    // false once the connection is lost; the pool then drops it instead of handing it out again.
    [[nodiscard]] virtual bool usable() const = 0;
};

// One execution of a cached statement; resets it when it goes out of scope so the
// statement can be used again. Owned by the caller for the time of one query.
class Query {
public:
    explicit Query(Statement* statement) : m_statement(statement) {}
    Query(Query&& other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& operator=(Query&&) = delete;
    ~Query();

    // Steps to the next row; false when the statement is done.
    bool next() { return m_statement->next(); }
    void run_to_end();

    [[nodiscard]] std::int64_t integer(int column) const { return m_statement->integer(column); }
    [[nodiscard]] double real(int column) const { return m_statement->real(column); }
    [[nodiscard]] std::string text(int column) const { return std::string(text_view(column)); }
    [[nodiscard]] std::string_view text_view(int column) const { return m_statement->text_view(column); }
    [[nodiscard]] bool is_null(int column) const { return m_statement->is_null(column); }

private:
    Statement* m_statement;
};

// A connection of either backend, with the typed binding the stores use.
class Database {
public:
    enum class Create { IfMissing, No };

    // A SQLite file (Create applies) or a PostgreSQL server (the database must exist).
    static Database open(const std::string& location, Create create);
    // Opens the file in WAL mode with foreign keys on and a busy timeout, so that a second
    // process (the command line while the server runs) can write too. synchronous = FULL:
    // a commit is on disk (the log synced) before it returns, so an answered purchase
    // survives a power loss, not only the death of the process.
    static Database open_sqlite(const std::filesystem::path& path, Create create);
    // Connects with libpq to the URI (its password, if any, is never repeated in an error).
    static Database open_postgresql(const std::string& uri);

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
    std::unique_lock<std::mutex> m_turn;
    bool m_open = true;
};

// Connections to one database, opened on demand up to a limit. acquire() blocks while
// all are in use. The pool must outlive every lease.
class ConnectionPool {
public:
    ConnectionPool(std::string location, std::size_t limit);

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

private:
    void release(std::unique_ptr<Database> database);

    std::string m_location;
    std::size_t m_limit;
    std::size_t m_open = 0;
    std::vector<std::unique_ptr<Database>> m_idle;
    std::mutex m_mutex;
    std::condition_variable m_available;
};

} // namespace brambledock::store
