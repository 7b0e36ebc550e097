/*
 * Runs an httplib server, plain or with TLS, for tests that make real requests. The constructor
 * only creates the server object, so a test can add its routes before start() binds a port and
 * begins to listen on a second thread. The destructor stops the server and joins that thread.
 * url() needs the port, so it gives a usable address only after start().
 */
#include "test_support/http_server.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace brambledock::test_support {

TestServer::TestServer(Scheme scheme) : m_scheme(scheme) {
    if (scheme == Scheme::Http) {
        m_server = std::make_unique<httplib::Server>();
        return;
    }
    // SSLServer reads both files when it is constructed, so they are made first, in a directory
    // that belongs to this object.
    const auto key = m_certificate_dir / "key.pem";
    const auto certificate = m_certificate_dir / "cert.pem";
    const auto command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                         "-subj /CN=127.0.0.1 -keyout " +
                         shell_quote(key.string()) + " -out " + shell_quote(certificate.string()) +
                         " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot make a test certificate with openssl");
    m_server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
}

void TestServer::start() {
    // Binding happens on the caller's thread, so the port is known and a failure can be thrown
    // from here; only the blocking listen loop moves to the other thread.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("cannot bind a loopback port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that is already running: wait for it, or a short test could
    // stop it too early and then wait forever for its thread.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
    m_server->stop();
    // There is no thread to join when start() was never called or failed to bind.
    if (m_thread.joinable())
        m_thread.join();
}

std::string TestServer::url(const std::string& path) const {
    return (m_scheme == Scheme::Https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) +
           path;
}

} // namespace brambledock::test_support
