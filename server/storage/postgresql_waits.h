// libpq's blocking calls wait as long as the database server takes: a frozen server (which
// cannot even handle a cancel request) or a lost network holds them for minutes. These do
// the same work on libpq's asynchronous interface, waiting on the socket until a deadline.
#pragma once

#include "server/storage/database_time_limits.h"

#include <libpq-fe.h>
#include <string>

namespace brambledock::store {

// A new connection to the URI, with TCP keepalives and a TCP user timeout past the
// statement timeout (a partition is noticed in seconds), in UTF-8. The URI's own
// parameters win over these defaults. Throws database_unavailable on failure or when
// `end` passes; the caller owns (PQfinish) the connection returned.
[[nodiscard]] PGconn* connect_postgresql(const std::string& uri, DatabaseClock::time_point end,
                                         std::chrono::milliseconds statement_timeout);

// After a PQsend* call: flushes the command, then collects its results by `end`. Returns the
// first failed result of several, else the last; nullptr with `timed_out` set when `end`
// passed first (the connection is then in an unknown state and must be dropped), nullptr
// without it when the connection failed.
[[nodiscard]] PGresult* await_postgresql_result(PGconn* connection, DatabaseClock::time_point end,
                                                bool& timed_out);

} // namespace brambledock::store
