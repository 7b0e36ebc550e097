// Each resource registers its own routes on the server.
#pragma once

#include "api_context.h"

#include <httplib.h>

namespace brambledock::store {

void add_catalog_routes(httplib::Server& server, ApiContext& context);
void add_account_routes(httplib::Server& server, ApiContext& context);
void add_library_routes(httplib::Server& server, ApiContext& context);
void add_release_routes(httplib::Server& server, ApiContext& context);

} // namespace brambledock::store
