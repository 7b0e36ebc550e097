// The command line's publishing of a game patch:
//
//   publish-game --patch --db PATH --file F.patch --signature F.patch.minisig [--game ID]
//                [--platform P] [--releases DIR]
//
// The game, platform and versions come from the signed comment; --game and --platform, when
// given, must agree with it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brambledock::store {

extern const char* const patch_publish_usage_text;

// Runs the command when `arguments` is publish-game with --patch and answers its exit code
// (0 done, 1 refused, 2 wrong usage); nothing for any other command.
std::optional<int> run_patch_publish_command(const std::vector<std::string>& arguments, std::ostream& out,
                                             std::ostream& err);

} // namespace brambledock::store
