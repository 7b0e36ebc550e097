// The command line's game package commands:
//
//   publish-game   --db PATH --game ID --file F --signature F.minisig [--platform P] [--releases DIR]
//   unpublish-game --db PATH --game ID --version V [--platform P]
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brambledock::store {

extern const char* const game_package_usage_text;

// Runs the command when `arguments` names one of them and answers its exit code (0 done, 1
// refused, 2 wrong usage); nothing for any other command.
std::optional<int> run_game_package_command(const std::vector<std::string>& arguments, std::ostream& out,
                                            std::ostream& err);

} // namespace brambledock::store
