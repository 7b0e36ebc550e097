/*
 * Turns the JSON arguments of a command into typed options. Each reader looks up one member by
 * name and gives an empty optional when it is absent or null, the converted value when its type
 * fits, or an error that names the argument. The functions for check and download run their
 * readers in a fixed order and return the first error, so a call reports one bad argument at most.
 * Members that no reader asks for are ignored.
 */
#include "update/command_args.h"

namespace brambledock::update {
namespace {

using Json = nlohmann::json;

// Scalars are shown with their value, for example integer `1`, and strings keep the quotes that
// dump() adds. Arrays and objects give only their kind, which keeps the message short however
// large they are.
std::string describe(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return "string " + value.dump();
    case Json::value_t::boolean:
        return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    // Null lands here, and so does any value type without a case above.
    default:
        return "null";
    }
}

ArgumentError mismatch(const char* argument, const Json& value, const char* expected) {
    return {argument, "invalid type: " + describe(value) + ", expected " + expected};
}

// The member, or nothing when it is absent or null.
const Json* member(const Json& arguments, const char* name) {
    // Arguments that are not an object read as having no members, so every option stays unset
    // instead of causing an error.
    if (!arguments.is_object())
        return nullptr;
    const auto found = arguments.find(name);
    // The pointer leads into `arguments` and is valid only as long as that is; the readers copy
    // the value out before they return.
    return found == arguments.end() || found->is_null() ? nullptr : &*found;
}

// Absent headers and an empty list are different answers: `[]` gives an optional that holds an
// empty list. Order and repeated names are kept.
Result<std::optional<HttpHeaders>, ArgumentError> read_headers(const Json& arguments) {
    const Json* value = member(arguments, "headers");
    if (!value)
        return std::optional<HttpHeaders>{};
    if (!value->is_array())
        return Error{mismatch("headers", *value, "a sequence of [name, value] pairs")};
    HttpHeaders headers;
    for (const auto& pair : *value) {
        // The order matters: the elements may be indexed only once the pair is known to be an
        // array of exactly two. The error describes the offending pair, not the whole list, so
        // `[["A"]]` reports "sequence".
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return Error{mismatch("headers", pair, "a [name, value] pair of strings")};
        headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    return std::optional<HttpHeaders>{std::move(headers)};
}

Result<std::optional<std::chrono::milliseconds>, ArgumentError> read_timeout(const Json& arguments) {
    const Json* value = member(arguments, "timeout");
    if (!value)
        return std::optional<std::chrono::milliseconds>{};
    // The JSON parser stores a non-negative integer as unsigned, but a value built in C++ from a
    // signed int is stored as signed, so both are accepted. -1 and 1.5 are refused; nothing is
    // rounded or clamped.
    if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<std::int64_t>() >= 0))
        return Error{mismatch("timeout", *value, "u64 milliseconds")};
    // Read as unsigned, so that a number above the signed range reaches the comparison below as it
    // is instead of turning negative.
    const auto milliseconds = value->get<std::uint64_t>();
    // Larger than any time limit a person means; keeps the conversion below exact.
    if (milliseconds > static_cast<std::uint64_t>(std::chrono::milliseconds::max().count()))
        return Error{mismatch("timeout", *value, "u64 milliseconds")};
    return std::optional{std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds))};
}

// An empty string counts as a value here; only an absent or null member gives an empty optional.
Result<std::optional<std::string>, ArgumentError> read_text(const Json& arguments, const char* name) {
    const Json* value = member(arguments, name);
    if (!value)
        return std::optional<std::string>{};
    if (!value->is_string())
        return Error{mismatch(name, *value, "a string")};
    return std::optional{value->get<std::string>()};
}

// Nothing is converted: 0, 1 and "yes" are errors, not truth values.
Result<std::optional<bool>, ArgumentError> read_bool(const Json& arguments, const char* name) {
    const Json* value = member(arguments, name);
    if (!value)
        return std::optional<bool>{};
    if (!value->is_boolean())
        return Error{mismatch(name, *value, "a boolean")};
    return std::optional{value->get<bool>()};
}

} // namespace

Result<CheckOptions, ArgumentError> check_options_from_json(const Json& arguments) {
    auto headers = read_headers(arguments);
    if (!headers)
        return Error{headers.error()};
    auto timeout = read_timeout(arguments);
    if (!timeout)
        return Error{timeout.error()};
    auto proxy = read_text(arguments, "proxy");
    if (!proxy)
        return Error{proxy.error()};
    auto target = read_text(arguments, "target");
    if (!target)
        return Error{target.error()};
    auto allow_downgrades = read_bool(arguments, "allowDowngrades");
    if (!allow_downgrades)
        return Error{allow_downgrades.error()};
    // Absent headers become an empty list here, as a check has no earlier headers to fall back on
    // in its options. The other members stay optional.
    return CheckOptions{
        .headers = headers.value().value_or(HttpHeaders{}),
        .timeout = timeout.value(),
        .proxy = proxy.value(),
        .target = target.value(),
        .allow_downgrades = allow_downgrades.value(),
    };
}

Result<DownloadOptions, ArgumentError> download_options_from_json(const Json& arguments) {
    auto headers = read_headers(arguments);
    if (!headers)
        return Error{headers.error()};
    auto timeout = read_timeout(arguments);
    if (!timeout)
        return Error{timeout.error()};
    auto restart = read_bool(arguments, "restartAfterInstall");
    if (!restart)
        return Error{restart.error()};
    // Headers stay optional here, unlike in the check options: `[]` replaces the update's own
    // headers with none, while an absent member leaves them alone.
    return DownloadOptions{
        .headers = headers.value(), .timeout = timeout.value(), .restart_after_install = restart.value()};
}

// Looks at this one member only, so a mistyped "headers" or "timeout" does not fail an
// installation.
Result<std::optional<bool>, ArgumentError> restart_after_install_from_json(const Json& arguments) {
    return read_bool(arguments, "restartAfterInstall");
}

} // namespace brambledock::update
