/*
 * Maps the strict parser's outcome to a Result: a failed parse or a repeated key becomes a French
 * error, otherwise the parsed value is moved out.
 */
#include "server/core/json_body.h"

#include "common/strict_json.h"

namespace brambledock::store {

Result<Json> parse_json_body(std::string_view text) {
    auto parsed = parse_strict_json(text, every_member_counts, max_json_depth);
    if (!parsed)
        return Error{std::string(parsed.error().kind == StrictJsonError::Kind::TooDeep ? "JSON trop imbriqué"
                                                                                       : "JSON invalide")};
    // parsed may be read here because the failure branch has returned.
    if (parsed->first_duplicate)
        return Error{"JSON invalide : clé « " + *parsed->first_duplicate + " » en double"};
    return std::move(parsed->value);
}

} // namespace brambledock::store
