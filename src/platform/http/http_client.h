// GET requests over the system's HTTP stack (libsoup 3 on Linux, the one WebKitGTK already
// brings; WinHTTP on Windows): TLS against the system's roots, the proxy of the environment or
// the desktop unless the caller names one, the caller's time limit for the whole request, a
// stall limit for a server that stops sending, redirects that never leave https once on it,
// and the body handed over piece by piece as it arrives.
#pragma once

#include "common/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::platform::http {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

using HttpHeaders = std::vector<HttpHeader>;

// Certificate checks the settings may switch off (both on unless a "dangerous" switch says so).
struct TlsChecks {
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
};

// A transfer that receives nothing (no head, no body) for this long fails, time limit or not.
inline constexpr std::chrono::milliseconds default_stall_limit{30'000};

struct HttpRequest {
    std::string url;
    HttpHeaders headers;
    std::string user_agent;
    std::optional<std::chrono::milliseconds> timeout; // none: no time limit
    std::chrono::milliseconds stall_limit = default_stall_limit;
    std::optional<std::string> proxy; // none: the environment's, else the desktop's proxy settings
    TlsChecks tls;
    // A release file rather than a manifest: received through a buffer large enough that a
    // fast transfer costs few calls per megabyte, held only while the transfer runs.
    bool large_body = false;
    // Lets another thread end the transfer at once, also while the server sends nothing:
    // http_get then fails with stopped_text.
    std::stop_token stop{};
};

struct ResponseHead {
    long status = 0;
    std::string reason;                          // the standard phrase for the status
    std::optional<std::uint64_t> content_length; // none when missing or not a number
    // All of the final response's headers, in order. Names are as received, except that
    // libsoup spells the common ones its own way: compare them without regard to case.
    HttpHeaders headers;
};

enum class Flow { Continue, Stop };

// Receives one response: its head once (before any body, also when there is none), then each
// piece of body. Returning Stop ends the transfer quietly; the receiver knows why.
class ResponseReceiver {
public:
    virtual ~ResponseReceiver() = default;
    virtual Flow on_head(const ResponseHead& head) = 0;
    virtual Flow on_body(std::span<const std::byte> piece) = 0;
};

// Runs the request (its headers sent as given, a Range among them answered by 206 like any
// status). Fails with the transport's message (connection, TLS, time-out, stall, a stop,
// redirect from https to http, bad proxy); succeeds when the response was received in full or
// the receiver stopped it.
Result<Ok> http_get(const HttpRequest& request, ResponseReceiver& receiver);

// Why a transfer failed, for callers that act on it rather than show it.
enum class FailureKind { Other, Stalled, Stopped };

// The same, also setting `kind` when it fails.
Result<Ok> http_get(const HttpRequest& request, ResponseReceiver& receiver, FailureKind& kind);

// How a stalled transfer is described: "the server sent nothing for 30 s".
std::string stall_text(std::chrono::milliseconds limit);
inline constexpr std::string_view https_downgrade_text = "a redirect from https to plain http was refused";
inline constexpr std::string_view stopped_text = "the transfer was stopped";

// The standard reason phrase for an HTTP status ("Not Found" for 404), empty when unknown.
std::string_view reason_phrase(long status);

// Validates a proxy address the caller gives.
Result<Ok> validate_proxy_url(const std::string& proxy);

} // namespace brambledock::platform::http
