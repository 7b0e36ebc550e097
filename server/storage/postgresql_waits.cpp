/*
 * Drives libpq's asynchronous interface with poll(), so that connecting and collecting results
 * both stop at a given time. connect_postgresql leaves the connection nonblocking, which
 * await_postgresql_result relies on when it flushes a command. Both wait through wait_for_socket,
 * which tells a timeout from a failure.
 */
#include "server/storage/postgresql_waits.h"

#include <poll.h>
#include <vector>

namespace brambledock::store {

namespace {

enum class Ready { Yes, TimedOut, Failed };

// Waits until the socket can be read (or written, with `write`), or `end` passes.
Ready wait_for_socket(PGconn* connection, bool write, DatabaseClock::time_point end) {
    // Asked anew for each wait, since libpq may change sockets while connecting, for instance when
    // it tries the next address.
    const int socket = PQsocket(connection);
    if (socket < 0) {
        return Ready::Failed;
    }
    // A wait to write also watches for input: the server may be blocked sending to us and take no
    // more until we read.
    pollfd watched{
        .fd = socket, .events = static_cast<short>(write ? POLLIN | POLLOUT : POLLIN), .revents = 0};
    while (true) {
        // Recomputed each turn, so interrupted polls do not extend the wait. Rounding up turns 0.4
        // ms into 1 ms instead of a zero that would end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - DatabaseClock::now());
        if (left.count() <= 0) {
            return Ready::TimedOut;
        }
        const int rc = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (rc > 0) {
            return Ready::Yes; // errors and hang-ups too: libpq's next call reports them
        }
        if (rc < 0 && errno != EINTR) {
            return Ready::Failed;
        }
    }
}

std::string trimmed_error(PGconn* connection) {
    std::string text = connection ? PQerrorMessage(connection) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

PGconn* connect_postgresql(const std::string& uri, DatabaseClock::time_point end,
                           std::chrono::milliseconds statement_timeout) {
    // One second past the statement timeout, but at least two: 3000 gives 4000, 500 gives 2000.
    const auto user_timeout = std::to_string(std::max<std::int64_t>(statement_timeout.count() + 1000, 2000));
    // Ours first: the URI, expanded in place of dbname, overrides any of them.
    const std::vector<const char*> keywords{"keepalives",
                                            "keepalives_idle",
                                            "keepalives_interval",
                                            "keepalives_count",
                                            "tcp_user_timeout",
                                            "client_encoding",
                                            "dbname",
                                            nullptr};
    const std::vector<const char*> values{"1",    "5",         "2",    "2", user_timeout.c_str(),
                                          "UTF8", uri.c_str(), nullptr};
    PGconn* connection = PQconnectStartParams(keywords.data(), values.data(), 1);
    // Always throws; the return type only lets callers write "return fail(...)". The reason must
    // be a copy, because PQfinish frees libpq's message.
    const auto fail = [&](const std::string& why) -> PGconn* {
        PQfinish(connection);
        // libpq's message names the host and the reason, never the password.
        throw database_unavailable("cannot connect to the PostgreSQL database: " + why);
    };
    if (!connection || PQstatus(connection) == CONNECTION_BAD) {
        return fail(trimmed_error(connection));
    }
    // libpq requires the first wait to be for writing, before PQconnectPoll is first called.
    auto status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) {
            return fail(trimmed_error(connection));
        }
        const auto ready = wait_for_socket(connection, status == PGRES_POLLING_WRITING, end);
        if (ready == Ready::TimedOut) {
            return fail("no answer in time");
        }
        if (ready == Ready::Failed) {
            return fail(trimmed_error(connection));
        }
        status = PQconnectPoll(connection);
    }
    if (PQsetnonblocking(connection, 1) != 0) {
        return fail(trimmed_error(connection));
    }
    return connection;
}

PGresult* await_postgresql_result(PGconn* connection, DatabaseClock::time_point end, bool& timed_out) {
    timed_out = false;
    while (true) {
        // PQflush returns 0 when everything is sent, 1 when data remains and -1 on failure.
        const int flushed = PQflush(connection);
        if (flushed == 0) {
            break;
        }
        if (flushed < 0) {
            return nullptr;
        }
        const auto ready = wait_for_socket(connection, true, end);
        if (ready != Ready::Yes) {
            timed_out = ready == Ready::TimedOut;
            return nullptr;
        }
        if (PQconsumeInput(connection) == 0) {
            return nullptr;
        }
    }
    PGresult* kept = nullptr;
    const auto failed = [](PGresult* result) {
        const auto status = PQresultStatus(result);
        return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
    };
    while (true) {
        // PQgetResult would block while libpq is busy, so input is read under the deadline until a
        // result is complete.
        while (PQisBusy(connection) != 0) {
            const auto ready = wait_for_socket(connection, false, end);
            if (ready != Ready::Yes || PQconsumeInput(connection) == 0) {
                timed_out = ready == Ready::TimedOut;
                PQclear(kept);
                return nullptr;
            }
        }
        PGresult* result = PQgetResult(connection);
        // Null marks the end of the command. Reading goes on to this point even after an error, or
        // the connection could not take another command.
        if (!result) {
            return kept;
        }
        // For success, error, success, the error replaces the first result and the third is
        // discarded. The caller must PQclear the one returned.
        if (kept && failed(kept)) {
            PQclear(result);
        } else {
            PQclear(kept);
            kept = result;
        }
    }
}

} // namespace brambledock::store
