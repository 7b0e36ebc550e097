// Copies of a SQLite store: taken while the server runs, and put back only while none does.
// A PostgreSQL store is backed up with pg_dump instead (see backup_tool_advice).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace brambledock::store {

struct CopySummary {
    std::int64_t pages = 0;
    std::int64_t bytes = 0;
};

// A consistent copy of `database` in the new file `target` (refused when it exists), made
// with SQLite's online backup in one read transaction, so writers go on meanwhile; written
// beside `target` and renamed into place once complete. Throws StoreError::internal.
CopySummary back_up_sqlite(const std::filesystem::path& database, const std::filesystem::path& target);

// Replaces `database` with the store copy `source` after checking it (integrity and schema);
// refused while any other connection has `database` open (a running server keeps one open
// for its whole life). Throws StoreError::internal.
CopySummary restore_sqlite(const std::filesystem::path& database, const std::filesystem::path& source);

// What to run instead for a PostgreSQL store: the exact pg_dump or pg_restore command line.
std::string backup_tool_advice(const std::string& uri, const std::filesystem::path& file, bool restore);

} // namespace brambledock::store
