// The command line's patch command:
//
//   make-patch --from OLD --to NEW --out PATCH
//
// OLD and NEW are two packages of one game; no key and no database are needed.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brambledock::store {

extern const char* const patch_usage_text;

// Runs the command when `arguments` names it and answers its exit code (0 done, 1 refused,
// 2 wrong usage); nothing for any other command.
std::optional<int> run_patch_command(const std::vector<std::string>& arguments, std::ostream& out,
                                     std::ostream& err);

} // namespace brambledock::store
