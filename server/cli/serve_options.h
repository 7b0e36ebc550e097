// The options of `serve`, as one table: it names what is accepted, how each value is read
// and bounded, where it goes in ServerSettings, and the usage line.
#pragma once

#include "common/result.h"
#include "server/api/server_settings.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brambledock::store {

enum class OptionKind {
    Text,     // a value, at most once
    List,     // a value, any number of times
    Flag,     // no value
    Count,    // a whole number from 1 to `max`
    Duration, // seconds, or a number with s, m, h or d, up to `max` seconds
};

struct ServeOption {
    const char* name = "";
    OptionKind kind = OptionKind::Text;
    const char* value = ""; // its name in the usage: "N", "FILE"
    bool required = false;
    std::int64_t max = 0; // Count and Duration
    // The one that fits the kind: Count and Duration set a number, Text a text, List every
    // value given (text and list answer an error for the operator, or empty), Flag a flag.
    void (*number)(ServerSettings&, std::int64_t) = nullptr;
    std::string (*text)(ServerSettings&, const std::string&) = nullptr;
    std::string (*list)(ServerSettings&, const std::vector<std::string>&) = nullptr;
    void (*flag)(ServerSettings&) = nullptr;
};

[[nodiscard]] std::span<const ServeOption> serve_options();

// The words after "serve"; the error is a message for the operator.
Result<ServerSettings> parse_serve_options(const std::vector<std::string>& arguments, std::size_t first);

// "brambledock-store serve --db PATH|URI ... [--quiet]", folded into indented lines.
std::string serve_usage();

} // namespace brambledock::store
