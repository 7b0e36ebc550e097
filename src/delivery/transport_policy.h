// The rule every download of the program and of its games is held to: which addresses may be
// fetched, how large a body may be, how long a silent server is waited for; and why a
// transfer failed, as a kind the caller can act on rather than a text to search.
#pragma once

#include "common/result.h"
#include "delivery/http_header.h"
#include "delivery/url.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace brambledock::delivery {

// Plain HTTP to this machine is fine for development and test builds, whose store server runs
// on loopback; anything else must use https unless the policy's insecure switch says otherwise.
enum class LoopbackHttp { Refused, Allowed };

struct TransportPolicy {
    LoopbackHttp loopback_http = LoopbackHttp::Refused; // what the build allows
    bool allow_insecure = false;                        // any scheme: a "dangerous" setting
    std::uint64_t max_bytes = 0;                        // the largest body accepted; 0: no cap
    std::chrono::milliseconds stall_limit = default_stall_limit;
};

inline constexpr std::string_view insecure_download_text =
    "The release's download URL must use a secure protocol like `https`.";

// https, or plain http to loopback where the policy allows it, or anything when the insecure
// switch is on.
bool is_allowed_transport(const ParsedUrl& url, const TransportPolicy& policy);

// The same for a URL text, which must be absolute; refused with insecure_download_text.
Result<Ok> check_transport(const std::string& url, const TransportPolicy& policy);

// Whether `bytes` is past the policy's size cap.
bool exceeds_size_cap(std::uint64_t bytes, const TransportPolicy& policy);

enum class TransportError { Stalled, Stopped, TooLarge, Network };

struct TransportFailure {
    TransportError kind = TransportError::Network;
    std::string text; // the transport's own words, which name the address
};

std::string too_large_body_text(std::uint64_t max_bytes);

// Runs the request under the policy's stall limit and size cap (a body announced or grown past
// it ends the transfer as TooLarge). Succeeds like http_get: received in full, or stopped by
// the receiver.
Result<Ok, TransportFailure> fetch(HttpRequest request, ResponseReceiver& receiver,
                                   const TransportPolicy& policy);

} // namespace brambledock::delivery
