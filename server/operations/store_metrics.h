// The server's metrics in the Prometheus text format, on prometheus-cpp's core (registry,
// metric types, text serializer); the HTTP layer serves them at /metrics. Labels hold only
// names of our own (routes by their pattern, methods, status classes, outcomes): never an
// address, e-mail, user id or anything else a client sent.
#pragma once

#include "server/http/http_workers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace brambledock::store {

// What is read at each scrape rather than counted as it happens.
struct MetricSamples {
    int open_connections = 0;
    std::uint64_t refused_over_total = 0;
    std::uint64_t refused_over_per_address = 0;
    int hash_queue = 0;
    std::size_t pool_in_use = 0;
    std::size_t pool_idle = 0;
    std::size_t pool_waiting = 0;
    std::size_t pool_max_waiting = 0;
    std::uint64_t pool_shed = 0;
    std::uint64_t pool_timed_out = 0;
    WorkerUsage workers;
    std::uint64_t catalog_hits = 0;
    std::uint64_t catalog_builds = 0;
};

enum class SignInOutcome { Accepted, Rejected, Throttled, Invalid };

class StoreMetrics {
public:
    StoreMetrics();
    ~StoreMetrics();
    StoreMetrics(const StoreMetrics&) = delete;
    StoreMetrics& operator=(const StoreMetrics&) = delete;

    // One answered request; `route` empty for a request no route took.
    void request(std::string_view route, std::string_view method, int status,
                 std::chrono::microseconds duration);
    void sign_in(SignInOutcome outcome);

    // The text of a scrape, with the samples of this moment.
    std::string text(const MetricSamples& samples);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace brambledock::store
