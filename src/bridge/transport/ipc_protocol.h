// The two transports' wire formats, apart from the web view: the ipc scheme
// ("POST ipc://localhost/<url-encoded command>") and the message-handler fallback (one
// JSON text per call). The platform layer moves bytes; these functions give them meaning.
#pragma once

#include "bridge/bridge.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brambledock::bridge {

inline constexpr std::string_view ipc_scheme = "ipc";
inline constexpr std::string_view ipc_base_url = "ipc://localhost/";
// The web view's message handler that carries the fallback transport.
inline constexpr std::string_view fallback_handler_name = "ipc";

inline constexpr std::string_view header_callback = "Bramble-Callback";
inline constexpr std::string_view header_error = "Bramble-Error";
inline constexpr std::string_view header_invoke_key = "Bramble-Invoke-Key";
// On answers: "ok" or "error".
inline constexpr std::string_view header_response = "Bramble-Response";

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct IpcHttpRequest {
    std::string method;
    std::string uri;
    HttpHeaders headers;
    Bytes body;
};

struct IpcHttpResponse {
    int status = 200;
    std::string content_type;
    HttpHeaders headers;
    Bytes body;
};

// "scheme://host[:port]" of an absolute address, "" when it has none. Lower-cased
// scheme and host, as the web view writes origins.
std::string origin_of(std::string_view uri);

// The origin to check a call against: the page's, or "" (no origin at all) when the
// request's Origin header names another, so that the call is refused if either is foreign.
std::string calling_origin(std::string_view page_uri, const std::optional<std::string>& origin_header);

// Case-insensitive header lookup.
std::optional<std::string> header_value(const HttpHeaders& headers, std::string_view name);

// "ipc://localhost/plugin%3Aupdater%7Ccheck" → "plugin:updater|check"; nullopt for any
// other address.
std::optional<std::string> command_from_ipc_uri(std::string_view uri);

// The call in a POST of the ipc scheme; nullopt when it is not one (wrong address or
// method). `origin` is the calling page's origin as the platform layer found it.
std::optional<CallRequest> call_from_ipc_request(const IpcHttpRequest& request, WebViewId webview,
                                                 std::string origin);

// The answer of a call, with the CORS headers that let the interface's origin read it.
IpcHttpResponse ipc_answer_response(const Answer& answer, std::string_view interface_origin);
// The answer to the CORS preflight (OPTIONS) that the page's custom headers cause. Only
// the interface's origin gets permission; any other origin's request then fails in the
// web view before it reaches the bridge.
IpcHttpResponse ipc_preflight_response(const IpcHttpRequest& request, std::string_view request_origin,
                                       std::string_view interface_origin);

struct FallbackCall {
    CallRequest request;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
};

// One message of the fallback transport; nullopt when it is not a well-formed call (the
// page gets no answer then: there are no callback ids to answer to).
std::optional<FallbackCall> parse_fallback_message(std::string_view text, WebViewId webview,
                                                   std::string origin);

// The script that settles a fallback call in the page.
std::string fallback_answer_script(const FallbackCall& call, const Answer& answer);

} // namespace brambledock::bridge
