// Each resource registers its own routes.
#pragma once

#include "server/api/api_context.h"
#include "server/http/router.h"

namespace brambledock::store {

void add_catalog_routes(Router& router, ApiContext& context);
void add_account_routes(Router& router, ApiContext& context);
void add_library_routes(Router& router, ApiContext& context);
void add_release_routes(Router& router, ApiContext& context);
void add_package_routes(Router& router, ApiContext& context);
void add_feed_routes(Router& router, ApiContext& context);
// "/api/library.php?action=package": the library route hands this action over.
void answer_package_request(ApiContext& context, const Request& request, Response& response);
// "/game-patches/<patch>/<file>": a patch's file to whoever holds a valid address.
void add_patch_routes(Router& router, ApiContext& context);
void add_health_routes(Router& router, ApiContext& context);

} // namespace brambledock::store
