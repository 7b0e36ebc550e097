// Game patches on the wire: the route from an installed version added to the package
// action's answer, each step with its own short-lived address.
#pragma once

#include "server/api/api_context.h"
#include "server/core/json_body.h"
#include "server/packages/package_store.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brambledock::store {

// Adds "patches" to `answer` when published patches lead from `from` (a semantic version,
// else 400) to the offered package's version: one entry per step, in order, each with
// "from", "version", "size", "signature" (Base64 of the .minisig file) and "url". Nothing
// is added when `from` is that version or no chain reaches it.
void add_patch_route(ApiContext& context, Database& database, std::int64_t user_id, std::int64_t game_id,
                     const std::string& platform, std::string_view from, const OfferedPackage& newest,
                     Json& answer);

} // namespace brambledock::store
