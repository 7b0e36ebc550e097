// Request bodies from outside, read as JSON whatever their declared content type (the
// interface posts its sign-in as text/plain). Member order is kept; a key given twice and
// nesting deeper than max_json_depth are refused, since the parser itself allows both.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace brambledock::store {

using Json = nlohmann::ordered_json;

inline constexpr int max_json_depth = 32;

// The error is a French text for the client.
Result<Json> parse_json_body(std::string_view text);

} // namespace brambledock::store
