// The command line's feed commands:
//
//   import-feed    --db PATH --name program|games --feed FEED.json --signature FEED.json.minisig
//                  --pubkey KEY.pub [--releases DIR]
//   feed-timestamp --db PATH --name program|games --key TIMESTAMP.key [--hours 1..24] [--releases DIR]
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brambledock::store {

extern const char* const feed_usage_text;

// Runs the command when `arguments` names one of them and answers its exit code (0 done, 1
// refused, 2 wrong usage); nothing for any other command.
std::optional<int> run_feed_command(const std::vector<std::string>& arguments, std::ostream& out,
                                    std::ostream& err);

} // namespace brambledock::store
