// Where the packed interface lives: its scheme, its origin and its entry address.
// The one place that names them; the store server must accept this origin for
// credentialed cross-origin calls.
#pragma once

#include <string_view>

namespace brambledock::assets {

inline constexpr std::string_view interface_scheme = "bramble";
inline constexpr std::string_view interface_origin = "bramble://localhost";
// The main window opens the bare origin, which the asset scheme answers with index.html.
inline constexpr std::string_view interface_entry_uri = "bramble://localhost/";
// Page scripts that must reach our pages only (never a foreign one) use this pattern.
inline constexpr std::string_view interface_url_pattern = "bramble://localhost/*";

} // namespace brambledock::assets
