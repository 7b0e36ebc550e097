// The HTTP layer's shared state, for its own files only (listener, connections, TLS, the
// registry that stop() walks): the public face is server/http/http_server.h.
#pragma once

#include "server/http/http_server.h"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace brambledock::store {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

// One open connection, as the server's registry sees it.
class Connection {
public:
    virtual ~Connection() = default;
    // Stop reading further requests; close once the answer under way (if any) is written.
    virtual void shut() = 0;
    // Close now.
    virtual void kill() = 0;
};

class HttpServer::Impl : public std::enable_shared_from_this<HttpServer::Impl> {
public:
    Impl(HttpLimits given_limits, int thread_count, Handler handler, Refuser refuser)
        : limits(given_limits), threads(std::max(thread_count, 1)), handle(std::move(handler)),
          refuse(std::move(refuser)), loops(make_loops(threads)), control(net::make_strand(*loops.front())),
          acceptor(control), retry_timer(control), grace_timer(control) {}

    static std::vector<std::unique_ptr<net::io_context>> make_loops(int count) {
        std::vector<std::unique_ptr<net::io_context>> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(std::make_unique<net::io_context>(1)); // one thread runs it
        }
        return made;
    }

    void listen(const std::string& host, int port, const std::optional<TlsFiles>& tls);
    void accept();
    void on_accept(net::io_context& loop, error_code error, tcp::socket socket);
    void stop();

    // A counted place for one connection of `key`; released by the returned token.
    std::shared_ptr<void> admit(const std::string& key);
    std::uint64_t enrol(const std::shared_ptr<Connection>& connection);
    void leave(std::uint64_t id);
    void end_grace_if_done();

    HttpLimits limits;
    int threads;
    std::unique_ptr<WorkerPool> workers; // none: handlers run on the connections' threads
    std::function<bool(const Request&)> inline_lane;
    Handler handle;
    Refuser refuse;
    // One event loop per thread, each run by that thread alone: a connection is bound to one
    // for its whole life, so its reads, writes and deadlines never take a lock another loop
    // contends for (the scheduler's and the reactor's timer queue are per loop).
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::size_t next_loop = 0; // on `control`: where the next accepted connection goes
    // Keeps every loop running until stop(), even one that holds no connection yet.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keep_running;
    // The listening socket and the timers of accepting and stopping live on this one strand
    // of the first loop.
    net::strand<net::io_context::executor_type> control;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor;
    net::steady_timer retry_timer;
    net::steady_timer grace_timer;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};

    std::mutex mutex; // guards what follows
    std::unordered_map<std::string, int> per_address;
    int open = 0;
    std::uint64_t refused_over_total = 0;
    std::uint64_t refused_over_per_address = 0;
    std::uint64_t next_id = 0;
    std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> connections;
};

// Loads the certificate chain and key into a server context; throws StoreError::internal.
void configure_tls(ssl::context& context, const TlsFiles& files);

// Runs one accepted connection (over TLS when `server` has a context) until it closes, on
// `loop`, the one its socket belongs to; called on that loop.
void start_session(std::shared_ptr<HttpServer::Impl> server, net::io_context& loop,
                   std::shared_ptr<void> slot, std::string address, tcp::socket socket);

} // namespace brambledock::store
