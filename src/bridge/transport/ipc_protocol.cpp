/*
 * Translates between the two transports' wire forms and the bridge's calls and answers. An ipc
 * request or a fallback message becomes a CallRequest carrying the origin that the caller of these
 * functions worked out. The answer goes back as an HTTP-like response or as a script that runs one
 * of the page's two callbacks. Nothing here checks the invoke key or permissions; malformed input
 * gives nullopt or an empty origin rather than an exception.
 */
#include "bridge/transport/ipc_protocol.h"

#include "bridge/page_scripts.h"
#include "common/case_insensitive.h"
#include "common/percent_decode.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace brambledock::bridge {

namespace {

// Accepts 0 to 4294967295. The range is tested on the 64-bit value before narrowing, because
// 4294967296 would otherwise wrap to 0, a different callback id.
std::optional<std::uint32_t> parse_id(const Json& value) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > UINT32_MAX)
        return std::nullopt;
    return value.get<std::uint32_t>();
}

Bytes to_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

std::string origin_of(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0)
        return "";
    const auto authority_start = scheme_end + 3;
    const auto authority_end = uri.find_first_of("/?#", authority_start);
    auto authority = uri.substr(authority_start, authority_end == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : authority_end - authority_start);
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return "";
    std::string origin(uri.substr(0, authority_start));
    origin += authority;
    std::ranges::transform(origin, origin.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return origin;
}

std::string calling_origin(std::string_view page_uri, const std::optional<std::string>& origin_header) {
    auto page = origin_of(page_uri);
    // The header is compared exactly with the lower-cased page origin, so a header in other letter
    // case, or the text "null", also gives "".
    if (origin_header && *origin_header != page)
        return "";
    return page;
}

std::optional<std::string> header_value(const HttpHeaders& headers, std::string_view name) {
    // When a header is repeated, the first one counts.
    for (const auto& [key, value] : headers)
        if (equals_ignoring_case(key, name))
            return value;
    return std::nullopt;
}

std::optional<std::string> command_from_ipc_uri(std::string_view uri) {
    if (!uri.starts_with(ipc_base_url))
        return std::nullopt;
    uri.remove_prefix(ipc_base_url.size());
    // The query and fragment are cut before decoding, so an encoded "%3F" or "%23" stays part of
    // the command name.
    uri = uri.substr(0, uri.find_first_of("?#"));
    auto command = percent_decode(uri);
    if (command.empty())
        return std::nullopt;
    return command;
}

std::optional<CallRequest> call_from_ipc_request(const IpcHttpRequest& request, WebViewId webview,
                                                 std::string origin) {
    if (request.method != "POST")
        return std::nullopt;
    auto command = command_from_ipc_uri(request.uri);
    if (!command)
        return std::nullopt;
    CallRequest call;
    call.webview = webview;
    call.origin = std::move(origin);
    call.command = std::move(*command);
    // A missing key becomes "" and the call is still built; judging the key is left to the bridge.
    call.invoke_key = header_value(request.headers, header_invoke_key).value_or("");
    const auto type = header_value(request.headers, "Content-Type").value_or("application/json");
    // A prefix test, so parameters after the media type do no harm. Any other type, or none, is
    // taken as JSON text, which is not parsed here.
    if (type.starts_with("application/octet-stream"))
        call.body = CallBody::from_raw(request.body);
    else
        call.body = CallBody::from_json_text(std::string(request.body.begin(), request.body.end()));
    return call;
}

IpcHttpResponse ipc_answer_response(const Answer& answer, std::string_view interface_origin) {
    IpcHttpResponse response;
    if (answer.body.is_bytes()) {
        response.content_type = "application/octet-stream";
        response.body = answer.body.bytes();
    } else {
        response.content_type = "application/json";
        response.body = to_bytes(json_text(answer.body.json()));
    }
    // The status stays 200 for failed commands too, so the page learns the outcome from the
    // response header. A page of another origin than ipc can read that custom header only because
    // it is exposed here.
    response.headers = {
        {std::string(header_response), answer.ok ? "ok" : "error"},
        {"Access-Control-Allow-Origin", std::string(interface_origin)},
        {"Access-Control-Expose-Headers", std::string(header_response)},
    };
    return response;
}

IpcHttpResponse ipc_preflight_response(const IpcHttpRequest& request, std::string_view request_origin,
                                       std::string_view interface_origin) {
    IpcHttpResponse response;
    response.status = 204;
    response.content_type = "text/plain";
    if (request_origin != interface_origin)
        return response; // no CORS permission: the web view stops the call
    // The requested header names are echoed back, so the page's custom headers need no list here.
    // The web view may reuse this permission for 600 seconds.
    response.headers = {
        {"Access-Control-Allow-Origin", std::string(interface_origin)},
        {"Access-Control-Allow-Methods", "POST"},
        {"Access-Control-Allow-Headers",
         header_value(request.headers, "Access-Control-Request-Headers").value_or("Content-Type")},
        {"Access-Control-Max-Age", "600"},
    };
    return response;
}

std::optional<FallbackCall> parse_fallback_message(std::string_view text, WebViewId webview,
                                                   std::string origin) {
    // With exceptions turned off, broken text parses to a discarded value, which is not an object,
    // so the next test covers both bad JSON and JSON of another kind.
    const auto message = Json::parse(text, nullptr, false);
    if (!message.is_object())
        return std::nullopt;
    const auto cmd = message.find("cmd");
    const auto callback = message.find("callback");
    const auto error = message.find("error");
    if (cmd == message.end() || !cmd->is_string() || callback == message.end() || error == message.end())
        return std::nullopt;
    const auto callback_id = parse_id(*callback);
    const auto error_id = parse_id(*error);
    if (!callback_id || !error_id)
        return std::nullopt;

    FallbackCall call;
    call.callback = *callback_id;
    call.error = *error_id;
    call.request.webview = webview;
    call.request.origin = std::move(origin);
    call.request.command = cmd->get<std::string>();
    // A missing or non-string key does not spoil the message: its callback ids are valid, so the
    // call can still be answered.
    if (const auto key = message.find("invokeKey"); key != message.end() && key->is_string())
        call.request.invoke_key = key->get<std::string>();
    const auto payload = message.find("payload");
    // Without a payload the command sees an empty object; a payload that is present is passed on
    // whatever its JSON type, null included.
    call.request.body = CallBody::from_json(payload == message.end() ? Json::object() : *payload);
    return call;
}

// Reads only the two ids of `call`, never its request, so callers may pass one whose request is
// empty.
std::string fallback_answer_script(const FallbackCall& call, const Answer& answer) {
    return callback_script(answer.ok ? call.callback : call.error, js_expression(answer.body));
}

} // namespace brambledock::bridge
