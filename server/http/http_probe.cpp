/*
 * Splits a probe URL into host, port and path, then uses them for one blocking GET on a fresh
 * connection. Parsing touches no network, and both steps report failure through Result.
 */
#include "server/http/http_probe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace brambledock::store {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

Result<ProbeTarget> parse_probe_url(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) {
        return Error("--url: expected http://HOST:PORT/PATH");
    }
    const auto rest = std::string_view(url).substr(scheme.size());
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    ProbeTarget target;
    // Without a slash the authority is all of the rest: "h:80" gives path "/", while "h:80/a?b"
    // keeps "/a?b", query included.
    target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // The last colon, since an IPv6 host has its own: "[::1]:8080" splits before 8080, and "[::1]"
    // alone fails the digit check on "1]".
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == authority.size() ||
        authority.substr(colon + 1).find_first_not_of("0123456789") != std::string_view::npos) {
        return Error("--url: expected http://HOST:PORT/PATH with a port");
    }
    auto host = authority.substr(0, colon);
    if (host.starts_with("[") && host.ends_with("]")) {
        // The resolver wants the bare address: "[::1]" becomes "::1".
        host = host.substr(1, host.size() - 2);
    }
    // Checked after the brackets go, so "[]:80" is refused like ":80".
    if (host.empty()) {
        return Error("--url: expected http://HOST:PORT/PATH with a host");
    }
    target.host = std::string(host);
    target.port = std::string(authority.substr(colon + 1));
    return target;
}

Result<int> probe_status(const ProbeTarget& target, std::chrono::milliseconds timeout) {
    try {
        boost::asio::io_context io;
        tcp::resolver resolver(io);
        beast::tcp_stream stream(io);
        stream.expires_after(timeout);
        stream.connect(resolver.resolve(target.host, target.port));
        http::request<http::empty_body> request(http::verb::get, target.path, 11);
        request.set(http::field::host, target.host);
        request.set(http::field::user_agent, "brambledock-store probe");
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        // The answer is already read, so a failed shutdown must not throw and lose it.
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        // Any status counts as success here, even 503; the caller judges it.
        return static_cast<int>(response.result_int());
    } catch (const std::exception& error) {
        return Error(std::string(error.what()));
    }
}

} // namespace brambledock::store
