// Everything `serve` can be told; the defaults are those of a small store on loopback.
#pragma once

#include "assets/origin.h"
#include "server/accounts/accounts_store.h"
#include "server/http/http_server.h"
#include "server/operations/access_log.h"
#include "server/storage/database_time_limits.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brambledock::store {

// Unix seconds; tests replace it to move time forward.
using Clock = std::function<std::int64_t()>;
std::int64_t system_clock_seconds();

inline constexpr std::string_view interface_origin = assets::interface_origin;

// Sign-ins and registrations from one client address (IPv6: one /64), counted in memory.
struct AddressLimits {
    int sign_ins = 30;                 // sign-in attempts ...
    int registrations = 10;            // ... and registrations ...
    std::int64_t window_seconds = 900; // ... within this time; 429 with retry_in beyond
};

// Argon2id computations (64 MiB each) at once, and requests that may wait for one.
struct HashingLimits {
    int concurrency = 2;
    int queue = 8; // waiting for one; beyond: 429 at once
};

// GET /metrics, off unless enabled; then guarded by a bearer token, or served only on an
// address of its own (both may be given).
struct MetricsSettings {
    bool enabled = false;
    std::filesystem::path token_file; // its first line is the token
    std::optional<std::pair<std::string, int>> listen;
};

struct ServerSettings {
    // A SQLite file's path or a PostgreSQL URI (postgresql://...).
    std::filesystem::path database;
    // Where release files are read from (shared storage when instances run on several
    // machines); empty: "<database>.releases" beside a SQLite file. A PostgreSQL database
    // needs it given.
    std::filesystem::path release_folder;
    // Connections the server keeps open to the database; 0: one per thread and two more.
    std::size_t database_connections = 0;
    // Requests that may wait for a free connection; more are answered 503 at once. 0: as
    // many as there are threads.
    std::size_t database_max_waiting = 0;
    // How long one statement, one new connection, a wait for a pooled connection and all the
    // database work of one request may take; past it, 503 with Retry-After.
    DatabaseTimeLimits database_time;
    std::string host = "127.0.0.1";
    int port = 8787; // 0: any free port
    std::optional<TlsFiles> tls;
    // Origins admitted to credentialed cross-origin calls and to state-changing requests.
    std::vector<std::string> allowed_origins{std::string(interface_origin)};
    // Behind nginx: downloads whose address checks out are answered with X-Accel-Redirect to
    // "<prefix>/<stored file>", an internal location over the release folder, and nginx sends
    // the bytes; empty: the store sends them itself.
    std::string accel_redirect_prefix;
    // Base of the release urls in the manifest; empty: the listen address.
    std::string public_url;
    std::int64_t session_lifetime_seconds = std::int64_t{30} * 24 * 3600;
    SignInThrottle throttle;
    std::size_t max_body_bytes = std::size_t{1024} * 1024; // 413 beyond; copied into http.max_body_bytes
    HttpLimits http;                                       // deadlines, head size, connection caps
    AddressLimits per_address;
    HashingLimits hashing;
    // Threads that answer requests (database work, password hashing), apart from those that
    // read and write the connections; 0: one per core the process may run on (at least 2).
    // Requests waiting for a password hash hold theirs, so hashing.queue is cut to leave at
    // least one thread free of them.
    int threads = 0;
    // Requests that may wait for one of those threads; more are answered 503 at once. 0: four
    // per thread.
    int max_waiting_requests = 0;
    bool access_log = true;
    LogFormat log_format = LogFormat::Plain;
    MetricsSettings metrics;
    Clock clock = system_clock_seconds;
};

} // namespace brambledock::store
