// The HTTP(S) server: binds the listen address, wires the routes, cross-origin answers and
// error bodies, and runs until stopped. One instance per process or test.
#pragma once

#include "server_settings.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace brambledock::store {

class ApiContext;

class StoreServer {
public:
    // Opens the database (creating its schema), loads TLS files and binds the address.
    // Throws std::runtime_error with a message for the operator when any of it fails.
    static std::unique_ptr<StoreServer> create(ServerSettings settings);
    ~StoreServer();
    StoreServer(const StoreServer&) = delete;
    StoreServer& operator=(const StoreServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:8787": where this server is reached.
    [[nodiscard]] const std::string& address() const { return m_address; }

    // Serves until stop() is called from another thread.
    void run();
    // Returns once run() has started accepting, so a stop() after it cannot be missed.
    void wait_until_running() const;
    void stop();

private:
    StoreServer() = default;
    void wire();

    std::unique_ptr<ApiContext> m_context;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = 0;
    std::string m_address;
};

} // namespace brambledock::store
