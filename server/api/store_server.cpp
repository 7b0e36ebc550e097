/*
 * Assembles the store's HTTP server and carries each request from arrival to logged answer.
 * create() fills in the defaults, opens the database and the listener, then builds the context and
 * registers the routes; run() starts serving afterwards. handle() checks the origin of
 * state-changing requests and dispatches them, and errors become JSON through answer(). Requests
 * refused by the HTTP layer enter through refuse(). These paths all end in finish(), which adds
 * the shared headers, the access log line and the request metrics. Shutdown stops the listeners
 * before the context and routes go away.
 */
#include "server/api/store_server.h"

#include "server/accounts/credentials.h"
#include "server/api/api_context.h"
#include "server/api/routes.h"
#include "server/http/http_server.h"
#include "server/storage/database_schema.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sodium.h>

namespace brambledock::store {

namespace {

constexpr const char* allowed_methods = "GET, POST, PUT, DELETE, OPTIONS";
constexpr const char* allowed_headers = "Content-Type";

bool is_wildcard_host(const std::string& host) {
    return host == "0.0.0.0" || host == "::" || host.empty();
}

std::string url_host(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The token is the file's first line, blanks around it dropped.
std::string read_metrics_token(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string token;
    if (!in || !std::getline(in, token)) {
        throw StoreError::internal("cannot read the metrics token from " + file.string());
    }
    // getline keeps the carriage return of a file saved with Windows line ends, and with it no
    // client's token would ever match.
    while (!token.empty() && (token.back() == '\r' || token.back() == ' ' || token.back() == '\t')) {
        token.pop_back();
    }
    if (token.size() < 16) {
        throw StoreError::internal("the metrics token in " + file.string() +
                                   " is shorter than 16 characters");
    }
    return token;
}

// sodium_memcmp takes the same time wherever the first difference lies, so timing does not reveal
// how much of a guess was right. It reads the same number of bytes from both sides, so the lengths
// must be compared first.
bool same_secret(std::string_view given, std::string_view expected) {
    return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

bool is_state_changing_method(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH";
}

} // namespace

std::int64_t system_clock_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The order matters. The listener comes before the context because the public url may need the
// port it obtained, and the routes come last because they hold references to the context. A
// failure on the way throws and destroys the half-built server.
std::unique_ptr<StoreServer> StoreServer::create(ServerSettings settings) {
    initialise_crypto();
    set_database_time_limits(settings.database_time);
    const int cores = usable_cores();
    // With one usable core this gives 2 threads and, below, 8 waiting requests; with eight cores,
    // 8 threads and 32 waiting.
    if (settings.threads <= 0) {
        settings.threads = std::max(cores, 2);
    }
    if (settings.max_waiting_requests <= 0) {
        settings.max_waiting_requests = 4 * settings.threads;
    }
    if (settings.public_url.empty() && is_wildcard_host(settings.host)) {
        throw StoreError::internal("--public-url is needed when listening on every interface (" +
                                   settings.host + "): release urls must name an address clients can reach");
    }
    std::unique_ptr<StoreServer> server(new StoreServer());
    // Creates the file and schema before any thread opens it.
    server->m_presence = std::make_unique<Database>(open_store_database(settings.database));
    // Copied now because settings is moved into the context further down, and the metrics listener
    // still needs these limits after that.
    auto limits = settings.http;
    limits.max_body_bytes = settings.max_body_bytes;
    // The callbacks keep this plain pointer. It stays valid when the unique_ptr is returned, since
    // only the pointer moves and not the server.
    auto* self = server.get();
    server->m_http = std::make_unique<HttpServer>(
        settings.host, settings.port, settings.tls, limits, std::min(settings.threads, cores),
        [self](Request& request) { return self->handle(request); },
        [self](const Request& request, int status) { return self->refuse(request, status); });
    // Health, readiness and metrics touch no pooled connection and never wait long: answered
    // on the connection's own thread, so they tell the truth while every worker is stuck. So
    // is the catalogue while its kept answer is current: the busiest read skips the hand-over.
    server->m_http->run_handlers_on_workers(
        settings.threads, settings.max_waiting_requests, [self](const Request& request) {
            if (request.method != "GET" && request.method != "HEAD") {
                return false;
            }
            return request.path == "/healthz" || request.path == "/readyz" || request.path == "/metrics" ||
                   (request.path == "/api/games.php" && self->m_context->catalog().is_current());
        });
    // Asked of the listener and not taken from settings: with port 0 the real number is known only
    // once the listener exists.
    server->m_port = server->m_http->port();

    const auto scheme = settings.tls ? "https://" : "http://";
    server->m_address = scheme + url_host(settings.host) + ":" + std::to_string(server->m_port);
    auto public_url = settings.public_url;
    // Paths are appended directly to this base, so a slash left at the end would be doubled.
    while (!public_url.empty() && public_url.back() == '/') {
        public_url.pop_back();
    }
    if (public_url.empty()) {
        public_url = server->m_address;
    }
    server->m_context = std::make_unique<ApiContext>(std::move(settings), std::move(public_url));
    add_catalog_routes(server->m_router, *server->m_context);
    add_account_routes(server->m_router, *server->m_context);
    add_library_routes(server->m_router, *server->m_context);
    add_release_routes(server->m_router, *server->m_context);
    add_package_routes(server->m_router, *server->m_context);
    add_patch_routes(server->m_router, *server->m_context);
    add_feed_routes(server->m_router, *server->m_context);
    add_health_routes(server->m_router, *server->m_context);

    // Read through the context, because settings was moved from above.
    const auto& metrics = server->m_context->settings().metrics;
    if (metrics.enabled) {
        if (!metrics.token_file.empty()) {
            server->m_metrics_token = read_metrics_token(metrics.token_file);
        }
        if (metrics.listen) {
            // With an address of its own, /metrics is not registered on the main router. This
            // listener is given no TLS files, and the token, if one is set, is still asked for in
            // metrics().
            server->m_metrics_http = std::make_unique<HttpServer>(
                metrics.listen->first, metrics.listen->second, std::nullopt, limits, 1,
                [self](Request& request) { return self->handle_metrics_listener(request); },
                [self](const Request& request, int status) { return self->refuse(request, status); });
        } else {
            server->m_router.get("/metrics", [self](const Request& request, Response& response) {
                self->metrics(request, response);
            });
        }
    }
    return server;
}

// The metrics thread is inside m_metrics_http->run(), so it must be told to stop, then joined, and
// only then may its listener be destroyed. Joining before stop() would wait for a loop nobody
// ends.
StoreServer::~StoreServer() {
    // The HTTP layer goes first: nothing may call into the routes once they are gone.
    stop();
    if (m_metrics_thread.joinable()) {
        m_metrics_thread.join();
    }
    m_metrics_http.reset();
    m_http.reset();
}

// 0 means there is no separate listener: metrics are then off or served on the main port.
int StoreServer::metrics_port() const {
    return m_metrics_http ? m_metrics_http->port() : 0;
}

// Answers both the main route and the separate listener. The text is built before finish() counts
// the request, so a scrape does not include itself.
void StoreServer::metrics(const Request& request, Response& response) const {
    const auto authorization = request.header("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    // An empty m_metrics_token means that no token file was configured, and no header is asked
    // for. Otherwise the header must begin with exactly "Bearer "; that test also guards the
    // substr, which would throw on a shorter text.
    if (!m_metrics_token.empty() &&
        !(authorization.starts_with(scheme) &&
          same_secret(std::string_view(authorization).substr(scheme.size()), m_metrics_token))) {
        send_json(response, 401, Json{{"error", "Jeton d'accès aux métriques manquant ou invalide"}});
        response.set_header("WWW-Authenticate", "Bearer");
        return;
    }
    // These counts come from the main listener, even when the scrape arrived through the separate
    // one.
    const auto connections = m_http->counts();
    const auto pool = m_context->pool_usage();
    const MetricSamples samples{.open_connections = connections.open,
                                .refused_over_total = connections.refused_over_total,
                                .refused_over_per_address = connections.refused_over_per_address,
                                .hash_queue = m_context->hashing().waiting(),
                                .pool_in_use = pool.in_use,
                                .pool_idle = pool.idle,
                                .pool_waiting = pool.waiting,
                                .pool_max_waiting = pool.max_waiting,
                                .pool_shed = pool.shed,
                                .pool_timed_out = pool.timed_out,
                                .workers = m_http->worker_usage(),
                                .catalog_hits = m_context->catalog().hits(),
                                .catalog_builds = m_context->catalog().builds()};
    response.status = 200;
    response.set_content(m_context->metrics().text(samples), "text/plain; version=0.0.4; charset=utf-8");
    response.set_header("Cache-Control", "no-store");
}

// Works without the router, so it sets the route name itself for the log and the metrics. It still
// goes through finish(), so scrapes are logged like other requests.
Response StoreServer::handle_metrics_listener(Request& request) {
    request.id = request_id_for(request.header("X-Request-Id"));
    Response response;
    if ((request.method == "GET" || request.method == "HEAD") && request.path == "/metrics") {
        request.route = "/metrics";
        metrics(request, response);
    } else {
        send_json(response, 404, Json{{"error", "Ressource introuvable"}});
    }
    finish(request, response);
    return response;
}

// The id is set first so that error lines and the answer can carry it. Each path calls finish()
// exactly once: the catch branches return what answer() has already finished.
Response StoreServer::handle(Request& request) {
    request.id = request_id_for(request.header("X-Request-Id"));
    Response response;
    // All the database work of the request shares one deadline, from its arrival.
    const auto arrived =
        request.received == std::chrono::steady_clock::time_point{} ? DatabaseClock::now() : request.received;
    // Time spent waiting for a worker counts against this deadline. The named local keeps it alive
    // through the dispatch and the catch branches.
    const DatabaseDeadline deadline(arrived + database_time_limits().request);
    try {
        if (request.method == "OPTIONS") {
            preflight(request, response);
        } else {
            // Checked before dispatch, so a refused request reaches no route and changes nothing.
            // GET and HEAD skip it.
            if (is_state_changing_method(request.method)) {
                m_context->require_trusted_origin(request);
            }
            m_router.dispatch(request, response);
        }
    } catch (const StoreError& error) {
        return answer(request, error);
    } catch (const std::exception& error) {
        // Any other exception is treated as an internal error, so it is logged and answered and
        // does not escape into the HTTP layer.
        return answer(request, StoreError::internal(error.what()));
    }
    finish(request, response);
    return response;
}

// Starts from a new Response, so headers or content a route had set before it threw do not leak
// into the error. Only internal errors are written to stderr; a wrong id or a refused origin shows
// up just in the access log.
Response StoreServer::answer(const Request& request, const StoreError& error) const {
    if (error.is_internal()) {
        const auto line = "brambledock-store: " + request.method + " " + request.path + " failed (request " +
                          request.id + "): " + error.what();
        (void)std::fprintf(stderr, "%s\n", message_line(line, m_context->settings().log_format).c_str());
    }
    Response response;
    send_json(response, error.status(), error.body());
    if (error.retry_after() > 0) {
        response.set_header("Retry-After", std::to_string(error.retry_after()));
    }
    finish(request, response);
    return response;
}

// Called for requests that the HTTP layer turned away before handle(). Going through answer()
// gives them the same JSON shape, headers and log line as other errors. A shed request gets
// Retry-After: 1.
Response StoreServer::refuse(const Request& request, int status) const {
    if (status == 503) { // the HTTP layer sheds a request: too many waiting
        return answer(request, StoreError::unavailable("too many requests waiting", 1));
    }
    return answer(request, StoreError::for_status(status));
}

// Preflights: only for the allowed origins.
void StoreServer::preflight(const Request& request, Response& response) const {
    if (!m_context->origins().allows(request.header("Origin"))) {
        throw StoreError(403, "Origine non autorisée");
    }
    // Access-Control-Allow-Origin is not set here: finish() adds it, as for ordinary answers. The
    // Max-Age below lets a browser reuse this reply for 600 seconds, ten minutes.
    response.status = 204;
    response.set_header("Access-Control-Allow-Methods", allowed_methods);
    response.set_header("Access-Control-Allow-Headers", allowed_headers);
    response.set_header("Access-Control-Max-Age", "600");
}

// Every answer, refusals included, admits an allowed origin with credentials, so the
// interface can read refusals too; then the access log.
void StoreServer::finish(const Request& request, Response& response) const {
    // Answers differ by Origin (the CORS headers), and some by what the route said too.
    const auto vary = response.header("Vary");
    // Extends what the route set and does not replace it: "Accept-Encoding" becomes
    // "Accept-Encoding, Origin". Without Origin a cache could give one site's CORS headers to
    // another.
    response.set_header("Vary", vary.empty() ? "Origin" : vary + ", Origin");
    const auto origin = request.header("Origin");
    if (!origin.empty() && m_context->origins().allows(origin)) {
        // The origin is echoed because browsers refuse "*" on requests with credentials.
        response.set_header("Access-Control-Allow-Origin", origin);
        response.set_header("Access-Control-Allow-Credentials", "true");
    }
    // Refusals of the HTTP layer (a head too large...) reach here without an id.
    const auto id = request.id.empty() ? request_id_for(request.header("X-Request-Id")) : request.id;
    response.set_header("X-Request-Id", id);
    const auto& settings = m_context->settings();
    // The duration below serves both the log and the metrics, so it is skipped only when both are
    // off.
    if (!settings.access_log && !settings.metrics.enabled) {
        return;
    }
    // An unset arrival time counts as zero; subtracting it would report the time since the clock's
    // epoch.
    const auto duration = request.received == std::chrono::steady_clock::time_point{}
                              ? std::chrono::microseconds(0)
                              : std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - request.received);
    if (settings.access_log) {
        // What access_line writes and nothing more: no query, header or body can carry a secret here.
        const auto line = access_line({.time = std::chrono::system_clock::now(),
                                       .request_id = id,
                                       .method = request.method,
                                       .path = request.path,
                                       .route = request.route,
                                       .status = response.status,
                                       .bytes = response.content_size(),
                                       .duration = duration,
                                       .client = request.remote_address,
                                       .range = loggable_range(request.header("Range"))},
                                      settings.log_format);
        (void)std::fprintf(stderr, "%s\n", line.c_str());
    }
    // Counted by route and not by path, so downloads of different files on one route are not told
    // apart by their ids.
    if (settings.metrics.enabled) {
        m_context->metrics().request(request.route, request.method, response.status, duration);
    }
}

void StoreServer::run() {
    // The joinable test keeps a second run() from assigning over a live thread, which would end
    // the process. The metrics listener gets its own thread because the main one runs on the
    // caller's.
    if (m_metrics_http && !m_metrics_thread.joinable()) {
        m_metrics_thread = std::thread([this] { m_metrics_http->run(); });
    }
    m_http->run();
}

// Waits for the main listener only; the metrics listener may still be starting.
void StoreServer::wait_until_running() const {
    m_http->wait_until_running();
}

// Either listener may be absent: the metrics one is optional, and the main one is null when
// create() fails early and the destructor runs. This does not join the metrics thread; the
// destructor does.
void StoreServer::stop() {
    if (m_http) {
        m_http->stop();
    }
    if (m_metrics_http) {
        m_metrics_http->stop();
    }
}

} // namespace brambledock::store
