// Answers the web view's requests for the packed interface files.
#pragma once

#include "assets/packed_file.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brambledock::assets {

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
};

// Status 200 with the file's bytes, decompressed afresh for every request, its
// Content-Type and Access-Control-Allow-Origin set to the interface's origin. Only a
// table without an entry page, or a damaged entry, gives an error answer (500, plain
// text) instead.
AssetResponse serve_asset(PackedTable table, std::string_view uri);

} // namespace brambledock::assets
