// JSON text from outside, read with one check nlohmann/json does not make on its own: a
// member given twice in an object whose members mean something to us.
#pragma once

#include "common/result.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::update {

// Keys from the document's root to an object; an array element appears as "[]".
using JsonPath = std::vector<std::string>;

// For a member `key` of the object at `path`: the name under which duplicates are counted
// (so two spellings of one setting collide), or nothing when duplicates do not matter there.
using DuplicateRule = std::function<std::optional<std::string>(const JsonPath& path, std::string_view key)>;

struct StrictJson {
    nlohmann::ordered_json value;               // member order as received
    std::optional<std::string> first_duplicate; // the counted name of the first repeated member
};

// Fails only when the text is not JSON; a duplicate is reported in the result, because
// whether it is fatal, and when, is the caller's business.
Result<StrictJson> parse_strict_json(std::string_view text, const DuplicateRule& rule);

} // namespace brambledock::update
