/*
 * Builds the store's HTTP server from its settings and turns each request into one finished
 * response. create() prepares the database, binds the address, then builds the ApiContext and
 * hands a reference to it to the routes; the HTTP layer knows the server only through two
 * callbacks. handle() takes a request through a preflight or an origin check and the router, and
 * turns exceptions into error bodies through answer(). Successes, failures and the HTTP layer's
 * own refusals all end in finish(), which adds the cross-origin headers and writes the access log.
 */
#include "server/store_server.h"

#include "server/api_context.h"
#include "server/credentials.h"
#include "server/database_schema.h"
#include "server/http_server.h"
#include "server/routes.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace brambledock::store {

namespace {

// A Range header as the access log shows it (a resumed download is seen there): only the
// characters a byte range is written with, so nothing a client sends can forge a log line.
std::string logged_range(std::string_view range) {
    if (range.empty())
        return {};
    // The test is on characters and length, not on range syntax: "bytes=0-1023" is 12 listed
    // characters and is logged as sent, while a line break, a letter such as "x" or a 65th
    // character gives the fixed text instead.
    const bool plain =
        range.size() <= 64 && range.find_first_not_of("bytes=0123456789-, ") == std::string_view::npos;
    return plain ? " range " + std::string(range) : std::string(" range (unreadable)");
}

constexpr const char* allowed_methods = "GET, POST, PUT, DELETE, OPTIONS";
constexpr const char* allowed_headers = "Content-Type";

// Such a host can be listened on but means nothing in a URL given to clients, which is why
// create() then insists on a public URL.
bool is_wildcard_host(const std::string& host) {
    return host == "0.0.0.0" || host == "::" || host.empty();
}

std::string url_host(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// These methods must pass the origin check in handle(). PATCH counts too, although allowed_methods
// does not offer it.
bool is_state_changing_method(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH";
}

} // namespace

std::int64_t system_clock_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<StoreServer> StoreServer::create(ServerSettings settings) {
    initialise_crypto();
    // Checked before the database is opened, so a refused configuration leaves no new file behind.
    if (settings.public_url.empty() && is_wildcard_host(settings.host)) {
        throw StoreError::internal("--public-url is needed when listening on every interface (" +
                                   settings.host + "): release urls must name an address clients can reach");
    }
    open_store_database(settings.database); // creates the file and schema before any thread opens it

    std::unique_ptr<StoreServer> server(new StoreServer());
    // The body limit of the store settings replaces whatever the HTTP limits carry.
    auto limits = settings.http;
    limits.max_body_bytes = settings.max_body_bytes;
    // The callbacks keep this raw pointer. It stays valid when the unique_ptr is handed to the
    // caller, since the object itself does not move, and the destructor drops the HTTP layer
    // first.
    auto* self = server.get();
    server->m_http = std::make_unique<HttpServer>(
        settings.host, settings.port, settings.tls, limits, settings.threads,
        [self](Request& request) { return self->handle(request); },
        [self](const Request& request, int status) { return self->refuse(request, status); });
    // Port 0 lets the system choose, so the address below is built from the port really bound, not
    // from the one asked for.
    server->m_port = server->m_http->port();

    const auto scheme = settings.tls ? "https://" : "http://";
    server->m_address = scheme + url_host(settings.host) + ":" + std::to_string(server->m_port);
    auto public_url = settings.public_url;
    // Trailing slashes go, so that a path starting with "/" can be appended: a value ending in
    // "/store//" ends in "/store" afterwards.
    while (!public_url.empty() && public_url.back() == '/') {
        public_url.pop_back();
    }
    if (public_url.empty()) {
        public_url = server->m_address;
    }
    // The settings are moved away here: anything that reads them must stay above this line.
    server->m_context = std::make_unique<ApiContext>(std::move(settings), std::move(public_url));
    add_catalog_routes(server->m_router, *server->m_context);
    add_account_routes(server->m_router, *server->m_context);
    add_library_routes(server->m_router, *server->m_context);
    add_release_routes(server->m_router, *server->m_context);
    add_package_routes(server->m_router, *server->m_context);
    return server;
}

StoreServer::~StoreServer() {
    // The HTTP layer goes first: nothing may call into the routes once they are gone.
    m_http.reset();
}

Response StoreServer::handle(Request& request) {
    Response response;
    try {
        if (request.method == "OPTIONS") {
            preflight(request, response);
        } else {
            // Checked before dispatch, so a write from a refused origin reaches no route.
            if (is_state_changing_method(request.method)) {
                m_context->require_trusted_origin(request);
            }
            m_router.dispatch(request, response);
        }
    } catch (const StoreError& error) {
        return answer(request, error);
    } catch (const std::exception& error) {
        return answer(request, StoreError::internal(error.what()));
    }
    finish(request, response);
    return response;
}

// Starts from a fresh Response, so headers or a body that a route had set before throwing are not
// sent. Only internal errors are also reported on stderr.
Response StoreServer::answer(const Request& request, const StoreError& error) const {
    if (error.is_internal()) {
        (void)std::fprintf(stderr, "brambledock-store: %s %s failed: %s\n", request.method.c_str(),
                           request.path.c_str(), error.what());
    }
    Response response;
    send_json(response, error.status(), error.body());
    finish(request, response);
    return response;
}

Response StoreServer::refuse(const Request& request, int status) const {
    return answer(request, StoreError::for_status(status));
}

// Preflights: only for the allowed origins.
void StoreServer::preflight(const Request& request, Response& response) const {
    // The exception is caught in handle(), so a refused preflight gets the usual JSON error body.
    if (!m_context->origins().allows(request.header("Origin"))) {
        throw StoreError(403, "Origine non autorisée");
    }
    response.status = 204;
    response.set_header("Access-Control-Allow-Methods", allowed_methods);
    response.set_header("Access-Control-Allow-Headers", allowed_headers);
    response.set_header("Access-Control-Max-Age", "600");
}

// Every answer, refusals included, admits an allowed origin with credentials, so the
// interface can read refusals too; then the access log.
void StoreServer::finish(const Request& request, Response& response) const {
    // Set even without an Origin header, because a cache must not reuse this answer for a request
    // from another origin.
    response.set_header("Vary", "Origin");
    const auto origin = request.header("Origin");
    // The origin is echoed by name because browsers do not accept "*" together with credentials.
    if (!origin.empty() && m_context->origins().allows(origin)) {
        response.set_header("Access-Control-Allow-Origin", origin);
        response.set_header("Access-Control-Allow-Credentials", "true");
    }
    // An empty method or path is written as "-", which keeps the fields of the line in place.
    if (m_context->settings().access_log) {
        // Method, path, status and a byte range only: no query, other header or body can carry
        // a secret here.
        (void)std::fprintf(stderr, "%s %s %d%s\n", request.method.empty() ? "-" : request.method.c_str(),
                           request.path.empty() ? "-" : request.path.c_str(), response.status,
                           logged_range(request.header("Range")).c_str());
    }
}

void StoreServer::run() {
    m_http->run();
}

void StoreServer::wait_until_running() const {
    m_http->wait_until_running();
}

void StoreServer::stop() {
    if (m_http) {
        m_http->stop();
    }
}

} // namespace brambledock::store
