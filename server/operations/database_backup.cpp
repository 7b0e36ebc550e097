/*
 * Copies a SQLite store out to a file and back in, and words the advice for PostgreSQL. Both
 * directions go through copy_pages, which runs SQLite's backup API in a single step.
 * back_up_sqlite reads a database that may be in use, fills a .partial file and renames it last.
 * restore_sqlite checks the source first, then claims the database for itself, overwrites it and
 * returns it to WAL mode. Connections are opened without SQLite's own mutex, so each must be used
 * by one thread at a time.
 */
#include "server/operations/database_backup.h"

#include "server/core/store_error.h"
#include "server/storage/database_schema.h"
#include "server/storage/sqlite_handle.h"

#include <memory>
#include <sqlite3.h>
#include <system_error>

namespace brambledock::store {

namespace {

using Handle = SqliteHandle;

// No busy timeout unless asked: a restore must find the file free at once, not wait for it.
Handle open_file(const std::filesystem::path& path, int flags, int busy_milliseconds) {
    require_file_name(path.native());
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand back a handle even when opening fails, so it gets its owner before rc is
    // looked at.
    Handle handle(raw);
    if (rc != SQLITE_OK) {
        fail_sqlite(raw, "cannot open " + path.string());
    }
    sqlite3_busy_timeout(raw, busy_milliseconds);
    return handle;
}

// The first column of the first row of a statement without parameters.
std::string single_text(sqlite3* handle, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr) != SQLITE_OK) {
        fail_sqlite(handle, std::string("cannot run ") + sql);
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail_sqlite(handle, std::string("cannot run ") + sql);
    }
    const auto* text = rc == SQLITE_ROW ? sqlite3_column_text(raw, 0) : nullptr;
    // No row and a null column both give an empty string. The text belongs to the statement, and
    // the returned string copies it before the statement is finalized.
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Every page of `from` into `to`, in one step: one read transaction on `from`.
CopySummary copy_pages(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        fail_sqlite(to, "cannot start the copy");
    }
    const int rc = sqlite3_backup_step(backup, -1);
    // The count must be read before finish frees the backup object; rc is judged only after that,
    // so a failed copy frees it too.
    const std::int64_t pages = sqlite3_backup_pagecount(backup);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        fail_sqlite(to, "the copy failed");
    }
    // For example, 300 pages of 4096 bytes give 1228800 bytes.
    return {pages, pages * std::stoll(single_text(from, "PRAGMA page_size"))};
}

void check_store_copy(sqlite3* handle, const std::filesystem::path& path) {
    if (const auto integrity = single_text(handle, "PRAGMA integrity_check"); integrity != "ok") {
        throw StoreError::internal(path.string() + " is damaged: " + integrity);
    }
    const auto version = std::stoll(single_text(handle, "PRAGMA user_version"));
    // A new SQLite file has user_version 0 and so is refused, as is a schema newer than this
    // program's; an older one, from 1 up, is accepted.
    if (version < 1 || version > schema_version) {
        throw StoreError::internal(path.string() + " is no store database of this version (schema " +
                                   std::to_string(version) + ")");
    }
}

} // namespace

CopySummary back_up_sqlite(const std::filesystem::path& database, const std::filesystem::path& target) {
    std::error_code error;
    if (std::filesystem::exists(target, error)) {
        throw StoreError::internal(target.string() + " exists already: name a new file");
    }
    // Waits up to 10 seconds for a lock, since a running server may hold one.
    const auto from = open_file(database, SQLITE_OPEN_READONLY, 10'000);
    auto partial = target;
    partial += ".partial";
    std::filesystem::remove(partial, error);
    CopySummary summary;
    {
        // The enclosing scope ends this connection before the file is renamed below.
        const auto to = open_file(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
        summary = copy_pages(from.get(), to.get());
        // One file, whatever the source's journal: a copy to keep or move elsewhere.
        if (sqlite3_exec(to.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail_sqlite(to.get(), "cannot finish " + partial.string());
        }
    }
    std::filesystem::rename(partial, target, error);
    if (error) {
        throw StoreError::internal("cannot name the copy " + target.string() + ": " + error.message());
    }
    return summary;
}

CopySummary restore_sqlite(const std::filesystem::path& database, const std::filesystem::path& source) {
    const auto from = open_file(source, SQLITE_OPEN_READONLY, 0);
    // Done before the database is opened, so a damaged or foreign source leaves it untouched.
    check_store_copy(from.get(), source);
    const auto to = open_file(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
    // Leaving WAL needs the only connection to the file; exclusive locking then keeps every
    // other one out until the copy is in place.
    const auto in_use = [&] {
        return StoreError::internal(database.string() +
                                    " is in use (a server or another command has it open): stop the "
                                    "server first");
    };
    if (sqlite3_exec(to.get(), "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail_sqlite(to.get(), "cannot lock " + database.string());
    }
    try {
        if (single_text(to.get(), "PRAGMA journal_mode = DELETE") != "delete") {
            throw in_use();
        }
    } catch (const StoreError&) {
        throw in_use();
    }
    // Exclusive locking mode takes its locks only on first use and keeps them past COMMIT, so this
    // empty transaction claims the file for the copy.
    if (sqlite3_exec(to.get(), "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw in_use();
    }
    const auto summary = copy_pages(from.get(), to.get());
    // Undoes the switch to DELETE above; the answer is again the mode in force, so anything but
    // wal is a failure.
    if (single_text(to.get(), "PRAGMA journal_mode = WAL") != "wal") {
        fail_sqlite(to.get(), "cannot return " + database.string() + " to WAL mode");
    }
    return summary;
}

std::string backup_tool_advice(const std::string& uri, const std::filesystem::path& file, bool restore) {
    // The URI as the operator gave it, quoted for the shell.
    std::string quoted = "'";
    for (const char c : uri) {
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and reopens them: a'b becomes 'a'\''b'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    if (restore) {
        return "a PostgreSQL store is restored with pg_restore, with every server stopped:\n"
               "  pg_restore --clean --if-exists --no-owner --dbname " +
               quoted + " " + file.string() + "\n";
    }
    return "a PostgreSQL store is backed up with pg_dump, which takes a consistent copy while servers run:\n"
           "  pg_dump --format=custom --file " +
           file.string() + " --dbname " + quoted + "\n";
}

} // namespace brambledock::store
