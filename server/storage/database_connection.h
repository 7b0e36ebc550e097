// The storage interface every backend implements: a Connection prepares and caches
// Statements, a Query is one execution of one of them. The stores write one SQL text for
// every backend, with `?` for each parameter, so nothing ever builds SQL from outside input.
// Every failure throws StoreError::internal.
#pragma once

#include "server/core/store_error.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace brambledock::store {

// A bound parameter of a statement.
struct Blob {
    std::string_view bytes;
};
struct Null {};

enum class Backend { Sqlite, Postgresql };

// Whether opening a SQLite file may create it (a PostgreSQL database must exist).
enum class CreateFile { IfMissing, No };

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
    // A NULL reads as 0; a value that is no number of that kind throws.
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
    [[nodiscard]] virtual std::timed_mutex* writer_turn() const = 0;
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
    ~Query() {
        if (m_statement) {
            m_statement->reset();
        }
    }

    // Steps to the next row; false when the statement is done.
    bool next() { return m_statement->next(); }
    void run_to_end() {
        while (next()) {
        }
    }

    [[nodiscard]] std::int64_t integer(int column) const { return m_statement->integer(column); }
    [[nodiscard]] double real(int column) const { return m_statement->real(column); }
    [[nodiscard]] std::string text(int column) const { return std::string(text_view(column)); }
    [[nodiscard]] std::string_view text_view(int column) const { return m_statement->text_view(column); }
    [[nodiscard]] bool is_null(int column) const { return m_statement->is_null(column); }

private:
    Statement* m_statement;
};

} // namespace brambledock::store
