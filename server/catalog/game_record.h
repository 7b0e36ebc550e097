// A catalogue entry as administrators send it: the members every screen of the interface
// relies on must be present with their type; any other member is kept as sent.
#pragma once

#include "common/result.h"
#include "server/core/json_body.h"

#include <cstdint>

namespace brambledock::store {

// Ok, or a French text naming the first faulty member.
Result<Ok> validate_game_record(const Json& record);

// The record with `id` set to the given value: in place when it has one, first otherwise.
Json with_game_id(Json record, std::int64_t id);

} // namespace brambledock::store
