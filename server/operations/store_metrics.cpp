/*
 * Turns server events and sampled figures into Prometheus text. Two paths feed one registry:
 * request() and sign_in() record events as they happen, while text() copies the samples it is
 * given into the registry just before serialising it. The families are registered once, when the
 * state is built; later calls only add or find label sets in them. Methods and status codes are
 * first folded into a few fixed labels, because each new label set becomes a time series that
 * stays in the registry.
 */
#include "server/operations/store_metrics.h"

#include <map>
#include <mutex>
#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>
#include <tuple>

namespace brambledock::store {

namespace {

// From half a millisecond (a kept catalogue) to seconds (a password hash waiting its turn).
const prometheus::Histogram::BucketBoundaries duration_buckets{
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

// Integer division drops the last two digits, so 404 becomes 4 and then "4xx", and 599 becomes
// "5xx". The bounds keep numbers such as 0 or 600 from forming classes of their own.
std::string status_class(int status) {
    return status >= 100 && status < 600 ? std::to_string(status / 100) + "xx" : "other";
}

// The comparison is exact, so "get" in lower case counts as "other". Without the fixed list, each
// invented method would add another entry to by_request and another pair of series to the
// registry.
std::string method_label(std::string_view method) {
    for (const std::string_view known : {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        if (method == known) {
            return std::string(known);
        }
    }
    return "other";
}

// There is no default case, so a compiler that warns about unhandled enumerators can point at a
// newly added one. Until it gets a case here, it would be counted as "invalid".
const char* outcome_label(SignInOutcome outcome) {
    switch (outcome) {
    case SignInOutcome::Accepted:
        return "accepted";
    case SignInOutcome::Rejected:
        return "rejected";
    case SignInOutcome::Throttled:
        return "throttled";
    case SignInOutcome::Invalid:
        break;
    }
    return "invalid";
}

} // namespace

// Defined here rather than in the header, so that users of StoreMetrics don't need the
// prometheus-cpp headers.
struct StoreMetrics::State {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // initialisers below register their families with it.
    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
    // Register returns a reference to a family that the registry owns, so this reference and those
    // below are good for as long as the registry lives.
    prometheus::Family<prometheus::Counter>& requests =
        prometheus::BuildCounter()
            .Name("brambledock_http_requests_total")
            .Help("Requests answered, by route, method and status class")
            .Register(*registry);
    // The bucket bounds are not part of the family. They are passed with each label set in
    // request(), and must be the same for all of them if the series are to be added up.
    prometheus::Family<prometheus::Histogram>& durations =
        prometheus::BuildHistogram()
            .Name("brambledock_http_request_duration_seconds")
            .Help("Time from a request's head to its answer, by route, method and status class")
            .Register(*registry);
    prometheus::Family<prometheus::Gauge>& open_connections = prometheus::BuildGauge()
                                                                  .Name("brambledock_http_open_connections")
                                                                  .Help("Client connections open now")
                                                                  .Register(*registry);
    // This counter follows a total kept elsewhere, and text() raises it to the sampled value. The
    // same holds for pool_refused, shed and catalog.
    prometheus::Family<prometheus::Counter>& refused =
        prometheus::BuildCounter()
            .Name("brambledock_http_refused_connections_total")
            .Help("Connections closed at once by the connection limits, by limit")
            .Register(*registry);
    prometheus::Family<prometheus::Counter>& sign_ins = prometheus::BuildCounter()
                                                            .Name("brambledock_sign_ins_total")
                                                            .Help("Sign-in attempts, by outcome")
                                                            .Register(*registry);
    prometheus::Family<prometheus::Gauge>& hash_queue =
        prometheus::BuildGauge()
            .Name("brambledock_password_hash_queue_length")
            .Help("Requests waiting for a password hash to start")
            .Register(*registry);
    prometheus::Family<prometheus::Gauge>& pool = prometheus::BuildGauge()
                                                      .Name("brambledock_database_pool_connections")
                                                      .Help("Database connections of the pool, by state")
                                                      .Register(*registry);
    prometheus::Family<prometheus::Gauge>& pool_waiting =
        prometheus::BuildGauge()
            .Name("brambledock_database_pool_waiting_requests")
            .Help("Requests waiting for a database connection")
            .Register(*registry);
    prometheus::Family<prometheus::Gauge>& pool_max_waiting =
        prometheus::BuildGauge()
            .Name("brambledock_database_pool_waiting_requests_limit")
            .Help("Requests that may wait for a database connection; more are answered 503 at once")
            .Register(*registry);
    prometheus::Family<prometheus::Counter>& pool_refused =
        prometheus::BuildCounter()
            .Name("brambledock_database_pool_refused_requests_total")
            .Help("Requests answered 503 without a database connection, by reason (too many waiting, waited "
                  "too long)")
            .Register(*registry);
    prometheus::Family<prometheus::Gauge>& workers = prometheus::BuildGauge()
                                                         .Name("brambledock_http_workers")
                                                         .Help("Threads that answer requests, by state")
                                                         .Register(*registry);
    prometheus::Family<prometheus::Gauge>& workers_waiting =
        prometheus::BuildGauge()
            .Name("brambledock_http_waiting_requests")
            .Help("Requests read and waiting for a thread to answer them")
            .Register(*registry);
    prometheus::Family<prometheus::Gauge>& workers_max_waiting =
        prometheus::BuildGauge()
            .Name("brambledock_http_waiting_requests_limit")
            .Help("Requests that may wait for a thread; more are answered 503 at once")
            .Register(*registry);
    prometheus::Family<prometheus::Counter>& shed =
        prometheus::BuildCounter()
            .Name("brambledock_http_shed_requests_total")
            .Help("Requests answered 503 at once because too many were waiting for a thread")
            .Register(*registry);
    prometheus::Family<prometheus::Counter>& catalog =
        prometheus::BuildCounter()
            .Name("brambledock_catalog_cache_answers_total")
            .Help("Catalogue answers, by whether the kept one served")
            .Register(*registry);

    // The metrics of each label set, made once; prometheus-cpp's Add is safe but slower.
    std::mutex mutex;
    // Keyed by route, method label and status class, in that order. The pointers own nothing: the
    // families own the metrics, and the pointers hold because no metric is ever removed here. The
    // mutex guards this map, not the metrics it points to.
    std::map<std::tuple<std::string, std::string, std::string>,
             std::pair<prometheus::Counter*, prometheus::Histogram*>>
        by_request;
};

// Adding every outcome up front makes each one appear as 0 from the first scrape. Otherwise a
// series would first show up at 1, and a rate over it would miss that first increase.
StoreMetrics::StoreMetrics() : m_state(std::make_unique<State>()) {
    for (const auto outcome : {SignInOutcome::Accepted, SignInOutcome::Rejected, SignInOutcome::Throttled,
                               SignInOutcome::Invalid}) {
        m_state->sign_ins.Add({{"outcome", outcome_label(outcome)}});
    }
}

// Defaulted here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
StoreMetrics::~StoreMetrics() = default;

// Counts the request and records its duration under one label set. An empty route with "GET" and
// 404, for instance, goes to unmatched, GET, 4xx.
void StoreMetrics::request(std::string_view route, std::string_view method, int status,
                           std::chrono::microseconds duration) {
    auto key = std::tuple{route.empty() ? std::string("unmatched") : std::string(route), method_label(method),
                          status_class(status)};
    std::pair<prometheus::Counter*, prometheus::Histogram*> metrics;
    {
        // Lookup and insertion share one lock, so two threads that bring the same new key cannot
        // change the map at once.
        const std::lock_guard lock(m_state->mutex);
        auto found = m_state->by_request.find(key);
        if (found == m_state->by_request.end()) {
            const prometheus::Labels labels{
                {"route", std::get<0>(key)}, {"method", std::get<1>(key)}, {"status", std::get<2>(key)}};
            // Both metrics are created with the same labels, so the counter and the histogram of a
            // key can be matched in queries. This runs only for the first request of a key.
            found = m_state->by_request
                        .emplace(key, std::pair{&m_state->requests.Add(labels),
                                                &m_state->durations.Add(labels, duration_buckets)})
                        .first;
        }
        // The pointers are copied out so that nothing reads the map after the lock is released,
        // when another thread may be inserting.
        metrics = found->second;
    }
    // Done outside the lock, since prometheus-cpp's counters and histograms may be updated from
    // several threads. The mutex is thus held for little more than a map lookup.
    metrics.first->Increment();
    // Microseconds become seconds, the unit in the metric's name: 2500 is observed as 0.0025 and
    // falls into the bucket with that upper bound, because a bound includes its own value.
    metrics.second->Observe(static_cast<double>(duration.count()) / 1e6);
}

// Add returns the existing counter when the labels are already known, here one made in the
// constructor, so no cache like by_request is needed.
void StoreMetrics::sign_in(SignInOutcome outcome) {
    m_state->sign_ins.Add({{"outcome", outcome_label(outcome)}}).Increment();
}

std::string StoreMetrics::text(const MetricSamples& samples) {
    auto& state = *m_state;
    // Counters that the layers keep themselves: set to their value (never lower).
    const auto set_counter = [](prometheus::Counter& counter, double value) {
        // A Prometheus counter may only rise, so the difference is added: at 5 with a sample of 8
        // it gains 3, and at 8 with a sample of 5 it stays at 8.
        if (value > counter.Value()) {
            counter.Increment(value - counter.Value());
        }
    };
    // An empty label set names the family's single unlabelled series. Gauges are simply
    // overwritten and may fall between scrapes.
    state.open_connections.Add({}).Set(samples.open_connections);
    set_counter(state.refused.Add({{"limit", "total"}}), static_cast<double>(samples.refused_over_total));
    set_counter(state.refused.Add({{"limit", "per_address"}}),
                static_cast<double>(samples.refused_over_per_address));
    state.hash_queue.Add({}).Set(samples.hash_queue);
    state.pool.Add({{"state", "in_use"}}).Set(static_cast<double>(samples.pool_in_use));
    state.pool.Add({{"state", "idle"}}).Set(static_cast<double>(samples.pool_idle));
    state.pool_waiting.Add({}).Set(static_cast<double>(samples.pool_waiting));
    state.pool_max_waiting.Add({}).Set(static_cast<double>(samples.pool_max_waiting));
    set_counter(state.pool_refused.Add({{"reason", "too_many_waiting"}}),
                static_cast<double>(samples.pool_shed));
    set_counter(state.pool_refused.Add({{"reason", "waited_too_long"}}),
                static_cast<double>(samples.pool_timed_out));
    state.workers.Add({{"state", "busy"}}).Set(samples.workers.busy);
    // Derived rather than sampled: with 8 workers of which 3 are busy, idle is 5, so the two
    // states add up to the number of workers.
    state.workers.Add({{"state", "idle"}}).Set(samples.workers.workers - samples.workers.busy);
    state.workers_waiting.Add({}).Set(samples.workers.waiting);
    state.workers_max_waiting.Add({}).Set(samples.workers.max_waiting);
    set_counter(state.shed.Add({}), static_cast<double>(samples.workers.shed));
    set_counter(state.catalog.Add({{"served", "kept"}}), static_cast<double>(samples.catalog_hits));
    set_counter(state.catalog.Add({{"served", "built"}}), static_cast<double>(samples.catalog_builds));
    // Collect takes the values as they stand, so the updates above have to come first or the
    // scrape would show the previous samples.
    return prometheus::TextSerializer().Serialize(state.registry->Collect());
}

} // namespace brambledock::store
