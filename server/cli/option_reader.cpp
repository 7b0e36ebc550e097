/*
 * Sorts the words of one command into values, flags and positionals, and turns common value forms
 * into numbers and addresses. read_options goes by the names in OptionNames and keeps value texts
 * as typed; callers then fetch them with get, all, has_flag or required and pass them to the parse
 * functions. No state outlives a call. Bad input comes back as an Error or an empty optional, and
 * printing it is left to the caller.
 */
#include "server/cli/option_reader.h"

#include <algorithm>
#include <charconv>

namespace brambledock::store {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

} // namespace

// Meant for options given at most once. For a repeated name, find promises no particular one of
// the equal entries, so use all() there.
std::optional<std::string> Options::get(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional(found->second);
}

// A multimap keeps equal keys in the order they were inserted, so the values come back as typed;
// an option not given yields an empty list.
std::vector<std::string> Options::all(const std::string& name) const {
    std::vector<std::string> found;
    const auto [first, last] = values.equal_range(name);
    for (auto value = first; value != last; ++value) {
        found.push_back(value->second);
    }
    return found;
}

bool Options::has_flag(const std::string& name) const {
    return contains(flags, name);
}

// `first` is the index of the first word to read, past the command's name. Known names are tried
// before the "--" test, so only unknown ones fail there; a word like "-x" counts as positional.
Result<Options> read_options(const std::vector<std::string>& arguments, std::size_t first,
                             const OptionNames& names, std::size_t max_positionals) {
    Options options;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (contains(names.flags, argument)) {
            options.flags.push_back(argument);
        } else if (contains(names.values, argument) || contains(names.repeatable, argument)) {
            if (i + 1 >= arguments.size()) {
                return Error(argument + " needs a value");
            }
            // The multimap would accept a second entry silently, so single-value options are
            // counted before the insertion.
            if (!contains(names.repeatable, argument) && options.values.count(argument) > 0) {
                return Error(argument + " is given twice");
            }
            options.values.emplace(argument, arguments[++i]);
        } else if (argument.starts_with("--")) {
            return Error("unknown option " + argument);
        } else if (options.positionals.size() < max_positionals) {
            options.positionals.push_back(argument);
        } else {
            return Error("unexpected argument " + argument);
        }
    }
    return options;
}

Result<std::string> required(const Options& options, const std::string& name) {
    if (auto value = options.get(name)) {
        return *value;
    }
    return Error("missing " + name);
}

// from_chars stops at the first character that does not fit, so comparing `end` refuses "12x".
// Empty text, a leading space or plus sign, and numbers too large for 64 bits fail as well.
std::optional<std::int64_t> parse_positive(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// "15m" gives unit 60 and text "15", so 900. "90" ends in no unit letter, keeps both digits and
// counts as seconds.
std::optional<std::int64_t> parse_duration(std::string_view text) {
    std::int64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 's':
            unit = 1;
            break;
        case 'm':
            unit = 60;
            break;
        case 'h':
            unit = 3600;
            break;
        case 'd':
            unit = 86400;
            break;
        default:
            // Zero marks a last character that is no unit. It stays in the text, so "5x" fails in
            // parse_positive while "90" passes.
            unit = 0;
        }
        if (unit != 0) {
            text.remove_suffix(1);
        } else {
            unit = 1;
        }
    }
    const auto value = parse_positive(text);
    // Dividing the limit instead of multiplying the value avoids overflow. For days the limit is
    // 3153600000 / 86400 = 36500, so "36500d" passes and "36501d" does not.
    if (!value || *value > 100LL * 365 * 86400 / unit) {
        return std::nullopt;
    }
    return *value * unit;
}

// For "[::1]:8080" the "]:" is found at 4, so the host is the three characters from 1, "::1", and
// the port starts at 6.
Result<std::pair<std::string, int>> parse_listen_address(std::string_view text, std::string_view option) {
    const std::string name(option);
    std::string_view host;
    std::string_view port;
    if (text.starts_with("[")) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) {
            return Error(name + ": expected [ADDRESS]:PORT for IPv6");
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        // A second colon without brackets is refused, because an IPv6 address would leave unclear
        // where the port begins.
        if (colon == std::string_view::npos || text.find(':') != colon) {
            return Error(name + ": expected HOST:PORT");
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    int number = -1;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (host.empty() || error != std::errc() || end != port.data() + port.size() || number < 0 ||
        number > 65535) {
        return Error(name + ": expected HOST:PORT with a port from 0 to 65535");
    }
    return std::pair{std::string(host), number};
}

} // namespace brambledock::store
