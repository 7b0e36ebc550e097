/*
 * Looks up named arguments in a call's body and builds the error texts for those that are missing
 * or mistyped. The templates in the header call find first, then use missing_text or describe to
 * word a failure. Raw calls leave the JSON null, so their lookups find nothing.
 */
#include "bridge/arguments.h"

namespace brambledock::bridge {

Bytes Arguments::raw_bytes() const {
    if (m_is_raw)
        return m_raw;
    if (!m_json.is_array())
        throw CommandError("invalid args for command `" + m_command + "`: expected raw bytes");
    Bytes bytes;
    bytes.reserve(m_json.size());
    for (const auto& element : m_json) {
        // The integer test runs first, so 1.5 or "7" never reaches the conversions; -1 and 256
        // fail the range.
        if (!element.is_number_integer() || element.get<std::int64_t>() < 0 ||
            element.get<std::int64_t>() > 255)
            throw CommandError("invalid args for command `" + m_command + "`: expected raw bytes");
        bytes.push_back(element.get<std::uint8_t>());
    }
    return bytes;
}

bool Arguments::has(std::string_view key) const {
    const Json* value = find(key);
    return value != nullptr && !value->is_null();
}

// The pointer refers into m_json and is valid only while this object lives. An explicit null is
// still found, which is why has() checks for it.
const Json* Arguments::find(std::string_view key) const {
    if (!m_json.is_object())
        return nullptr;
    const auto it = m_json.find(key);
    return it == m_json.end() ? nullptr : &*it;
}

std::string Arguments::error_prefix(std::string_view key) const {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += m_command;
    text += "`: ";
    return text;
}

std::string Arguments::missing_text(std::string_view key) const {
    std::string text = error_prefix(key);
    text += "command ";
    text += m_command;
    text += " missing required key ";
    text += key;
    return text;
}

std::string Arguments::describe(const Json::exception& error) {
    // nlohmann prefixes its messages with "[json.exception.type_error.302] "; the page
    // gets the description alone.
    std::string_view text = error.what();
    // Text without the prefix passes through whole; end + 2 skips the bracket and the space.
    if (const auto end = text.find("] ");
        text.starts_with("[json.exception.") && end != std::string_view::npos)
        text.remove_prefix(end + 2);
    return std::string(text);
}

} // namespace brambledock::bridge
