// A plain-HTTP GET for the command line: `brambledock-store probe`, which systemd runs after
// starting the server to wait until it is ready.
#pragma once

#include "common/result.h"

#include <chrono>
#include <string>

namespace brambledock::store {

struct ProbeTarget {
    std::string host;
    std::string port;
    std::string path; // "/readyz"
};

// "http://HOST:PORT/PATH" ("[v6]" hosts too); HTTPS is not spoken here.
Result<ProbeTarget> parse_probe_url(const std::string& url);

// The status of one GET, or why there was none; gives up after `timeout`.
Result<int> probe_status(const ProbeTarget& target, std::chrono::milliseconds timeout);

} // namespace brambledock::store
