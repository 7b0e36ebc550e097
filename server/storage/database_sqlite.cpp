#include "server/storage/database_sqlite.h"

#include "server/storage/database_time_limits.h"
#include "server/storage/sqlite_handle.h"

#include <sqlite3.h>
#include <string>
#include <unordered_map>

namespace brambledock::store {

namespace {

using Handle = SqliteHandle;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void fail(sqlite3* handle, std::string_view what) {
    fail_sqlite(handle, what);
}

// One writer mutex per database file, for every connection of this process to it.
std::shared_ptr<std::timed_mutex> writer_for(const std::filesystem::path& path) {
    static std::mutex registry_mutex;
    // The weak pointers let a mutex die with the last connection that holds it. Its expired entry
    // stays and is refilled when the file is opened again.
    static std::unordered_map<std::string, std::weak_ptr<std::timed_mutex>> registry;
    std::error_code error;
    // Different spellings of one path, such as data/../store.db and store.db, must reach the same
    // mutex. If the path cannot be resolved, the spelling as given becomes the key.
    auto key = std::filesystem::weakly_canonical(path, error).string();
    if (error) {
        key = path.string();
    }
    // Lookup and insertion share one lock, or two threads opening the same file at once could each
    // create a mutex.
    const std::lock_guard lock(registry_mutex);
    auto writer = registry[key].lock();
    if (!writer) {
        writer = std::make_shared<std::timed_mutex>();
        registry[key] = writer;
    }
    return writer;
}

class SqliteStatement final : public Statement {
public:
    explicit SqliteStatement(StatementHandle statement) : m_statement(std::move(statement)) {}

    // Parameter indexes go to SQLite unchanged and count from 1, while the column indexes of the
    // readers below count from 0.
    void bind_integer(int index, std::int64_t value) override {
        check(sqlite3_bind_int64(raw(), index, value));
    }
    void bind_real(int index, double value) override { check(sqlite3_bind_double(raw(), index, value)); }
    void bind_text(int index, std::string_view value) override {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need not live until
        // the statement runs.
        check(sqlite3_bind_text64(raw(), index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bind_blob(int index, std::string_view bytes) override {
        check(sqlite3_bind_blob64(raw(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    }
    void bind_null(int index) override { check(sqlite3_bind_null(raw(), index)); }

    bool next() override {
        const int rc = sqlite3_step(raw());
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        fail(sqlite3_db_handle(raw()), "database step failed");
    }
    [[nodiscard]] std::int64_t integer(int column) const override {
        return sqlite3_column_int64(raw(), column);
    }
    [[nodiscard]] double real(int column) const override { return sqlite3_column_double(raw(), column); }
    // The view points into SQLite's own memory and is valid only until the statement is stepped,
    // reset or finalized. SQL NULL and an empty value both give an empty view; is_null() tells
    // them apart.
    [[nodiscard]] std::string_view text_view(int column) const override {
        const auto* bytes = sqlite3_column_blob(raw(), column);
        const int size = sqlite3_column_bytes(raw(), column);
        if (!bytes) {
            return {};
        }
        return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
    }
    [[nodiscard]] bool is_null(int column) const override {
        return sqlite3_column_type(raw(), column) == SQLITE_NULL;
    }
    void reset() override {
        // The return code only repeats a failure of the last step, which next() has already
        // thrown. Resetting also ends the statement's read, which could otherwise keep an old
        // snapshot open.
        sqlite3_reset(raw());
        // sqlite3_reset keeps the bound values, so without this a cached statement would carry
        // them into its next use.
        sqlite3_clear_bindings(raw());
    }

private:
    [[nodiscard]] sqlite3_stmt* raw() const { return m_statement.get(); }
    void check(int rc) const {
        if (rc != SQLITE_OK) {
            fail(sqlite3_db_handle(raw()), "bind failed");
        }
    }

    StatementHandle m_statement;
};

class SqliteConnection final : public Connection {
public:
    SqliteConnection(Handle handle, std::shared_ptr<std::timed_mutex> writer)
        : m_handle(std::move(handle)), m_writer(std::move(writer)) {}
    ~SqliteConnection() override {
        // Statements first: a connection with live statements does not close.
        m_statements.clear();
    }

    [[nodiscard]] Backend backend() const override { return Backend::Sqlite; }

    // The same SQL text yields the same Statement object, so two uses of one text on a connection
    // must not overlap. A cached statement comes back as it was left, without a reset. The
    // reference stays valid for the connection's life, because the map holds pointers and
    // rehashing does not move the statements.
    Statement& prepare(std::string_view sql) override {
        const std::string key(sql);
        if (auto found = m_statements.find(key); found != m_statements.end()) {
            return *found->second;
        }
        sqlite3_stmt* prepared = nullptr;
        const int rc = sqlite3_prepare_v3(m_handle.get(), key.c_str(), static_cast<int>(key.size()),
                                          SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        // Ownership is taken before the result is checked; after a failed prepare the pointer is
        // null and nothing is finalized.
        StatementHandle statement(prepared);
        if (rc != SQLITE_OK) {
            fail(m_handle.get(), "cannot prepare statement");
        }
        auto& stored = m_statements[key];
        stored = std::make_unique<SqliteStatement>(std::move(statement));
        return *stored;
    }

    // Runs several statements separated by semicolons, uncached, and stops at the first failure.
    // Those already run are undone only if the caller holds a transaction, as apply_schema does.
    void execute_script(const char* sql) override {
        char* error = nullptr;
        if (sqlite3_exec(m_handle.get(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The text is SQLite's allocation, so it is copied before being freed.
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StoreError::internal("database script failed: " + message);
        }
    }

    [[nodiscard]] int changes() const override { return sqlite3_changes(m_handle.get()); }
    [[nodiscard]] bool in_transaction() const override { return sqlite3_get_autocommit(m_handle.get()) == 0; }
    // IMMEDIATE takes the write lock at the start, where the busy timeout applies. A plain BEGIN
    // would take it at the first write, which can fail at once if another connection has written
    // since this one's first read.
    void begin_write() override { Query(&prepare("BEGIN IMMEDIATE")).run_to_end(); }
    [[nodiscard]] std::timed_mutex* writer_turn() const override { return m_writer.get(); }
    [[nodiscard]] bool usable() const override { return true; }

private:
    Handle m_handle;
    // Shared ownership keeps the mutex alive, as the registry holds only a weak pointer.
    std::shared_ptr<std::timed_mutex> m_writer;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> m_statements;
};

} // namespace

std::unique_ptr<Connection> open_sqlite_connection(const std::filesystem::path& path, CreateFile create) {
    require_file_name(path.native());
    // NOMUTEX turns off SQLite's own locking of the connection, so only one thread at a time may
    // use it. Without the CREATE flag a missing file is an error.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create == CreateFile::IfMissing) {
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Handle handle(raw); // closed on every way out, even when opening failed
    if (rc != SQLITE_OK) {
        std::string message = "cannot open database " + path.string();
        if (raw) {
            message += ": ";
            message += sqlite3_errmsg(raw);
        }
        throw StoreError::internal(message);
    }
    // Errors now carry their detail: a duplicate key reports SQLITE_CONSTRAINT_UNIQUE (2067), not
    // just SQLITE_CONSTRAINT (19).
    sqlite3_extended_result_codes(raw, 1);
    // Another process's write (the command line, a second server) is waited for as long as
    // a statement may take.
    sqlite3_busy_timeout(raw, static_cast<int>(database_time_limits().statement.count()));
    auto connection = std::make_unique<SqliteConnection>(std::move(handle), writer_for(path));
    // WAL mode is recorded in the file, but synchronous and foreign_keys belong to the connection
    // and must be set on every open.
    connection->execute_script("PRAGMA journal_mode = WAL;"
                               "PRAGMA synchronous = FULL;"
                               "PRAGMA foreign_keys = ON;");
    return connection;
}

} // namespace brambledock::store
