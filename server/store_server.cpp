#include "store_server.h"

#include "api_context.h"
#include "credentials.h"
#include "database_schema.h"
#include "routes.h"

#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <stdexcept>
#include <thread>

namespace brambledock::store {

namespace {

constexpr const char* kAllowedMethods = "GET, POST, PUT, DELETE, OPTIONS";
constexpr const char* kAllowedHeaders = "Content-Type";

bool is_wildcard_host(const std::string& host) {
    return host == "0.0.0.0" || host == "::" || host.empty();
}

std::string url_host(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

const char* status_text(int status) {
    switch (status) {
    case 400:
        return "Requête invalide";
    case 404:
        return "Ressource introuvable";
    case 405:
        return "Méthode non autorisée";
    case 413:
        return "Requête trop volumineuse";
    case 414:
        return "Adresse trop longue";
    default:
        return status >= 500 ? "Erreur interne du serveur" : "Requête refusée";
    }
}

} // namespace

std::int64_t system_clock_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<StoreServer> StoreServer::create(ServerSettings settings) {
    initialise_crypto();
    if (settings.public_url.empty() && is_wildcard_host(settings.host)) {
        throw std::runtime_error("--public-url is needed when listening on every interface (" +
                                 settings.host + "): release urls must name an address clients can reach");
    }
    open_store_database(settings.database); // creates the file and schema before any worker opens it

    std::unique_ptr<StoreServer> server(new StoreServer());
    if (settings.tls) {
        auto tls = std::make_unique<httplib::SSLServer>(settings.tls->certificate.c_str(),
                                                        settings.tls->key.c_str());
        if (!tls->is_valid()) {
            throw std::runtime_error("cannot load the TLS certificate " + settings.tls->certificate.string() +
                                     " or key " + settings.tls->key.string());
        }
        server->m_http = std::move(tls);
    } else {
        server->m_http = std::make_unique<httplib::Server>();
    }

    auto& http = *server->m_http;
    const auto threads = static_cast<std::size_t>(std::max(settings.threads, 1));
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(settings.max_body_bytes);
    http.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; with Nagle's algorithm the body would wait
    // for the client's delayed acknowledgement (about 40 ms).
    http.set_tcp_nodelay(true);

    if (settings.port == 0) {
        server->m_port = http.bind_to_any_port(settings.host);
    } else {
        server->m_port = http.bind_to_port(settings.host, settings.port) ? settings.port : -1;
    }
    if (server->m_port <= 0) {
        throw std::runtime_error("cannot listen on " + settings.host + ":" + std::to_string(settings.port));
    }

    const auto scheme = settings.tls ? "https://" : "http://";
    server->m_address = scheme + url_host(settings.host) + ":" + std::to_string(server->m_port);
    auto public_url = settings.public_url;
    while (!public_url.empty() && public_url.back() == '/') {
        public_url.pop_back();
    }
    if (public_url.empty()) {
        public_url = server->m_address;
    }
    server->m_context = std::make_unique<ApiContext>(std::move(settings), std::move(public_url));
    server->wire();
    return server;
}

StoreServer::~StoreServer() {
    stop();
}

void StoreServer::wire() {
    auto& http = *m_http;
    auto& context = *m_context;

    add_catalog_routes(http, context);
    add_account_routes(http, context);
    add_library_routes(http, context);
    add_release_routes(http, context);

    // cpp-httplib bounds a body by its Content-Length only: it would read a chunked body of
    // any size, and a POST without a length until the read times out. No client of ours sends
    // either, so both are refused before anything is read.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        const bool may_have_body =
            request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
        if (!request.has_header("Transfer-Encoding") &&
            (!may_have_body || request.has_header("Content-Length"))) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        send_json(response, 411, Json{{"error", "Longueur du corps requise"}});
        return httplib::Server::HandlerResponse::Handled;
    });

    // Preflights: only for the allowed origins.
    http.Options(".*", [&context](const httplib::Request& request, httplib::Response& response) {
        if (!context.origins().allows(request.get_header_value("Origin"))) {
            send_json(response, 403, Json{{"error", "Origine non autorisée"}});
            return;
        }
        response.status = 204;
        response.set_header("Access-Control-Allow-Methods", kAllowedMethods);
        response.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
        response.set_header("Access-Control-Max-Age", "600");
    });

    // Every answer, errors included, admits an allowed origin with credentials, so the
    // interface can read refusals too.
    http.set_post_routing_handler([&context](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Vary", "Origin");
        const auto origin = request.get_header_value("Origin");
        if (!origin.empty() && context.origins().allows(origin)) {
            response.set_header("Access-Control-Allow-Origin", origin);
            response.set_header("Access-Control-Allow-Credentials", "true");
        }
    });

    // Answers that no handler wrote (unknown path, oversized body, malformed request) get
    // the same JSON shape as every other refusal.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            send_json(response, response.status, Json{{"error", status_text(response.status)}});
            return httplib::Server::HandlerResponse::Handled;
        }));

    http.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        send_json(response, 500, Json{{"error", "Erreur interne du serveur"}});
    });

    if (context.settings().access_log) {
        // Method, path and status only: no query, header or body can carry a secret here.
        http.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
        });
    }
}

void StoreServer::run() {
    m_http->listen_after_bind();
}

void StoreServer::wait_until_running() const {
    while (!m_http->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void StoreServer::stop() {
    if (m_http) {
        m_http->stop();
    }
}

} // namespace brambledock::store
