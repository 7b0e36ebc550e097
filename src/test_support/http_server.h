// A real HTTP server on a loopback port the system picks, running on its own thread for the
// length of one test. Routes are registered before start(). The https kind serves a
// certificate made for the test (so clients must accept invalid certificates).
#pragma once

#include "test_support/scratch_dir.h"

#include <httplib.h>
#include <memory>
#include <string>
#include <thread>

namespace brambledock::test_support {

enum class Scheme { Http, Https };

class TestServer {
public:
    explicit TestServer(Scheme scheme = Scheme::Http);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& routes() { return *m_server; }
    void start();
    std::string url(const std::string& path) const;

private:
    Scheme m_scheme;
    ScratchDir m_certificate_dir;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace brambledock::test_support
