// A real HTTP server on a loopback port the system picks, running on its own thread for the
// length of one test. Routes are registered before start().
#pragma once

#include <httplib.h>
#include <string>
#include <thread>

namespace brambledock::update::testing {

class TestServer {
public:
    TestServer() = default;
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& routes() { return m_server; }
    void start();
    std::string url(const std::string& path) const;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace brambledock::update::testing
