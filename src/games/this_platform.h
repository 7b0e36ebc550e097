// The platform this program installs and updates games for, as the store, its packages'
// promises and the games feed name it.
#pragma once

#include <string_view>

namespace brambledock::games {

#ifdef _WIN32
inline constexpr std::string_view this_platform = "windows-x86_64";
#else
inline constexpr std::string_view this_platform = "linux-x86_64";
#endif

} // namespace brambledock::games
