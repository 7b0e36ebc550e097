// One GET for the command line, over HTTP or HTTPS: `brambledock-store probe`, which systemd
// runs after starting the server to wait until it is ready.
#pragma once

#include "common/result.h"
#include "server/api/server_settings.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace brambledock::store {

struct ProbeTarget {
    std::string host;
    std::string port;
    std::string path; // "/readyz"
    bool tls = false;
    // With TLS: the certificates trusted, any of them as an anchor (the server's own
    // certificate file), the host name then unchecked; empty: the system's trust store
    // and the host name checked.
    std::filesystem::path trusted_certificates;

    [[nodiscard]] std::string url() const;
};

// "http://HOST:PORT/PATH" or "https://HOST:PORT/PATH" ("[v6]" hosts too).
Result<ProbeTarget> parse_probe_url(const std::string& url);

// The readiness address of the server that `settings` start: its listen address (a
// wildcard one reached on loopback), over TLS trusting its own certificate when it speaks TLS.
ProbeTarget readiness_target_of(const ServerSettings& settings);

// The status of one GET, or why there was none; gives up after `timeout`.
Result<int> probe_status(const ProbeTarget& target, std::chrono::milliseconds timeout);

} // namespace brambledock::store
