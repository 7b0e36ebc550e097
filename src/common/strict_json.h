// JSON text from outside, read with the checks nlohmann/json does not make on its own: a
// member given twice in an object whose members mean something to the caller, and nesting
// deeper than any document of ours needs. Memory stays linear in the text however it nests.
#pragma once

#include "common/result.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock {

// Keys from the document's root to an object; an array element appears as "[]".
using JsonPath = std::vector<std::string>;

// For a member `key` of the object at `path`: the name under which duplicates are counted
// (so two spellings of one setting collide), or nothing when duplicates do not matter there.
using DuplicateRule = std::function<std::optional<std::string>(const JsonPath& path, std::string_view key)>;

// Every member counts under its own name, in every object.
std::optional<std::string> every_member_counts(const JsonPath& path, std::string_view key);

// Objects and arrays open at once, the outermost included. No manifest, setting or request
// body of ours comes near it; a parser that allowed any depth would let a hostile text cost
// memory and time out of proportion to its size.
inline constexpr int default_max_json_depth = 64;

struct StrictJson {
    nlohmann::ordered_json value;               // member order as received
    std::optional<std::string> first_duplicate; // the counted name of the first repeated member
};

struct StrictJsonError {
    enum class Kind { NotJson, TooDeep };
    Kind kind = Kind::NotJson;
    std::string text; // the parser's own message, or the depth refusal
};

// Fails when the text is not JSON or nests deeper than `max_depth`; a duplicate is reported
// in the result, because whether it is fatal, and when, is the caller's business.
Result<StrictJson, StrictJsonError> parse_strict_json(std::string_view text, const DuplicateRule& rule,
                                                      int max_depth = default_max_json_depth);

std::string too_deep_text(int max_depth);

} // namespace brambledock
