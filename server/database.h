// SQLite access: one connection with cached prepared statements, scoped queries and
// transactions, and a small pool so that each request thread works on its own connection.
// Every failure throws StoreError::internal; nothing here builds SQL from outside input.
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
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brambledock::store {

// A bound parameter of a statement.
struct Blob {
    std::string_view bytes;
};
struct Null {};

// One execution of a cached statement; resets it when it goes out of scope so the
// statement can be used again. Owned by the caller for the time of one query.
class Query {
public:
    explicit Query(sqlite3_stmt* statement) : m_statement(statement) {}
    Query(Query&& other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& operator=(Query&&) = delete;
    ~Query();

    // Steps to the next row; false when the statement is done.
    bool next();
    void run_to_end();

    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] double real(int column) const;
    [[nodiscard]] std::string text(int column) const;
    [[nodiscard]] std::string_view text_view(int column) const;
    [[nodiscard]] bool is_null(int column) const;

private:
    sqlite3_stmt* m_statement;
};

// One connection. Not thread-safe: one thread at a time (the pool hands it out).
class Database {
public:
    enum class Create { IfMissing, No };

    // Opens the file in WAL mode with foreign keys on and a busy timeout, so that a second
    // process (the command line while the server runs) can write too. synchronous = FULL:
    // a commit is on disk (the log synced) before it returns, so an answered purchase
    // survives a power loss, not only the death of the process.
    static Database open(const std::filesystem::path& path, Create create);

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // Runs statements without parameters (pragmas, the schema).
    void execute_script(const char* sql);

    template <class... Args> Query query(std::string_view sql, const Args&... args) {
        sqlite3_stmt* statement = prepare(sql);
        Query query(statement);
        int index = 1;
        (bind(statement, index++, args), ...);
        return query;
    }

    template <class... Args> void execute(std::string_view sql, const Args&... args) {
        query(sql, args...).run_to_end();
    }

    [[nodiscard]] std::int64_t last_insert_id() const;
    [[nodiscard]] int changes() const;
    [[nodiscard]] bool in_transaction() const;

private:
    explicit Database(sqlite3* handle);
    sqlite3_stmt* prepare(std::string_view sql);

    void bind(sqlite3_stmt* statement, int index, std::int64_t value);
    void bind(sqlite3_stmt* statement, int index, int value) { bind(statement, index, std::int64_t{value}); }
    void bind(sqlite3_stmt* statement, int index, double value);
    void bind(sqlite3_stmt* statement, int index, std::string_view value);
    void bind(sqlite3_stmt* statement, int index, const std::string& value) {
        bind(statement, index, std::string_view(value));
    }
    void bind(sqlite3_stmt* statement, int index, const char* value) {
        bind(statement, index, std::string_view(value));
    }
    void bind(sqlite3_stmt* statement, int index, Blob value);
    void bind(sqlite3_stmt* statement, int index, Null);

    struct Closer {
        void operator()(sqlite3* handle) const;
    };
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unique_ptr<sqlite3, Closer> m_handle;
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, Finalizer>> m_statements;
    // Shared by every connection of this process to the same file (see WriteTransaction).
    std::shared_ptr<std::mutex> m_writer;

    friend class WriteTransaction;
};

// A write transaction taken at once (BEGIN IMMEDIATE), so two writers queue on the busy
// timeout instead of failing when a read would have to become a write. Writers of this
// process queue on a mutex first, so they take turns at once instead of polling SQLite's
// busy handler (which sleeps up to 100 ms between tries); another process (the command
// line) still waits on the busy timeout. Rolled back unless committed. Inside another
// transaction it is a savepoint of that one.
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

// Connections to one database file, opened on demand up to a limit. acquire() blocks while
// all are in use. The pool must outlive every lease.
class ConnectionPool {
public:
    ConnectionPool(std::filesystem::path path, std::size_t limit);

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

    std::filesystem::path m_path;
    std::size_t m_limit;
    std::size_t m_open = 0;
    std::vector<std::unique_ptr<Database>> m_idle;
    std::mutex m_mutex;
    std::condition_variable m_available;
};

} // namespace brambledock::store
