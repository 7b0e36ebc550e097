// The listening side: binding, accepting, and the limits on open connections (in all and
// per client address) that every accepted socket passes before anything is read from it.
#include "server/core/store_error.h"
#include "server/http/http_server_impl.h"
#include "server/http/http_text.h"

#include <algorithm>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <sys/resource.h>

namespace brambledock::store {

namespace {

// File descriptors kept for the database, release files and the listening socket.
constexpr rlim_t reserved_descriptors = 64;

// Room for `wanted` open connections: raises the soft descriptor limit towards the hard one.
int fit_descriptor_limit(int wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return wanted;
    }
    const auto needed = static_cast<rlim_t>(wanted) + reserved_descriptors;
    if (limit.rlim_cur < needed && limit.rlim_cur != RLIM_INFINITY) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
        return wanted;
    }
    return static_cast<int>(std::max<rlim_t>(limit.rlim_cur, 2 * reserved_descriptors) -
                            reserved_descriptors);
}

std::string peer_address(const tcp::socket& socket) {
    error_code error;
    auto address = socket.remote_endpoint(error).address();
    if (error) {
        return {};
    }
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

// A connection's place in the counts; given back when the connection ends.
class Slot {
public:
    Slot(std::shared_ptr<HttpServer::Impl> server, std::string key)
        : m_server(std::move(server)), m_key(std::move(key)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() {
        const std::lock_guard lock(m_server->mutex);
        if (--m_server->per_address[m_key] <= 0) {
            m_server->per_address.erase(m_key);
        }
        --m_server->open;
    }

private:
    std::shared_ptr<HttpServer::Impl> m_server;
    std::string m_key;
};

} // namespace

void HttpServer::Impl::listen(const std::string& host, int port, const std::optional<TlsFiles>& tls_files) {
    limits.max_connections = fit_descriptor_limit(std::max(limits.max_connections, 1));
    if (tls_files) {
        tls.emplace(ssl::context::tls_server);
        configure_tls(*tls, *tls_files);
    }
    error_code error;
    const auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, error);
    const auto fail = [&](const std::string& what) {
        throw StoreError::internal("cannot listen on " + host + ":" + std::to_string(port) + ": " + what);
    };
    if (error) {
        fail(error.message());
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        acceptor.set_option(net::socket_base::reuse_address(true), error);
    }
    if (!error && address.is_v6()) {
        acceptor.set_option(net::ip::v6_only(false), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(net::socket_base::max_listen_connections, error);
    }
    if (error) {
        fail(error.message());
    }
}

// Accepted sockets go to the loops in turn; each is then read and written by its loop only.
void HttpServer::Impl::accept() {
    auto& loop = *loops[next_loop];
    next_loop = (next_loop + 1) % loops.size();
    acceptor.async_accept(loop, [self = shared_from_this(), &loop](error_code error, tcp::socket socket) {
        // Runs on `control`, the acceptor's strand.
        self->on_accept(loop, error, std::move(socket));
    });
}

void HttpServer::Impl::on_accept(net::io_context& loop, error_code error, tcp::socket socket) {
    if (stopping || error == net::error::operation_aborted) {
        return;
    }
    if (error) {
        // Out of descriptors, most likely: wait a little rather than spin.
        retry_timer.expires_after(std::chrono::milliseconds(50));
        retry_timer.async_wait([self = shared_from_this()](error_code waited) {
            if (!waited) {
                self->accept();
            }
        });
        return;
    }
    auto address = peer_address(socket);
    if (auto slot = admit(client_key(address))) {
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        // Started on its own loop, so that everything of the session runs on that one thread.
        net::post(loop, [self = shared_from_this(), &loop, slot = std::move(slot),
                         address = std::move(address), socket = std::move(socket)]() mutable {
            start_session(std::move(self), loop, std::move(slot), std::move(address), std::move(socket));
        });
    } else {
        error_code ignored;
        socket.close(ignored); // over the limits: closed before anything is read
    }
    accept();
}

std::shared_ptr<void> HttpServer::Impl::admit(const std::string& key) {
    {
        const std::lock_guard lock(mutex);
        auto& count = per_address[key];
        if (open >= limits.max_connections || count >= limits.max_connections_per_address) {
            ++(open >= limits.max_connections ? refused_over_total : refused_over_per_address);
            if (count == 0) {
                per_address.erase(key);
            }
            return nullptr;
        }
        ++count;
        ++open;
    }
    return std::make_shared<Slot>(shared_from_this(), key);
}

} // namespace brambledock::store
