/*
 * Builds the JavaScript text that the host runs in a page. The bootstrap is the embedded bridge
 * script with three placeholders filled in. Deliveries are composed in layers: a payload becomes
 * an expression, a channel message wraps that expression in an object with its index, and the
 * callback script puts the result into a call on the page's internals object. The functions keep
 * no state and only return text.
 */
#include "bridge/page_scripts.h"

#include "bridge/page/embedded_scripts.h"

namespace brambledock::bridge {

namespace {

constexpr std::string_view internals = "window.__BRAMBLE_INTERNALS__";

void replace_all(std::string& text, std::string_view token, std::string_view value) {
    // The search resumes behind the inserted value, so a value that contains the token is not
    // replaced again and the loop ends.
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

} // namespace

std::string json_text(const Json& json) {
    // The default error handler throws on invalid UTF-8; this one substitutes U+FFFD. An indent of
    // -1 keeps the text on one line, and non-ASCII characters stay unescaped.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string bridge_bootstrap_script(std::string_view os_name, std::string_view ipc_base,
                                    std::string_view invoke_key) {
    std::string script(embedded::bridge_script);
    // The placeholders are quoted string literals in the source; JSON text of a string is
    // a valid JavaScript string literal, so no value can break out of it.
    replace_all(script, "\"__BRAMBLE_OS_NAME__\"", json_text(std::string(os_name)));
    replace_all(script, "\"__BRAMBLE_IPC_BASE__\"", json_text(std::string(ipc_base)));
    // The token includes its quotes because the JSON text brings its own; matching the bare name
    // would leave doubled quotes.
    replace_all(script, "\"__BRAMBLE_INVOKE_KEY__\"", json_text(std::string(invoke_key)));
    return script;
}

std::string_view link_opener_script() {
    return embedded::link_opener_script;
}

std::string js_expression(const Payload& payload) {
    if (!payload.is_bytes())
        return json_text(payload.json());
    std::string text = "new Uint8Array([";
    bool first = true;
    for (const auto byte : payload.bytes()) {
        if (!first)
            text += ',';
        // A byte is promoted to int here, so 255 is written as the digits 255 and not as a
        // character.
        text += std::to_string(byte);
        first = false;
    }
    text += "]).buffer";
    return text;
}

std::string callback_script(std::uint32_t callback_id, std::string_view value_expression) {
    std::string script(internals);
    script += ".runCallback(";
    script += std::to_string(callback_id);
    script += ", ";
    // The expression goes in verbatim as code, so callers must pass finished JavaScript, such as
    // the output of js_expression, and never plain text.
    script += value_expression;
    script += ")";
    return script;
}

std::string channel_message_script(std::uint32_t channel_id, std::uint64_t index,
                                   std::string_view message_expression) {
    std::string value = "{message: ";
    value += message_expression;
    value += ", index: ";
    value += std::to_string(index);
    value += "}";
    return callback_script(channel_id, value);
}

std::string channel_end_script(std::uint32_t channel_id, std::uint64_t index) {
    return callback_script(channel_id, "{end: true, index: " + std::to_string(index) + "}");
}

std::string channel_fetch_script(std::uint32_t channel_id, std::uint64_t payload_id, std::uint64_t index) {
    std::string script(internals);
    script += ".fetchChannelData(";
    script += std::to_string(channel_id);
    script += ", ";
    script += std::to_string(payload_id);
    script += ", ";
    script += std::to_string(index);
    script += ")";
    return script;
}

} // namespace brambledock::bridge
