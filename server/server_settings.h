// Everything `serve` can be told; the defaults are those of a small store on loopback.
#pragma once

#include "accounts_store.h"
#include "assets/origin.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::store {

// Unix seconds; tests replace it to move time forward.
using Clock = std::function<std::int64_t()>;
std::int64_t system_clock_seconds();

struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

inline constexpr std::string_view kInterfaceOrigin = assets::interface_origin;

struct ServerSettings {
    std::filesystem::path database;
    std::string host = "127.0.0.1";
    int port = 8787; // 0: any free port
    std::optional<TlsFiles> tls;
    // Origins admitted to credentialed cross-origin calls and to state-changing requests.
    std::vector<std::string> allowed_origins{std::string(kInterfaceOrigin)};
    // Base of the release urls in the manifest; empty: the listen address.
    std::string public_url;
    std::int64_t session_lifetime_seconds = 30 * 24 * 3600;
    SignInThrottle throttle;
    std::size_t max_body_bytes = 1024 * 1024;
    int threads = 32; // each keep-alive connection holds one while it is open
    bool access_log = true;
    Clock clock = system_clock_seconds;
};

} // namespace brambledock::store
