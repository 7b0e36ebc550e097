// From an address of the asset scheme to the packed file that answers it.
//
//   bramble://localhost/assets/app.js?v=2  ->  "assets/app.js"  ->  "/assets/app.js"
//   bramble://localhost/store              ->  "store"          ->  "/index.html" (no such file)
//
// Every address yields a file as long as the table holds "/index.html": a path that
// names nothing, or that decodes to something other than UTF-8 text without NUL,
// falls back to the entry page. Nothing here touches the file system.
#pragma once

#include "assets/packed_file.h"

#include <string>
#include <string_view>

namespace brambledock::assets {

// The path a request asks for: query and fragment cut, the origin taken off (an address
// outside the origin gives the empty path), one trailing "/" removed, percent-escapes
// decoded, an empty path turned into "index.html" and a leading "/" dropped.
std::string requested_path(std::string_view uri);

// The table's key form: a leading "/", "\" counted as "/", doubled separators collapsed.
std::string key_form(std::string_view path);

// The file that answers `path` (a requested_path() result): the path itself, then with
// ".html", then with "/index.html", then "index.html". Null only when the table has no
// entry page.
const PackedFile* find_packed_file(PackedTable table, std::string_view path);

} // namespace brambledock::assets
