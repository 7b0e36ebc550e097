// The HTTP(S) layer: Boost.Beast on Boost.Asio, asynchronous, so that a connection holds a
// thread only while its request is being answered. It bounds what any client can hold: a
// deadline per stage of a request, the size of its head and body, and the number of open
// connections per client address and in all. It knows nothing of the store: it hands each
// complete request to `handle` and each refusal of its own to `refuse`.
#pragma once

#include "server/http/http_message.h"
#include "server/http/http_workers.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brambledock::store {

struct TlsFiles {
    std::filesystem::path certificate; // PEM, the chain
    std::filesystem::path key;         // PEM
};

struct HttpLimits {
    int max_connections = 1024;                            // open connections in all; more are closed at once
    int max_connections_per_address = 32;                  // from one client address (IPv6: one /64)
    std::size_t max_head_bytes = std::size_t{16} * 1024;   // request line and headers; 431 beyond
    std::size_t max_body_bytes = std::size_t{1024} * 1024; // 413 beyond
    std::chrono::milliseconds head_timeout{10'000};        // the whole head, from its first byte
    std::chrono::milliseconds body_timeout{30'000};        // the whole body
    std::chrono::milliseconds idle_timeout{5'000};         // a connection waiting for its (next) request
    std::chrono::milliseconds write_timeout{30'000};       // an answer making no progress
};

// What the layer holds and has refused, for the metrics.
struct ConnectionCounts {
    int open = 0;
    std::uint64_t refused_over_total = 0;       // max_connections reached
    std::uint64_t refused_over_per_address = 0; // max_connections_per_address reached
};

class HttpServer {
public:
    // Never throw: every failure is already an answer.
    using Handler = std::function<Response(Request&)>;
    using Refuser = std::function<Response(const Request&, int status)>;

    // Binds and listens (port 0: any free port); loads the TLS files when given. Throws
    // StoreError::internal with a message for the operator when any of it fails.
    HttpServer(const std::string& host, int port, const std::optional<TlsFiles>& tls, HttpLimits limits,
               int threads, Handler handle, Refuser refuse);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    [[nodiscard]] int port() const;
    [[nodiscard]] ConnectionCounts counts() const;

    // Before run(): handlers run on `workers` threads of their own instead of the
    // connections' threads, with at most `max_waiting` requests waiting for one (beyond,
    // `refuse` answers 503 at once); those `inline_lane` picks (quick ones that never block)
    // are still answered on the connection's thread, whatever the workers are doing.
    void run_handlers_on_workers(int workers, int max_waiting,
                                 std::function<bool(const Request&)> inline_lane);
    [[nodiscard]] WorkerUsage worker_usage() const;

    // Serves on `threads` threads (this one among them) until stop(); then lets answers
    // under way finish (a few seconds at most) and returns.
    void run();
    // Returns once run() has started, so a stop() after it cannot be missed.
    void wait_until_running() const;
    // From any thread, any number of times: stops accepting, closes idle connections.
    void stop();

    class Impl; // the Asio state, shared with the connections

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace brambledock::store
