#include "server/database.h"

#include <sqlite3.h>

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
    static std::unordered_map<std::string, std::weak_ptr<std::mutex>> registry;
    std::error_code error;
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

} // namespace

Query::~Query() {
    if (!m_statement) {
        return;
    }
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool Query::next() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(sqlite3_db_handle(m_statement), "database step failed");
}

void Query::run_to_end() {
    while (next()) {
    }
}

std::int64_t Query::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double Query::real(int column) const {
    return sqlite3_column_double(m_statement, column);
}

std::string_view Query::text_view(int column) const {
    const auto* bytes = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    if (!bytes) {
        return {};
    }
    return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

std::string Query::text(int column) const {
    return std::string(text_view(column));
}

bool Query::is_null(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void Database::Closer::operator()(sqlite3* handle) const {
    sqlite3_close_v2(handle);
}

void Database::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

Database::Database(sqlite3* handle) : m_handle(handle) {
}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

Database::~Database() {
    // Statements first: a connection with live statements does not close.
    m_statements.clear();
}

Database Database::open(const std::filesystem::path& path, Create create) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create == Create::IfMissing) {
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Database database(raw);
    if (rc != SQLITE_OK) {
        fail(raw, "cannot open database " + path.string());
    }
    database.m_writer = writer_for(path);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 10000);
    database.execute_script("PRAGMA journal_mode = WAL;"
                            "PRAGMA synchronous = FULL;"
                            "PRAGMA foreign_keys = ON;");
    return database;
}

void Database::execute_script(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_handle.get(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError::internal("database script failed: " + message);
    }
}

sqlite3_stmt* Database::prepare(std::string_view sql) {
    const std::string key(sql);
    if (auto found = m_statements.find(key); found != m_statements.end()) {
        return found->second.get();
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_handle.get(), key.c_str(), static_cast<int>(key.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        fail(m_handle.get(), "cannot prepare statement");
    }
    m_statements.emplace(key, statement);
    return statement;
}

void Database::bind(sqlite3_stmt* statement, int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement, index, value) != SQLITE_OK) {
        fail(m_handle.get(), "bind failed");
    }
}

void Database::bind(sqlite3_stmt* statement, int index, double value) {
    if (sqlite3_bind_double(statement, index, value) != SQLITE_OK) {
        fail(m_handle.get(), "bind failed");
    }
}

void Database::bind(sqlite3_stmt* statement, int index, std::string_view value) {
    if (sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK) {
        fail(m_handle.get(), "bind failed");
    }
}

void Database::bind(sqlite3_stmt* statement, int index, Blob value) {
    if (sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail(m_handle.get(), "bind failed");
    }
}

void Database::bind(sqlite3_stmt* statement, int index, Null) {
    if (sqlite3_bind_null(statement, index) != SQLITE_OK) {
        fail(m_handle.get(), "bind failed");
    }
}

std::int64_t Database::last_insert_id() const {
    return sqlite3_last_insert_rowid(m_handle.get());
}

int Database::changes() const {
    return sqlite3_changes(m_handle.get());
}

bool Database::in_transaction() const {
    return sqlite3_get_autocommit(m_handle.get()) == 0;
}

WriteTransaction::WriteTransaction(Database& database)
    : m_database(database), m_nested(database.in_transaction()) {
    if (!m_nested && m_database.m_writer) {
        m_turn = std::unique_lock(*m_database.m_writer);
    }
    m_database.execute(m_nested ? "SAVEPOINT nested_write" : "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
    if (!m_open) {
        return;
    }
    try {
        if (m_nested) {
            m_database.execute("ROLLBACK TO nested_write");
            m_database.execute("RELEASE nested_write");
        } else if (m_database.in_transaction()) {
            m_database.execute("ROLLBACK");
        }
    } catch (const StoreError&) {
        // Nothing more to undo: SQLite has rolled the transaction back itself.
    }
}

void WriteTransaction::commit() {
    m_database.execute(m_nested ? "RELEASE nested_write" : "COMMIT");
    m_open = false;
    if (m_turn.owns_lock()) {
        m_turn.unlock();
    }
}

ConnectionPool::ConnectionPool(std::filesystem::path path, std::size_t limit)
    : m_path(std::move(path)), m_limit(limit == 0 ? 1 : limit) {
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [&] { return !m_idle.empty() || m_open < m_limit; });
    if (!m_idle.empty()) {
        auto database = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(database));
    }
    ++m_open;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Database>(Database::open(m_path, Database::Create::No)));
    } catch (...) {
        lock.lock();
        --m_open;
        m_available.notify_one();
        throw;
    }
}

void ConnectionPool::release(std::unique_ptr<Database> database) {
    {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(database));
    }
    m_available.notify_one();
}

ConnectionPool::Lease::~Lease() {
    if (m_database) {
        m_pool->release(std::move(m_database));
    }
}

} // namespace brambledock::store
