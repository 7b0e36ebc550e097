// The names an archive may give its entries, and a package the program it starts: a path
// relative to the archive's root that can never lead out of the folder it is extracted into.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace brambledock::release {

// The name with "./" and "." components and a trailing "/" dropped ("./bin/game" gives
// "bin/game"). Refused: an empty name, one that is not UTF-8, an absolute one, a ".."
// component, a backslash, a drive letter or any ":" (Windows would read "a:b" as a
// stream), control characters, and what a Windows folder cannot hold as written: a
// component ending in "." or " ", one of < > " | ? *, or a device name ("con", "com1.txt").
Result<std::string> normalised_entry_path(std::string_view name);

} // namespace brambledock::release
