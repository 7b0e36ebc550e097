/*
 * Exercises the wire formats without a web view: requests and messages are written out by hand,
 * turned into calls, and answers are turned back into responses or scripts. Besides the plain
 * cases, the tests pin down what is refused: foreign addresses, mismatched origins, wrong methods
 * and malformed messages.
 */
#include "bridge/transport/ipc_protocol.h"

#include <gtest/gtest.h>

namespace brambledock::bridge {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(IpcProtocol, CommandNamesComeFromTheDecodedPath) {
    // Escapes work with hex digits in either case, and the query and fragment are dropped. Invalid
    // escapes stay as literal text instead of failing the call. An empty name, another host and
    // another scheme each give no command.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"ipc://localhost/greet", "greet"},
        {"ipc://localhost/plugin%3Aupdater%7Ccheck", "plugin:updater|check"},
        {"ipc://localhost/plugin%3aupdater%7ccheck?x=1#y", "plugin:updater|check"},
        {"ipc://localhost/bad%zzescape%", "bad%zzescape%"},
        {"ipc://localhost/", std::nullopt},
        {"ipc://elsewhere/greet", std::nullopt},
        {"bramble://localhost/greet", std::nullopt},
    };
    for (const auto& [uri, command] : cases)
        EXPECT_EQ(command_from_ipc_uri(uri), command) << uri;
}

TEST(IpcProtocol, TheCallingOriginIsThePagesUnlessTheRequestNamesAnother) {
    EXPECT_EQ(origin_of("bramble://localhost/"), "bramble://localhost");
    // Scheme and host are lower-cased, and the path, query and fragment are dropped; the next case
    // shows that a port is kept.
    EXPECT_EQ(origin_of("BRAMBLE://LocalHost/store?x#y"), "bramble://localhost");
    EXPECT_EQ(origin_of("http://127.0.0.1:8787/foreign"), "http://127.0.0.1:8787");
    // The text before "@" is user information, so the host here is not localhost. The two cases
    // after it have no "://" and so no origin either.
    EXPECT_EQ(origin_of("bramble://localhost@evil.example/"), "");
    EXPECT_EQ(origin_of("about:blank"), "");
    EXPECT_EQ(origin_of(""), "");

    EXPECT_EQ(calling_origin("bramble://localhost/store", std::nullopt), "bramble://localhost");
    EXPECT_EQ(calling_origin("bramble://localhost/store", "bramble://localhost"), "bramble://localhost");
    EXPECT_EQ(calling_origin("bramble://localhost/store", "https://evil.example"), "");
    // A foreign page cannot gain the interface's origin by naming it in the header: the two
    // disagree, so the result is empty.
    EXPECT_EQ(calling_origin("https://evil.example/", "bramble://localhost"), "");
    // Without a header the page's own origin comes back, foreign or not; refusing it is up to
    // whoever compares it with the interface's.
    EXPECT_EQ(calling_origin("https://evil.example/", std::nullopt), "https://evil.example");
}

TEST(IpcProtocol, ARequestBecomesACallWithItsKeyAndBody) {
    // The header names differ in letter case from the constants on purpose, to show that lookup
    // ignores case.
    IpcHttpRequest request{"POST",
                           "ipc://localhost/greet",
                           {{"content-type", "application/json"}, {"BRAMBLE-INVOKE-KEY", "k"}},
                           bytes_of(R"({"name":"Ana"})")};
    auto call = call_from_ipc_request(request, 3, "bramble://localhost");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->webview, 3U);
    EXPECT_EQ(call->command, "greet");
    EXPECT_EQ(call->invoke_key, "k");
    EXPECT_EQ(call->body.kind, CallBody::Kind::JsonText);
    EXPECT_EQ(call->body.json_text, R"({"name":"Ana"})");

    // Replacing the headers also removes the key, so this covers two things: the raw body kind,
    // and a call without a key that is still built, with an empty one.
    request.headers = {{"Content-Type", "application/octet-stream"}};
    call = call_from_ipc_request(request, 3, "bramble://localhost");
    EXPECT_EQ(call->body.kind, CallBody::Kind::RawBytes);
    EXPECT_EQ(call->invoke_key, "");

    // Only the method changes here, so the refusal cannot come from the address or the body.
    request.method = "GET";
    EXPECT_FALSE(call_from_ipc_request(request, 3, "bramble://localhost").has_value());
}

TEST(IpcProtocol, AnswersSayOkOrErrorAndLetOnlyTheInterfaceReadThem) {
    const auto ok = ipc_answer_response(Answer{true, Json("hi")}, "bramble://localhost");
    EXPECT_EQ(ok.content_type, "application/json");
    // The body is JSON text, so the string keeps its quotes: four bytes for "hi".
    EXPECT_EQ(ok.body, bytes_of("\"hi\""));
    EXPECT_EQ(header_value(ok.headers, "bramble-response"), "ok");
    EXPECT_EQ(header_value(ok.headers, "Access-Control-Allow-Origin"), "bramble://localhost");
    EXPECT_EQ(header_value(ok.headers, "Access-Control-Expose-Headers"), "Bramble-Response");

    const auto raw = ipc_answer_response(Answer{true, Payload(Bytes{1})}, "bramble://localhost");
    EXPECT_EQ(raw.content_type, "application/octet-stream");
    EXPECT_EQ(raw.body, Bytes{1});
    // An error differs from a success by the response header, not by the form of its body.
    const auto error = ipc_answer_response(Answer{false, Json("no")}, "bramble://localhost");
    EXPECT_EQ(header_value(error.headers, "Bramble-Response"), "error");

    // The requested names must come back unchanged, since the web view allows the real call only
    // the headers that are listed.
    const IpcHttpRequest preflight{"OPTIONS",
                                   "ipc://localhost/greet",
                                   {{"Access-Control-Request-Headers", "content-type,bramble-invoke-key"}},
                                   {}};
    const auto allowed = ipc_preflight_response(preflight, "bramble://localhost", "bramble://localhost");
    EXPECT_EQ(header_value(allowed.headers, "Access-Control-Allow-Headers"),
              "content-type,bramble-invoke-key");
    EXPECT_EQ(header_value(allowed.headers, "Access-Control-Allow-Origin"), "bramble://localhost");
    const auto refused = ipc_preflight_response(preflight, "https://evil.example", "bramble://localhost");
    // The header must be absent, not merely empty or set to another origin.
    EXPECT_FALSE(header_value(refused.headers, "Access-Control-Allow-Origin").has_value());
}

TEST(IpcProtocol, FallbackMessagesCarryTheCallAndItsCallbackIds) {
    // The error id is the largest that fits in 32 bits. The "options" member is there to show that
    // fields the parser does not read are tolerated.
    const auto call = parse_fallback_message(
        R"({"cmd":"greet","callback":1,"error":4294967295,"payload":{"name":"Ana"},"options":{"customProtocolIpcBlocked":true},"invokeKey":"k"})",
        2, "bramble://localhost");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->request.command, "greet");
    EXPECT_EQ(call->request.invoke_key, "k");
    EXPECT_EQ(call->request.body.json, (Json{{"name", "Ana"}}));
    EXPECT_EQ(call->error, 4294967295U);
    // The same call settles through id 1 on success and through the error id on failure, with the
    // answer's JSON as the argument.
    EXPECT_EQ(fallback_answer_script(*call, Answer{true, Json("hi")}),
              "window.__BRAMBLE_INTERNALS__.runCallback(1, \"hi\")");
    EXPECT_EQ(fallback_answer_script(*call, Answer{false, Json("no")}),
              "window.__BRAMBLE_INTERNALS__.runCallback(4294967295, \"no\")");

    // In turn: not JSON, not an object, no command, no error id, ids just below and just above the
    // 32-bit range, and a command that is not a string.
    for (const auto* broken :
         {"not json", "[]", R"({"callback":1,"error":2})", R"({"cmd":"greet","callback":1})",
          R"({"cmd":"greet","callback":-1,"error":2})", R"({"cmd":"greet","callback":4294967296,"error":2})",
          R"({"cmd":5,"callback":1,"error":2})"})
        EXPECT_FALSE(parse_fallback_message(broken, 2, "bramble://localhost").has_value()) << broken;
}

} // namespace
} // namespace brambledock::bridge
