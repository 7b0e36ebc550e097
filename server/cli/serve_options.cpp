/*
 * Keeps the options of the serve command in one table and derives both the reading of the command
 * line and the usage text from it. names_of sorts the rows for read_options; parse_serve_options
 * then walks the rows and lets each callback write into one ServerSettings. Values are therefore
 * applied in table order, not in the order typed. Rules that tie several options together are
 * checked after the last row, when the settings are complete.
 */
#include "server/cli/serve_options.h"

#include "server/cli/option_reader.h"

namespace brambledock::store {

namespace {

constexpr std::int64_t one_million = 1'000'000;
// The same limit that parse_duration applies, 3153600000 seconds. That does not fit a signed
// 32-bit integer, hence the 64-bit first factor.
constexpr std::int64_t hundred_years = std::int64_t{100} * 365 * 86400;
// No 64-bit value exceeds this, so the comparison in apply never refuses one and the only limit is
// what parse_positive can hold.
constexpr std::int64_t no_bound = INT64_MAX;

// Converts without a check, so the row's max must fit the target type: 1000000, for instance, fits
// a 32-bit int.
template <class T> constexpr T as(std::int64_t value) {
    return static_cast<T>(value);
}

// A new option is one more row; the usage follows the order of the rows.
constexpr ServeOption options_table[] = {
    {.name = "--db",
     .kind = OptionKind::Text,
     .value = "PATH|URI",
     .required = true,
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         // Stored as typed. In the text and list callbacks an empty answer means the value was
         // accepted, and other text is the error for the operator.
         s.database = v;
         return {};
     }},
    {.name = "--listen",
     .kind = OptionKind::Text,
     .value = "HOST:PORT",
     .required = true,
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         // Names no option, so the error uses the default "--listen".
         auto address = parse_listen_address(v);
         if (!address) {
             return address.error();
         }
         s.host = address->first;
         s.port = address->second;
         return {};
     }},
    {.name = "--tls-cert",
     .kind = OptionKind::Text,
     .value = "FILE",
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         // Keeps a key that is already set and otherwise leaves it empty. A pair with an empty
         // half is refused in parse_serve_options after all rows have run.
         s.tls = TlsFiles{v, s.tls ? s.tls->key : ""};
         return {};
     }},
    {.name = "--tls-key",
     .kind = OptionKind::Text,
     .value = "FILE",
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         // The --tls-cert row stands earlier in the table, so its certificate is already in place
         // here even when --tls-key was typed first. It is copied over because the whole pair is
         // replaced.
         s.tls = TlsFiles{s.tls ? s.tls->certificate : "", v};
         return {};
     }},
    {.name = "--allowed-origin",
     .kind = OptionKind::List,
     .value = "ORIGIN",
     .list = [](ServerSettings& s, const std::vector<std::string>& v) -> std::string {
         s.allowed_origins = v; // in place of the default
         return {};
     }},
    {.name = "--public-url",
     .kind = OptionKind::Text,
     .value = "URL",
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         if (!v.starts_with("http://") && !v.starts_with("https://")) {
             return "--public-url must start with http:// or https://";
         }
         s.public_url = v;
         return {};
     }},
    {.name = "--accel-redirect",
     .kind = OptionKind::Text,
     .value = "PREFIX",
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         // In a URL a ? would start the query and a # the fragment, and blanks or line breaks do
         // not belong in a path. An empty value fails the first test.
         if (!v.starts_with('/') || v.find_first_of(" \t\r\n?#") != std::string::npos) {
             return "--accel-redirect must be a path starting with /, such as /store-files";
         }
         s.accel_redirect_prefix = v;
         return {};
     }},
    {.name = "--session-lifetime",
     .kind = OptionKind::Duration,
     .value = "DURATION",
     .max = hundred_years,
     .number = [](ServerSettings& s, std::int64_t v) { s.session_lifetime_seconds = v; }},
    {.name = "--login-max-failures",
     .kind = OptionKind::Count,
     .value = "N",
     .max = 1000,
     .number = [](ServerSettings& s, std::int64_t v) { s.throttle.max_failures = as<int>(v); }},
    {.name = "--login-window",
     .kind = OptionKind::Duration,
     .value = "DURATION",
     .max = hundred_years,
     .number = [](ServerSettings& s, std::int64_t v) { s.throttle.window_seconds = v; }},
    {.name = "--login-lockout",
     .kind = OptionKind::Duration,
     .value = "DURATION",
     .max = hundred_years,
     .number = [](ServerSettings& s, std::int64_t v) { s.throttle.lockout_seconds = v; }},
    {.name = "--max-body",
     .kind = OptionKind::Count,
     .value = "BYTES",
     .max = no_bound,
     .number = [](ServerSettings& s, std::int64_t v) { s.max_body_bytes = as<std::size_t>(v); }},
    {.name = "--threads",
     .kind = OptionKind::Count,
     .value = "N",
     .max = 1024,
     .number = [](ServerSettings& s, std::int64_t v) { s.threads = as<int>(v); }},
    {.name = "--max-waiting-requests",
     .kind = OptionKind::Count,
     .value = "N",
     .max = one_million,
     .number = [](ServerSettings& s, std::int64_t v) { s.max_waiting_requests = as<int>(v); }},
    {.name = "--db-statement-timeout",
     .kind = OptionKind::Count,
     .value = "MS",
     .max = 3'600'000,
     .number = [](ServerSettings& s,
                  std::int64_t v) { s.database_time.statement = std::chrono::milliseconds(v); }},
    {.name = "--db-connect-timeout",
     .kind = OptionKind::Count,
     .value = "MS",
     .max = 3'600'000,
     .number = [](ServerSettings& s,
                  std::int64_t v) { s.database_time.connect = std::chrono::milliseconds(v); }},
    {.name = "--db-pool-wait",
     .kind = OptionKind::Count,
     .value = "MS",
     .max = 3'600'000,
     .number = [](ServerSettings& s,
                  std::int64_t v) { s.database_time.pool_wait = std::chrono::milliseconds(v); }},
    {.name = "--db-request-time",
     .kind = OptionKind::Count,
     .value = "MS",
     .max = 3'600'000,
     .number = [](ServerSettings& s,
                  std::int64_t v) { s.database_time.request = std::chrono::milliseconds(v); }},
    {.name = "--db-max-waiting",
     .kind = OptionKind::Count,
     .value = "N",
     .max = one_million,
     .number = [](ServerSettings& s, std::int64_t v) { s.database_max_waiting = as<std::size_t>(v); }},
    {.name = "--max-connections",
     .kind = OptionKind::Count,
     .value = "N",
     .max = one_million,
     .number = [](ServerSettings& s, std::int64_t v) { s.http.max_connections = as<int>(v); }},
    {.name = "--max-connections-per-address",
     .kind = OptionKind::Count,
     .value = "N",
     .max = one_million,
     .number = [](ServerSettings& s, std::int64_t v) { s.http.max_connections_per_address = as<int>(v); }},
    {.name = "--address-sign-ins",
     .kind = OptionKind::Count,
     .value = "N",
     .max = one_million,
     .number = [](ServerSettings& s, std::int64_t v) { s.per_address.sign_ins = as<int>(v); }},
    {.name = "--address-registrations",
     .kind = OptionKind::Count,
     .value = "N",
     .max = one_million,
     .number = [](ServerSettings& s, std::int64_t v) { s.per_address.registrations = as<int>(v); }},
    {.name = "--address-window",
     .kind = OptionKind::Duration,
     .value = "DURATION",
     .max = hundred_years,
     .number = [](ServerSettings& s, std::int64_t v) { s.per_address.window_seconds = v; }},
    {.name = "--hash-concurrency",
     .kind = OptionKind::Count,
     .value = "N",
     .max = 64,
     .number = [](ServerSettings& s, std::int64_t v) { s.hashing.concurrency = as<int>(v); }},
    {.name = "--hash-queue",
     .kind = OptionKind::Count,
     .value = "N",
     .max = 1024,
     .number = [](ServerSettings& s, std::int64_t v) { s.hashing.queue = as<int>(v); }},
    {.name = "--releases",
     .kind = OptionKind::Text,
     .value = "DIR",
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         s.release_folder = v;
         return {};
     }},
    {.name = "--db-connections",
     .kind = OptionKind::Count,
     .value = "N",
     .max = 1024,
     .number = [](ServerSettings& s, std::int64_t v) { s.database_connections = as<std::size_t>(v); }},
    {.name = "--log-format",
     .kind = OptionKind::Text,
     .value = "plain|json",
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         if (v != "plain" && v != "json") {
             return "--log-format: plain or json, not " + v;
         }
         // The check above leaves just two words, so whatever is not "json" is "plain".
         s.log_format = v == "json" ? LogFormat::JsonLines : LogFormat::Plain;
         return {};
     }},
    {.name = "--metrics",
     .kind = OptionKind::Flag,
     .flag = [](ServerSettings& s) { s.metrics.enabled = true; }},
    {.name = "--metrics-token",
     .kind = OptionKind::Text,
     .value = "FILE",
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         // Only the path is kept here; the file is not opened while the options are read.
         s.metrics.token_file = v;
         return {};
     }},
    {.name = "--metrics-listen",
     .kind = OptionKind::Text,
     .value = "HOST:PORT",
     .text = [](ServerSettings& s, const std::string& v) -> std::string {
         // Passes its own name so that an error speaks of --metrics-listen and not of the default
         // --listen.
         auto address = parse_listen_address(v, "--metrics-listen");
         if (!address) {
             return address.error();
         }
         s.metrics.listen = *address;
         return {};
     }},
    {.name = "--quiet", .kind = OptionKind::Flag, .flag = [](ServerSettings& s) { s.access_log = false; }},
};

// Text, Count and Duration rows land in `values`, so read_options refuses them a second time; only
// List rows may repeat.
OptionNames names_of(std::span<const ServeOption> table) {
    OptionNames names;
    for (const auto& option : table) {
        // Must be a reference: a copy would take the name and be dropped at the end of the turn.
        auto& list = option.kind == OptionKind::Flag   ? names.flags
                     : option.kind == OptionKind::List ? names.repeatable
                                                       : names.values;
        list.emplace_back(option.name);
    }
    return names;
}

// Reads one given value into the settings; an error for the operator, or empty.
std::string apply(const ServeOption& option, const std::string& text, ServerSettings& settings) {
    // Handles Text, Count and Duration rows; flags and lists never get here. The kind decides
    // which callback is called, so a row has to fill in the one that matches its kind.
    const std::string name = option.name;
    if (option.kind == OptionKind::Text) {
        return option.text(settings, text);
    }
    const bool duration = option.kind == OptionKind::Duration;
    // Only durations take a unit: "15m" is 900 for --login-window but an error for --threads. Both
    // parsers refuse zero and negative numbers, so the number callbacks receive at least 1.
    const auto value = duration ? parse_duration(text) : parse_positive(text);
    if (!value) {
        return name + ": " + (duration ? "a duration like 300, 15m or 30d" : "a positive whole number") +
               " is expected, not " + text;
    }
    // Compared after the conversion to seconds. "--threads 2000" answers "--threads is at most
    // 1024, not 2000".
    if (*value > option.max) {
        return name + " is at most " + std::to_string(option.max) + (duration ? " seconds" : "") + ", not " +
               text;
    }
    option.number(settings, *value);
    return {};
}

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ServeOption> serve_options() {
    return options_table;
}

// `first` is the index of the first word after the command. Reading stops at the first error, and
// no half-filled settings are handed out.
Result<ServerSettings> parse_serve_options(const std::vector<std::string>& arguments, std::size_t first) {
    const auto options = read_options(arguments, first, names_of(serve_options()), 0);
    if (!options) {
        return Error(options.error());
    }
    // Starts from the defaults of ServerSettings; a row whose option was not given leaves them as
    // they are.
    ServerSettings settings;
    for (const auto& option : serve_options()) {
        // Flags are handled apart because they are kept in a list of their own and have no entry
        // that all() could find.
        if (option.kind == OptionKind::Flag) {
            if (options->has_flag(option.name)) {
                option.flag(settings);
            }
            continue;
        }
        const auto given = options->all(option.name);
        // Follows the table, so when both --db and --listen are missing, the error names --db. An
        // option given with an empty text counts as given.
        if (given.empty() && option.required) {
            return Error(std::string("missing ") + option.name);
        }
        // A list goes to its callback in one call, because the callback replaces the whole
        // setting; one call per value would keep only the last.
        if (option.kind == OptionKind::List) {
            // Without a value the callback is not called at all, so the default list survives.
            if (auto error = given.empty() ? std::string() : option.list(settings, given); !error.empty()) {
                return Error(error);
            }
            continue;
        }
        // Runs at most once, since read_options refuses a second value for these kinds, and not at
        // all for an absent option.
        for (const auto& text : given) {
            if (auto error = apply(option, text, settings); !error.empty()) {
                return Error(error);
            }
        }
    }
    // Either option alone sets `tls` and leaves the other half empty, which is caught here. With
    // neither, the callbacks leave `tls` alone.
    if (settings.tls && (settings.tls->certificate.empty() || settings.tls->key.empty())) {
        return Error("--tls-cert and --tls-key go together");
    }
    const auto& metrics = settings.metrics;
    // Can be decided only now, as the three metrics options are separate rows. Either of the two
    // companions without --metrics is refused.
    if (!metrics.enabled && (!metrics.token_file.empty() || metrics.listen)) {
        return Error("--metrics-token and --metrics-listen go with --metrics");
    }
    if (metrics.enabled && metrics.token_file.empty() && !metrics.listen) {
        // Open metrics on the public address would tell anyone how the store is doing.
        return Error("--metrics needs --metrics-token FILE or --metrics-listen HOST:PORT");
    }
    return settings;
}

// Builds the usage from the same table that the parser reads, so a new row shows up here without
// further work. Required options stand bare, the others in brackets, and a list has its dots
// outside them: "[--allowed-origin ORIGIN]...".
std::string serve_usage() {
    constexpr std::size_t width = 100;
    const std::string indent = "        ";
    std::string usage = "  brambledock-store serve";
    // Index in `usage` where the current line begins; the difference to usage.size() is that
    // line's length so far.
    std::size_t line_start = 0;
    for (const auto& option : serve_options()) {
        std::string word = option.name;
        if (option.kind != OptionKind::Flag) {
            word += std::string(" ") + option.value;
        }
        if (!option.required) {
            word = "[" + word + "]";
        }
        if (option.kind == OptionKind::List) {
            word += "...";
        }
        // The 1 is the space before the word. A line of 90 characters still takes a word of 9, as
        // 90 + 1 + 9 = 100, but a word of 10 moves to the next line.
        if (usage.size() - line_start + 1 + word.size() > width) {
            usage += "\n" + indent;
            // Points just after the line break, so the eight blanks of the indent count towards
            // the width.
            line_start = usage.size() - indent.size();
        } else {
            usage += ' ';
        }
        usage += word;
    }
    return usage + "\n";
}

} // namespace brambledock::store
