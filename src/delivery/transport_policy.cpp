/*
 * Decides which addresses may be fetched and runs a download within the policy's limits. fetch()
 * puts a size-checking receiver between the HTTP client and the caller's receiver, then turns the
 * outcome into one kind of failure. It does not look at the address itself: check_transport() has
 * to be called for that beforehand.
 */
#include "delivery/transport_policy.h"

namespace brambledock::delivery {
namespace {

// Hands the response on, ending it once the body is past the cap.
class CappedReceiver final : public ResponseReceiver {
public:
    CappedReceiver(ResponseReceiver& inner, const TransportPolicy& policy)
        : m_inner(inner), m_policy(policy) {}

    bool too_large = false;

    Flow on_head(const ResponseHead& head) override {
        if (head.content_length && exceeds_size_cap(*head.content_length, m_policy)) {
            too_large = true;
            return Flow::Stop;
        }
        return m_inner.on_head(head);
    }

    Flow on_body(std::span<const std::byte> piece) override {
        // Counted before the piece is handed on, so the inner receiver never sees bytes past the
        // cap. With a cap of 100, pieces of 60 and 40 pass, and one byte more stops the transfer.
        // This also covers a response that announced no length or too small a one.
        m_received += piece.size();
        if (exceeds_size_cap(m_received, m_policy)) {
            too_large = true;
            return Flow::Stop;
        }
        return m_inner.on_body(piece);
    }

private:
    ResponseReceiver& m_inner;
    const TransportPolicy& m_policy;
    std::uint64_t m_received = 0;
};

TransportError error_of(platform::http::FailureKind kind) {
    switch (kind) {
    case platform::http::FailureKind::Stalled:
        return TransportError::Stalled;
    case platform::http::FailureKind::Stopped:
        return TransportError::Stopped;
    case platform::http::FailureKind::Other:
        break;
    }
    return TransportError::Network;
}

} // namespace

bool is_allowed_transport(const ParsedUrl& url, const TransportPolicy& policy) {
    if (url.scheme == "https" || policy.allow_insecure)
        return true;
    // Any other scheme ends here as refused, loopback or not.
    return url.scheme == "http" && policy.loopback_http == LoopbackHttp::Allowed &&
           is_loopback_host(url.host);
}

Result<Ok> check_transport(const std::string& url, const TransportPolicy& policy) {
    auto parsed = parse_absolute_url(url);
    if (!parsed)
        return Error{parsed.error()};
    if (!is_allowed_transport(parsed.value(), policy))
        return Error{std::string(insecure_download_text)};
    return Ok{};
}

bool exceeds_size_cap(std::uint64_t bytes, const TransportPolicy& policy) {
    return policy.max_bytes != 0 && bytes > policy.max_bytes;
}

std::string too_large_body_text(std::uint64_t max_bytes) {
    return "the body is larger than the largest download accepted (" + std::to_string(max_bytes) + " bytes)";
}

Result<Ok, TransportFailure> fetch(HttpRequest request, ResponseReceiver& receiver,
                                   const TransportPolicy& policy) {
    request.stall_limit = policy.stall_limit;
    CappedReceiver capped(receiver, policy);
    auto kind = platform::http::FailureKind::Other;
    auto sent = platform::http::http_get(request, capped, kind);
    // Asked first, because a transfer stopped by its receiver counts as a success for http_get():
    // without this, a body cut off at the cap would pass as complete.
    if (capped.too_large)
        return Error{TransportFailure{TransportError::TooLarge, too_large_body_text(policy.max_bytes)}};
    if (!sent)
        return Error{TransportFailure{error_of(kind), sent.error()}};
    return Ok{};
}

} // namespace brambledock::delivery
