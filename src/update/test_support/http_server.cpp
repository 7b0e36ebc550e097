#include "update/test_support/http_server.h"

#include <chrono>
#include <stdexcept>

namespace brambledock::update::testing {

void TestServer::start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("cannot bind a loopback port");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() only reaches a server that is already running: wait for it, or a short test could
    // stop it too early and then wait forever for its thread.
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string TestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace brambledock::update::testing
