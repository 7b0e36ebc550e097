#include "server/http/http_server.h"

#include "server/http/http_server_impl.h"

#include <boost/asio/post.hpp>
#include <thread>
#include <vector>

namespace brambledock::store {

namespace {

// How long stop() lets answers under way finish before it closes every connection.
constexpr std::chrono::seconds stop_grace{5};

// How long a loop with nothing to do keeps looking before it sleeps in the kernel.
constexpr std::chrono::microseconds awake_after_work{50};

// Runs a loop until it has no work left. After its last ready handler it looks again for a
// short while before it sleeps: a keep-alive client whose next request comes within that
// time finds the loop awake, so its send need not wake a sleeping thread, which costs the
// sender more than the request itself.
void run_loop(net::io_context& loop) {
    while (!loop.stopped()) {
        if (loop.poll() > 0) {
            continue;
        }
        const auto until = std::chrono::steady_clock::now() + awake_after_work;
        bool ran = false;
        while (!ran && !loop.stopped() && std::chrono::steady_clock::now() < until) {
            ran = loop.poll() > 0;
        }
        if (!ran && !loop.stopped()) {
            loop.run_one();
        }
    }
}

} // namespace

std::uint64_t HttpServer::Impl::enrol(const std::shared_ptr<Connection>& connection) {
    bool shut = false;
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(mutex);
        id = ++next_id;
        connections.emplace(id, connection);
        shut = stopping;
    }
    if (shut) {
        connection->shut();
    }
    return id;
}

void HttpServer::Impl::leave(std::uint64_t id) {
    const std::lock_guard lock(mutex);
    connections.erase(id);
    if (stopping && connections.empty()) {
        net::post(control, [self = shared_from_this()] { self->end_grace_if_done(); });
    }
}

// On `control`: once every connection is gone, the grace timer has nothing left to wait for.
void HttpServer::Impl::end_grace_if_done() {
    const std::lock_guard lock(mutex);
    if (connections.empty()) {
        grace_timer.cancel();
    }
}

void HttpServer::Impl::stop() {
    if (stopping.exchange(true)) {
        return;
    }
    net::post(control, [self = shared_from_this()] {
        error_code ignored;
        self->acceptor.close(ignored);
        self->retry_timer.cancel();
        // Each loop now ends once its last connection (and worker job) is done.
        self->keep_running.clear();
        std::vector<std::shared_ptr<Connection>> open_now;
        {
            const std::lock_guard lock(self->mutex);
            for (const auto& [id, connection] : self->connections) {
                if (auto alive = connection.lock()) {
                    open_now.push_back(std::move(alive));
                }
            }
        }
        if (open_now.empty()) {
            return;
        }
        for (const auto& connection : open_now) {
            connection->shut();
        }
        // Answers under way get a few seconds; then every connection is closed.
        self->grace_timer.expires_after(stop_grace);
        self->grace_timer.async_wait([self](error_code error) {
            if (error) {
                return;
            }
            std::vector<std::shared_ptr<Connection>> remaining;
            {
                const std::lock_guard lock(self->mutex);
                for (const auto& [id, connection] : self->connections) {
                    if (auto alive = connection.lock()) {
                        remaining.push_back(std::move(alive));
                    }
                }
            }
            for (const auto& connection : remaining) {
                connection->kill();
            }
        });
        self->end_grace_if_done(); // the last one may have gone meanwhile
    });
}

HttpServer::HttpServer(const std::string& host, int port, const std::optional<TlsFiles>& tls,
                       HttpLimits limits, int threads, Handler handle, Refuser refuse)
    : m_impl(std::make_shared<Impl>(limits, threads, std::move(handle), std::move(refuse))) {
    m_impl->listen(host, port, tls);
}

HttpServer::~HttpServer() {
    stop();
    if (!m_impl->running) {
        m_impl->loops.front()->run(); // runs what stop() posted, so nothing queued keeps the state alive
    }
}

int HttpServer::port() const {
    error_code error;
    const auto endpoint = m_impl->acceptor.local_endpoint(error);
    return error ? -1 : endpoint.port();
}

ConnectionCounts HttpServer::counts() const {
    const std::lock_guard lock(m_impl->mutex);
    return {m_impl->open, m_impl->refused_over_total, m_impl->refused_over_per_address};
}

void HttpServer::run_handlers_on_workers(int workers, int max_waiting,
                                         std::function<bool(const Request&)> inline_lane) {
    m_impl->workers = std::make_unique<WorkerPool>(workers, max_waiting);
    m_impl->inline_lane = std::move(inline_lane);
}

WorkerUsage HttpServer::worker_usage() const {
    return m_impl->workers ? m_impl->workers->usage() : WorkerUsage{};
}

void HttpServer::run() {
    for (const auto& loop : m_impl->loops) {
        m_impl->keep_running.push_back(net::make_work_guard(*loop));
    }
    m_impl->accept();
    m_impl->running = true;
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < m_impl->loops.size(); ++i) {
        others.emplace_back([&loop = *m_impl->loops[i]] { run_loop(loop); });
    }
    run_loop(*m_impl->loops.front());
    for (auto& thread : others) {
        thread.join();
    }
    // What a connection ending on one loop posted to another after that one had finished, until
    // nothing is left queued anywhere: a handler left in a loop would keep the state alive.
    for (bool ran = true; ran;) {
        ran = false;
        for (const auto& loop : m_impl->loops) {
            loop->restart();
            ran = loop->poll() > 0 || ran;
        }
    }
    if (m_impl->workers) {
        m_impl->workers->join(); // nothing left: each job kept the loop running until its answer
    }
}

void HttpServer::wait_until_running() const {
    while (!m_impl->running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void HttpServer::stop() {
    m_impl->stop();
}

} // namespace brambledock::store
