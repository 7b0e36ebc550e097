/*
 * Sends one GET request over plain TCP or TLS and answers the status code. A ProbeTarget is built
 * either from a typed URL by parse_probe_url or from the server's settings by readiness_target_of.
 * probe_status then picks plain_status or tls_status, which connect, share exchange for the
 * request itself and close again. Each call has its own io_context and connection, so probes share
 * no state. Failures travel as exceptions up to probe_status, which turns them into an Error.
 */
#include "server/cli/http_probe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/x509_vfy.h>

namespace brambledock::store {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

// The overload with an error code reports a host name as a plain "no" instead of throwing. IPv6
// text must come without brackets, which is how ProbeTarget stores it.
bool is_ip_address(const std::string& host) {
    boost::system::error_code error;
    boost::asio::ip::make_address(host, error);
    return !error;
}

// A template, so that the same steps run over a bare TCP stream and a TLS one. The 11 means
// HTTP/1.1. The whole response is read before the status is answered, redirects are not followed,
// and failures throw.
template <typename Stream> int exchange(Stream& stream, const ProbeTarget& target) {
    http::request<http::empty_body> request(http::verb::get, target.path, 11);
    request.set(http::field::host, target.host);
    request.set(http::field::user_agent, "brambledock-store probe");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return static_cast<int>(response.result_int());
}

int plain_status(const ProbeTarget& target, std::chrono::milliseconds timeout) {
    boost::asio::io_context io;
    tcp::resolver resolver(io);
    beast::tcp_stream stream(io);
    stream.expires_after(timeout);
    stream.connect(resolver.resolve(target.host, target.port));
    const auto status = exchange(stream, target);
    // The status is already known here, so an error while closing must not turn the probe into a
    // failure.
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return status;
}

int tls_status(const ProbeTarget& target, std::chrono::milliseconds timeout) {
    ssl::context context(ssl::context::tls_client);
    context.set_verify_mode(ssl::verify_peer);
    if (target.trusted_certificates.empty()) {
        context.set_default_verify_paths();
    } else {
        context.load_verify_file(target.trusted_certificates.string());
        // The server's own certificate is trusted as it is, whether or not it is a CA's.
        X509_STORE_set_flags(SSL_CTX_get_cert_store(context.native_handle()), X509_V_FLAG_PARTIAL_CHAIN);
    }
    boost::asio::io_context io;
    tcp::resolver resolver(io);
    beast::ssl_stream<beast::tcp_stream> stream(io, context);
    // The server name sent in the handshake may be a DNS name but not an IP address, so addresses
    // skip this step. It has to be set before the handshake, which is when it is sent.
    if (!is_ip_address(target.host) &&
        !SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str())) {
        throw std::runtime_error("cannot name the host for TLS");
    }
    // The name is checked only against the system's trust store. With a given certificate file the
    // probe may go to a loopback address that the certificate does not name, and a name check
    // would then fail.
    if (target.trusted_certificates.empty()) {
        stream.set_verify_callback(ssl::host_name_verification(target.host));
    }
    beast::get_lowest_layer(stream).expires_after(timeout);
    beast::get_lowest_layer(stream).connect(resolver.resolve(target.host, target.port));
    stream.handshake(ssl::stream_base::client);
    const auto status = exchange(stream, target);
    beast::error_code ignored;
    stream.shutdown(ignored);
    return status;
}

} // namespace

std::string ProbeTarget::url() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "https://" : "http://") + (v6 ? "[" + host + "]" : host) + ":" + port + path;
}

Result<ProbeTarget> parse_probe_url(const std::string& url) {
    ProbeTarget target;
    std::string_view rest = url;
    if (rest.starts_with("https://")) {
        target.tls = true;
        rest.remove_prefix(8);
    } else if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else {
        return Error("--url: expected http(s)://HOST:PORT/PATH");
    }
    // Without a slash, find answers npos, so substr takes all of the rest as the authority and the
    // path becomes "/".
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // The last colon is the one before the port, even with an IPv6 host. For "[::1]" without a
    // port, the text after it is "1]", which is not all digits and is refused.
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == authority.size() ||
        authority.substr(colon + 1).find_first_not_of("0123456789") != std::string_view::npos) {
        return Error("--url: expected http(s)://HOST:PORT/PATH with a port");
    }
    auto host = authority.substr(0, colon);
    if (host.starts_with("[") && host.ends_with("]")) {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) {
        return Error("--url: expected http(s)://HOST:PORT/PATH with a host");
    }
    target.host = std::string(host);
    target.port = std::string(authority.substr(colon + 1));
    return target;
}

ProbeTarget readiness_target_of(const ServerSettings& settings) {
    ProbeTarget target;
    target.host = settings.host;
    // Only these two exact spellings are translated; another host is used as it stands in the
    // settings.
    if (target.host == "0.0.0.0") {
        target.host = "127.0.0.1";
    } else if (target.host == "::") {
        target.host = "::1";
    }
    target.port = std::to_string(settings.port);
    target.path = "/readyz";
    if (settings.tls) {
        target.tls = true;
        target.trusted_certificates = settings.tls->certificate;
    }
    return target;
}

// A status such as 503 is a value here, not an Error, so the caller has to judge the number. An
// Error means that no status was obtained.
Result<int> probe_status(const ProbeTarget& target, std::chrono::milliseconds timeout) {
    try {
        return target.tls ? tls_status(target, timeout) : plain_status(target, timeout);
    } catch (const std::exception& error) {
        return Error(std::string(error.what()));
    }
}

} // namespace brambledock::store
