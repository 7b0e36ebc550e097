// The store server: the HTTP layer (http_server.h) with the routes, cross-origin answers and
// the one mapping of errors to answers. One instance per process or test.
#pragma once

#include "server/api/server_settings.h"
#include "server/core/store_error.h"
#include "server/http/http_message.h"
#include "server/http/router.h"

#include <memory>
#include <string>
#include <thread>

namespace brambledock::store {

class ApiContext;
class Database;
class HttpServer;

class StoreServer {
public:
    // Opens the database (creating its schema), loads TLS files and binds the address.
    // Throws StoreError::internal with a message for the operator when any of it fails.
    static std::unique_ptr<StoreServer> create(ServerSettings settings);
    ~StoreServer();
    StoreServer(const StoreServer&) = delete;
    StoreServer& operator=(const StoreServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:8787": where this server is reached.
    [[nodiscard]] const std::string& address() const { return m_address; }
    // The --metrics-listen port (0 picks one); 0 without that listener.
    [[nodiscard]] int metrics_port() const;

    // Serves until stop() is called from another thread.
    void run();
    // Returns once run() has started accepting, so a stop() after it cannot be missed.
    void wait_until_running() const;
    void stop();

private:
    StoreServer() = default;
    Response handle(Request& request);
    // The edge: a refusal or failure becomes its JSON answer here and nowhere else.
    Response answer(const Request& request, const StoreError& error) const;
    Response refuse(const Request& request, int status) const;
    void finish(const Request& request, Response& response) const;
    void preflight(const Request& request, Response& response) const;
    // GET /metrics: 401 without the bearer token when one is set.
    void metrics(const Request& request, Response& response) const;
    // The separate metrics listener: /metrics and nothing else.
    Response handle_metrics_listener(Request& request);

    // Open for the server's whole life, so that `restore` knows the database is in use.
    std::unique_ptr<Database> m_presence;
    std::unique_ptr<ApiContext> m_context;
    Router m_router;
    std::unique_ptr<HttpServer> m_http;
    std::string m_metrics_token;                // empty: none asked
    std::unique_ptr<HttpServer> m_metrics_http; // --metrics-listen
    std::thread m_metrics_thread;
    int m_port = 0;
    std::string m_address;
};

} // namespace brambledock::store
