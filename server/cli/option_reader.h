// The words of one command read into options, and the value forms that options share.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brambledock::store {

// Options of one command: `--name value` pairs, repeatable ones collected, flags alone,
// and at most a given number of positional words.
struct Options {
    std::multimap<std::string, std::string> values;
    std::vector<std::string> flags;
    std::vector<std::string> positionals;

    [[nodiscard]] std::optional<std::string> get(const std::string& name) const;
    [[nodiscard]] std::vector<std::string> all(const std::string& name) const;
    [[nodiscard]] bool has_flag(const std::string& name) const;
};

struct OptionNames {
    std::vector<std::string> values{};     // take a value, at most once
    std::vector<std::string> repeatable{}; // take a value, any number of times
    std::vector<std::string> flags{};      // take none
};

Result<Options> read_options(const std::vector<std::string>& arguments, std::size_t first,
                             const OptionNames& names, std::size_t max_positionals);

// The value of an option that must be given; the error says which.
Result<std::string> required(const Options& options, const std::string& name);

// "12": a whole number above 0.
std::optional<std::int64_t> parse_positive(std::string_view text);
// "90", "90s", "15m", "12h", "30d" in seconds.
std::optional<std::int64_t> parse_duration(std::string_view text);
// "HOST:PORT" or "[v6]:PORT"; `option` names the option in the error.
Result<std::pair<std::string, int>> parse_listen_address(std::string_view text,
                                                         std::string_view option = "--listen");

} // namespace brambledock::store
