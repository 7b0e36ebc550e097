// The owner of an open SQLite database handle and the one way its failures are reported,
// shared by the SQLite backend and the backup commands.
#pragma once

#include "server/core/store_error.h"

#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace brambledock::store {

struct SqliteHandleCloser {
    void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteHandleCloser>;

// Throws the internal error `what`, with SQLite's own message for `handle` when there is one.
[[noreturn]] inline void fail_sqlite(sqlite3* handle, std::string_view what) {
    std::string message(what);
    if (handle) {
        message += ": ";
        message += sqlite3_errmsg(handle);
        // Another writer held the file for longer than the busy wait: worth another try.
        if ((sqlite3_errcode(handle) & 0xff) == SQLITE_BUSY) {
            throw StoreError::unavailable(message, 1);
        }
    }
    throw StoreError::internal(message);
}

// SQLite takes an empty name for a private temporary database, gone with its connection: a
// server, backup or restore on it would report success and keep nothing. Files only.
inline void require_file_name(std::string_view path) {
    if (path.empty()) {
        throw StoreError::internal("cannot open database: no path given");
    }
}

} // namespace brambledock::store
