/*
 * Runs the stores' SQL on SQLite and, for either backend, brackets writes and shares out
 * connections. A query takes its statement from the connection's cache, binds, steps, and resets
 * it when the Query dies, so the same text can run again. A write on SQLite first takes the file's
 * process-wide mutex, then the database's write lock, and gives both back at commit or rollback.
 * The pool lends whole connections and keeps a returned one if it is still usable and outside a
 * transaction.
 */
#include "server/database.h"

#include <sqlite3.h>
#include <unordered_map>

namespace brambledock::store {

namespace {

[[noreturn]] void fail(sqlite3* handle, std::string_view what) {
    std::string message(what);
    if (handle) {
        message += ": ";
        message += sqlite3_errmsg(handle);
    }
    throw StoreError::internal(message);
}

// One writer mutex per database file, for every connection of this process to it.
std::shared_ptr<std::mutex> writer_for(const std::filesystem::path& path) {
    static std::mutex registry_mutex;
    // Weak pointers let a mutex go with the last connection that holds it; a later open finds the
    // expired entry and puts a new mutex in its place.
    static std::unordered_map<std::string, std::weak_ptr<std::mutex>> registry;
    std::error_code error;
    // Resolving links and relative parts gives two spellings of one file the same key, hence the
    // same mutex.
    auto key = std::filesystem::weakly_canonical(path, error).string();
    if (error) {
        key = path.string();
    }
    const std::lock_guard lock(registry_mutex);
    auto writer = registry[key].lock();
    if (!writer) {
        writer = std::make_shared<std::mutex>();
        registry[key] = writer;
    }
    return writer;
}

class SqliteStatement final : public Statement {
public:
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~SqliteStatement() override { sqlite3_finalize(m_statement); }

    void bind_integer(int index, std::int64_t value) override {
        check(sqlite3_bind_int64(m_statement, index, value));
    }
    void bind_real(int index, double value) override {
        check(sqlite3_bind_double(m_statement, index, value));
    }
    void bind_text(int index, std::string_view value) override {
        check(sqlite3_bind_text64(m_statement, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
    }
    void bind_blob(int index, std::string_view bytes) override {
        check(sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    }
    void bind_null(int index) override { check(sqlite3_bind_null(m_statement, index)); }

    bool next() override {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        fail(sqlite3_db_handle(m_statement), "database step failed");
    }
    [[nodiscard]] std::int64_t integer(int column) const override {
        return sqlite3_column_int64(m_statement, column);
    }
    [[nodiscard]] double real(int column) const override {
        return sqlite3_column_double(m_statement, column);
    }
    [[nodiscard]] std::string_view text_view(int column) const override {
        // The pointer is fetched before the size because fetching may convert the value. SQL NULL
        // and an empty value both come back as an empty view; is_null tells them apart.
        const auto* bytes = sqlite3_column_blob(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        if (!bytes) {
            return {};
        }
        return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
    }
    [[nodiscard]] bool is_null(int column) const override {
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    }
    void reset() override {
        // sqlite3_reset repeats the code of a failed step, which next() has already thrown, so it
        // is ignored; Query's destructor relies on this not throwing. Bindings survive a reset and
        // are cleared separately.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) {
            fail(sqlite3_db_handle(m_statement), "bind failed");
        }
    }

    sqlite3_stmt* m_statement;
};

class SqliteConnection final : public Connection {
public:
    SqliteConnection(sqlite3* handle, std::shared_ptr<std::mutex> writer)
        : m_handle(handle), m_writer(std::move(writer)) {}
    ~SqliteConnection() override {
        // Statements first: a connection with live statements does not close.
        m_statements.clear();
        sqlite3_close_v2(m_handle);
    }

    [[nodiscard]] Backend backend() const override { return Backend::Sqlite; }

    // The SQL text is the cache key, so two live queries with the same text on one connection
    // would share a single execution. The reference stays valid as the map grows, because the
    // statements are held by pointer.
    Statement& prepare(std::string_view sql) override {
        const std::string key(sql);
        if (auto found = m_statements.find(key); found != m_statements.end()) {
            return *found->second;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_handle, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                               &statement, nullptr) != SQLITE_OK) {
            fail(m_handle, "cannot prepare statement");
        }
        auto& stored = m_statements[key];
        stored = std::make_unique<SqliteStatement>(statement);
        return *stored;
    }

    void execute_script(const char* sql) override {
        char* error = nullptr;
        if (sqlite3_exec(m_handle, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StoreError::internal("database script failed: " + message);
        }
    }

    [[nodiscard]] int changes() const override { return sqlite3_changes(m_handle); }
    // Autocommit is off from BEGIN until COMMIT or ROLLBACK, and SQLite turns it on again when an
    // error makes it roll back by itself.
    [[nodiscard]] bool in_transaction() const override { return sqlite3_get_autocommit(m_handle) == 0; }
    void begin_write() override { Query(&prepare("BEGIN IMMEDIATE")).run_to_end(); }
    [[nodiscard]] std::mutex* writer_turn() const override { return m_writer.get(); }
    [[nodiscard]] bool usable() const override { return true; }

private:
    sqlite3* m_handle;
    std::shared_ptr<std::mutex> m_writer;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> m_statements;
};

} // namespace

bool is_postgresql_uri(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

Backend backend_of(std::string_view location) {
    return is_postgresql_uri(location) ? Backend::Postgresql : Backend::Sqlite;
}

// A moved-from Query holds null and leaves the statement to its new owner.
Query::~Query() {
    if (m_statement) {
        m_statement->reset();
    }
}

void Query::run_to_end() {
    while (next()) {
    }
}

Database Database::open(const std::string& location, Create create) {
    if (is_postgresql_uri(location)) {
        return open_postgresql(location);
    }
    return open_sqlite(location, create);
}

Database Database::open_sqlite(const std::filesystem::path& path, Create create) {
    // NOMUTEX drops SQLite's own locking of the connection, so two threads must not use it at
    // once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create == Create::IfMissing) {
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "cannot open database " + path.string();
        if (raw) {
            message += ": ";
            message += sqlite3_errmsg(raw);
            sqlite3_close_v2(raw);
        }
        throw StoreError::internal(message);
    }
    Database database(std::make_unique<SqliteConnection>(raw, writer_for(path)));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 10000);
    database.execute_script("PRAGMA journal_mode = WAL;"
                            "PRAGMA synchronous = FULL;"
                            "PRAGMA foreign_keys = ON;");
    return database;
}

WriteTransaction::WriteTransaction(Database& database)
    : m_database(database), m_nested(database.in_transaction()) {
    // Under an outer WriteTransaction the mutex may already be held by this thread, and locking it
    // again would deadlock. Inner levels reuse one savepoint name, which works because SQL picks
    // the most recent savepoint of that name.
    if (m_nested) {
        m_database.execute("SAVEPOINT nested_write");
        return;
    }
    if (auto* turn = m_database.connection().writer_turn()) {
        // If begin_write throws, the destructor does not run, but m_turn is already built and
        // unlocks the mutex.
        m_turn = std::unique_lock(*turn);
    }
    m_database.connection().begin_write();
}

// m_turn is destroyed after this body, so the next writer gets its turn once the rollback has run.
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
    m_database.execute(m_nested ? "RELEASE nested_write" : "COMMIT");
    // Cleared after the statement succeeded: if COMMIT throws, m_open is still true and the
    // destructor attempts the rollback.
    m_open = false;
    if (m_turn.owns_lock()) {
        m_turn.unlock();
    }
}

// A limit of 0 becomes 1, as acquire() would otherwise wait forever.
ConnectionPool::ConnectionPool(std::string location, std::size_t limit)
    : m_location(std::move(location)), m_limit(limit == 0 ? 1 : limit) {
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(m_mutex);
    // m_open counts leased and idle connections together. With a limit of 2 and both leased,
    // m_open is 2 and m_idle is empty, so the caller waits until release() returns one or frees a
    // slot.
    m_available.wait(lock, [&] { return !m_idle.empty() || m_open < m_limit; });
    if (!m_idle.empty()) {
        auto database = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(database));
    }
    // The slot is reserved before unlocking, so callers that arrive during the open cannot exceed
    // the limit.
    ++m_open;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Database>(Database::open(m_location, Database::Create::No)));
    } catch (...) {
        // Gives the reserved slot back and wakes one waiter, which may now try to open a
        // connection itself.
        lock.lock();
        --m_open;
        m_available.notify_one();
        throw;
    }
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
            --m_open;
            dropped = std::move(database);
        }
    }
    m_available.notify_one();
}

ConnectionPool::Lease::~Lease() {
    if (m_database) {
        m_pool->release(std::move(m_database));
    }
}

} // namespace brambledock::store
