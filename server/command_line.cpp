/*
 * Turns the words of a command line into one filled-in command struct, or into a single error
 * message. The first word picks a parser; that parser lists the options it accepts, and a shared
 * reader sorts the remaining words into values, flags and positionals. The parser then picks out
 * what it needs, converts and bounds the numbers, and leaves the struct's defaults where an option
 * was not given. The first problem found ends the parse, so a caller gets either a complete
 * command or one message. Paths and addresses are checked at most for their form.
 */
#include "server/command_line.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace brambledock::store {

// Plain text kept by hand: nothing derives it from the option lists in the parsers below, so a new
// option or command has to be added in both places.
const char* const usage_text =
    "usage:\n"
    "  brambledock-store serve --db PATH|URI --listen HOST:PORT [--tls-cert FILE --tls-key FILE]\n"
    "        [--allowed-origin ORIGIN]... [--public-url URL] [--session-lifetime DURATION]\n"
    "        [--login-max-failures N] [--login-window DURATION] [--login-lockout DURATION]\n"
    "        [--max-body BYTES] [--threads N] [--max-connections N] [--max-connections-per-address N]\n"
    "        [--address-sign-ins N] [--address-registrations N] [--address-window DURATION]\n"
    "        [--hash-concurrency N] [--hash-queue N] [--releases DIR] [--db-connections N] [--quiet]\n"
    "  brambledock-store seed --db PATH\n"
    "  brambledock-store user add --db PATH --email EMAIL --username NAME [--admin]   (password on stdin)\n"
    "  brambledock-store user admin --db PATH --email EMAIL on|off\n"
    "  brambledock-store user password --db PATH --email EMAIL                      (password on stdin)\n"
    "  brambledock-store session expire --db PATH --email EMAIL\n"
    "  brambledock-store publish --db PATH --version VERSION --notes TEXT --file FILE\n"
    "        --signature FILE.minisig [--platform linux-x86_64|linux-x86_64-deb] [--date RFC3339]\n"
    "        [--releases DIR]\n"
    "PATH: a SQLite file; every --db also takes a PostgreSQL URI (postgresql://USER@HOST/DATABASE),\n"
    "whose release files lie in the folder given by --releases.\n"
    "DURATION: seconds, or a number followed by s, m, h or d (15m, 30d).\n";

namespace {

// Options of one command: `--name value` pairs, repeatable ones collected, flags alone,
// and at most one positional word.
struct Options {
    // A multimap keeps entries with equal keys in the order they were inserted, so repeated
    // options come out in the order they were typed.
    std::multimap<std::string, std::string> values;
    std::vector<std::string> flags;
    std::vector<std::string> positionals;

    // Answers nothing when the option was not given, which callers use to leave a default alone.
    // Meant for options that occur at most once; repeated ones are read through equal_range
    // instead.
    [[nodiscard]] std::optional<std::string> get(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    [[nodiscard]] bool has_flag(const std::string& name) const {
        return std::find(flags.begin(), flags.end(), name) != flags.end();
    }
};

// Walks the words from `first` on, which skips the command name (1) or the command and its action
// (2). A word is tried as a flag, then as an option with a value, then as a positional. Which
// options are mandatory is not decided here; callers ask for those through required().
Result<Options> read_options(const std::vector<std::string>& arguments, std::size_t first,
                             const std::vector<std::string>& value_options,
                             const std::vector<std::string>& flag_options, std::size_t max_positionals) {
    Options options;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        const auto is = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), argument) != list.end();
        };
        if (is(flag_options)) {
            options.flags.push_back(argument);
        } else if (is(value_options)) {
            if (i + 1 >= arguments.size()) {
                return Error(argument + " needs a value");
            }
            // The one option that may occur more than once. For the others a second occurrence is
            // an error, so neither value silently wins.
            const bool repeatable = argument == "--allowed-origin";
            if (!repeatable && options.values.count(argument) > 0) {
                return Error(argument + " is given twice");
            }
            // Advancing i here consumes the value, so the loop does not look at it as an argument
            // of its own. It is taken as it stands, even when it begins with dashes: `--notes
            // --draft` stores "--draft" as the notes.
            options.values.emplace(argument, arguments[++i]);
        } else if (argument.starts_with("--")) {
            // Reached only after both lists failed to match. A word with a single dash, such as
            // -x, does not stop here but counts as a positional.
            return Error("unknown option " + argument);
        } else if (options.positionals.size() < max_positionals) {
            options.positionals.push_back(argument);
        } else {
            return Error("unexpected argument " + argument);
        }
    }
    return options;
}

// Tests presence only and names the missing option in the error; what the value looks like is left
// to the caller.
Result<std::string> required(const Options& options, const std::string& name) {
    if (auto value = options.get(name)) {
        return *value;
    }
    return Error("missing " + name);
}

// The whole text has to be a number above zero. "12x" fails because parsing ends before the text
// does, "" and "x" fail as no number, a value too big for 64 bits fails as out of range, and "0"
// and "-5" fail the last test.
std::optional<std::int64_t> parse_positive(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

Result<ServeCommand> parse_serve(const std::vector<std::string>& arguments) {
    auto options = read_options(arguments, 1,
                                {"--db",
                                 "--listen",
                                 "--tls-cert",
                                 "--tls-key",
                                 "--allowed-origin",
                                 "--public-url",
                                 "--session-lifetime",
                                 "--login-max-failures",
                                 "--login-window",
                                 "--login-lockout",
                                 "--max-body",
                                 "--threads",
                                 "--max-connections",
                                 "--max-connections-per-address",
                                 "--address-sign-ins",
                                 "--address-registrations",
                                 "--address-window",
                                 "--hash-concurrency",
                                 "--hash-queue",
                                 "--releases",
                                 "--db-connections"},
                                {"--quiet"}, 0);
    if (!options) {
        return Error(options.error());
    }
    // Starts with the defaults of ServerSettings; each option below overwrites a field only when
    // it was given.
    ServeCommand command;
    auto& settings = command.settings;
    // Both are looked up before either is tested, but --db is reported first when the two are
    // missing.
    const auto database = required(*options, "--db");
    const auto listen = required(*options, "--listen");
    if (!database) {
        return Error(database.error());
    }
    if (!listen) {
        return Error(listen.error());
    }
    settings.database = *database;
    const auto address = parse_listen_address(*listen);
    if (!address) {
        return Error(address.error());
    }
    settings.host = address->first;
    settings.port = address->second;

    const auto certificate = options->get("--tls-cert");
    const auto key = options->get("--tls-key");
    // Both or neither: one without the other is refused, which is also why testing the certificate
    // alone is enough before the key is dereferenced below.
    if (certificate.has_value() != key.has_value()) {
        return Error("--tls-cert and --tls-key go together");
    }
    if (certificate) {
        settings.tls = TlsFiles{*certificate, *key};
    }
    const auto origins = options->values.equal_range("--allowed-origin");
    if (origins.first != origins.second) {
        // Origins from the command line replace the default list instead of adding to it. Without
        // the option the default list stays untouched.
        settings.allowed_origins.clear();
        for (auto origin = origins.first; origin != origins.second; ++origin) {
            settings.allowed_origins.push_back(origin->second);
        }
    }
    if (auto url = options->get("--public-url")) {
        if (!url->starts_with("http://") && !url->starts_with("https://")) {
            return Error("--public-url must start with http:// or https://");
        }
        settings.public_url = *url;
    }
    if (auto folder = options->get("--releases")) {
        settings.release_folder = *folder;
    }

    // One row per numeric option: how to read it and where to put the result, so that one loop
    // handles them all.
    struct Setting {
        const char* option;
        bool is_duration;
        std::int64_t* target;
    };
    // These settings are not 64-bit integers, so the loop writes to wide copies that are narrowed
    // after the range checks. Each copy starts with the current default, so an option that was not
    // given writes the same value back. Durations are pointed at directly in the table.
    std::int64_t max_failures = settings.throttle.max_failures;
    auto max_body = static_cast<std::int64_t>(settings.max_body_bytes);
    std::int64_t threads = settings.threads;
    std::int64_t max_connections = settings.http.max_connections;
    std::int64_t per_address = settings.http.max_connections_per_address;
    std::int64_t address_sign_ins = settings.per_address.sign_ins;
    std::int64_t address_registrations = settings.per_address.registrations;
    std::int64_t hash_concurrency = settings.hashing.concurrency;
    std::int64_t hash_queue = settings.hashing.queue;
    auto database_connections = static_cast<std::int64_t>(settings.database_connections);
    const Setting numbers[] = {
        {"--session-lifetime", true, &settings.session_lifetime_seconds},
        {"--login-window", true, &settings.throttle.window_seconds},
        {"--login-lockout", true, &settings.throttle.lockout_seconds},
        {"--login-max-failures", false, &max_failures},
        {"--max-body", false, &max_body},
        {"--threads", false, &threads},
        {"--max-connections", false, &max_connections},
        {"--max-connections-per-address", false, &per_address},
        {"--address-sign-ins", false, &address_sign_ins},
        {"--address-registrations", false, &address_registrations},
        {"--address-window", true, &settings.per_address.window_seconds},
        {"--hash-concurrency", false, &hash_concurrency},
        {"--hash-queue", false, &hash_queue},
        {"--db-connections", false, &database_connections},
    };
    for (const auto& setting : numbers) {
        const auto text = options->get(setting.option);
        if (!text) {
            continue;
        }
        // Both readers answer nothing for zero, negative or malformed text, so a default is never
        // overwritten by such a value.
        const auto value = setting.is_duration ? parse_duration(*text) : parse_positive(*text);
        if (!value) {
            return Error(
                std::string(setting.option) + ": " +
                (setting.is_duration ? "a duration like 300, 15m or 30d" : "a positive whole number") +
                " is expected, not " + *text);
        }
        *setting.target = *value;
    }
    // The bounds are tested on the 64-bit copies, before the casts to int below; testing
    // afterwards could see a value that had already been cut down. The limits themselves are
    // allowed: 1024 threads pass, 1025 do not.
    if (max_failures > 1000 || threads > 1024 || database_connections > 1024) {
        return Error("--login-max-failures is at most 1000, --threads and --db-connections at most 1024");
    }
    constexpr std::int64_t one_million = 1'000'000;
    if (max_connections > one_million || per_address > one_million || address_sign_ins > one_million ||
        address_registrations > one_million || hash_concurrency > 64 || hash_queue > 1024) {
        return Error("--max-connections, --max-connections-per-address, --address-sign-ins and "
                     "--address-registrations are at most 1000000, --hash-concurrency at most 64 and "
                     "--hash-queue at most 1024");
    }
    settings.throttle.max_failures = static_cast<int>(max_failures);
    settings.max_body_bytes = static_cast<std::size_t>(max_body);
    settings.threads = static_cast<int>(threads);
    settings.http.max_connections = static_cast<int>(max_connections);
    settings.http.max_connections_per_address = static_cast<int>(per_address);
    settings.per_address.sign_ins = static_cast<int>(address_sign_ins);
    settings.per_address.registrations = static_cast<int>(address_registrations);
    settings.hashing.concurrency = static_cast<int>(hash_concurrency);
    settings.hashing.queue = static_cast<int>(hash_queue);
    settings.database_connections = static_cast<std::size_t>(database_connections);
    // The option is negative and the setting positive, hence the inversion: the log is on unless
    // --quiet was given.
    settings.access_log = !options->has_flag("--quiet");
    return command;
}

Result<PublishCommand> parse_publish(const std::vector<std::string>& arguments) {
    auto options = read_options(
        arguments, 1,
        {"--db", "--version", "--notes", "--file", "--signature", "--platform", "--date", "--releases"}, {},
        0);
    if (!options) {
        return Error(options.error());
    }
    PublishCommand command;
    // Confirms that all five are present before anything is stored, which is what makes the
    // unchecked dereferences below valid. The order of this list decides which missing option is
    // reported first. A new mandatory option belongs here as well as in the list given to
    // read_options.
    for (const auto* name : {"--db", "--version", "--notes", "--file", "--signature"}) {
        if (auto value = required(*options, name); !value) {
            return Error(value.error());
        }
    }
    command.database = *options->get("--db");
    command.release.version = *options->get("--version");
    command.release.notes = *options->get("--notes");
    command.release.file = *options->get("--file");
    command.signature_file = *options->get("--signature");
    if (auto platform = options->get("--platform")) {
        command.release.platform = *platform;
    }
    if (auto date = options->get("--date")) {
        command.release.pub_date = *date;
        // Records that the date came from the operator, which pub_date alone would not tell a
        // later reader of the command.
        command.date_given = true;
    }
    if (auto folder = options->get("--releases")) {
        command.release_folder = *folder;
    }
    return command;
}

// The commands that name a user by address: `user add|admin|password`, `session expire`.
Result<Command> parse_account_command(const std::vector<std::string>& arguments) {
    // The caller has already matched this word as "user" or "session", so the element exists and
    // the error below needs to tell only those two apart.
    const auto& group = arguments[0];
    // A missing action becomes an empty string, which matches none of the four cases and so ends
    // in the same error as an unknown action.
    const std::string action = arguments.size() > 1 ? arguments[1] : "";
    const bool add = group == "user" && action == "add";
    const bool admin = group == "user" && action == "admin";
    const bool password = group == "user" && action == "password";
    const bool expire = group == "session" && action == "expire";
    if (!add && !admin && !password && !expire) {
        return Error(group == "user" ? "user: expected add, admin or password" : "session: expected expire");
    }
    // Each action gets its own lists, so an option of one is unknown to the others: --username and
    // the --admin flag pass only with `user add`, and a bare word only with `user admin`, which
    // needs it for on or off.
    auto options =
        read_options(arguments, 2,
                     add ? std::vector<std::string>{"--db", "--email", "--username"}
                         : std::vector<std::string>{"--db", "--email"},
                     add ? std::vector<std::string>{"--admin"} : std::vector<std::string>{}, admin ? 1 : 0);
    if (!options) {
        return Error(options.error());
    }
    const auto database = required(*options, "--db");
    const auto email = required(*options, "--email");
    if (!database || !email) {
        return Error(!database ? database.error() : email.error());
    }
    if (add) {
        const auto username = required(*options, "--username");
        if (!username) {
            return Error(username.error());
        }
        return Command{AddUserCommand{*database, *email, *username, options->has_flag("--admin")}};
    }
    if (admin) {
        // A missing state is turned into an empty string, so `user admin` without on or off gets
        // the same message as a wrong word.
        const std::string state = options->positionals.empty() ? "" : options->positionals.front();
        if (state != "on" && state != "off") {
            return Error("user admin: say on or off");
        }
        return Command{SetAdminCommand{*database, *email, state == "on"}};
    }
    if (password) {
        return Command{SetPasswordCommand{*database, *email}};
    }
    // The other three actions have returned by now, so this can only be `session expire`.
    return Command{ExpireSessionsCommand{*database, *email}};
}

} // namespace

Result<std::pair<std::string, int>> parse_listen_address(std::string_view text) {
    std::string_view host;
    std::string_view port;
    // Brackets separate the colons of an IPv6 address from the one before the port. For
    // "[::1]:8080" the "]:" is found at 4, so the host is the 3 characters from 1, "::1", and the
    // port starts at 6, "8080".
    if (text.starts_with("[")) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) {
            return Error("--listen: expected [ADDRESS]:PORT for IPv6");
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        // Exactly one colon is allowed without brackets: the first and the last must be the same.
        // "::1:80" is refused, because where the address ends would be a guess.
        if (colon == std::string_view::npos || text.find(':') != colon) {
            return Error("--listen: expected HOST:PORT");
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    int number = -1;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The end test refuses trailing characters, as in "80a", and the host test refuses ":80" and
    // "[]:80". Port 0 is accepted.
    if (host.empty() || error != std::errc() || end != port.data() + port.size() || number < 0 ||
        number > 65535) {
        return Error("--listen: expected HOST:PORT with a port from 0 to 65535");
    }
    return std::pair{std::string(host), number};
}

std::optional<std::int64_t> parse_duration(std::string_view text) {
    std::int64_t unit = 1;
    // back() must not be called on an empty view; empty text skips the suffix step and is refused
    // by parse_positive.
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
            // Zero marks "no unit letter". The last character then stays in the text and the unit
            // goes back to 1 below, so "90" is read as seconds, while "15x" keeps its x and fails
            // in parse_positive. Resetting it also keeps the division further down from dividing
            // by zero.
            unit = 0;
        }
        if (unit != 0) {
            text.remove_suffix(1);
        } else {
            unit = 1;
        }
    }
    const auto value = parse_positive(text);
    // The ceiling is 100 years of 365 days. Dividing it by the unit, instead of multiplying the
    // value first, keeps a huge number from overflowing. For days the limit is 36500: "36500d"
    // passes and "36501d" does not, while "15m" gives 15 * 60 = 900.
    if (!value || *value > 100LL * 365 * 86400 / unit) {
        return std::nullopt;
    }
    return *value * unit;
}

Result<Command> parse_command_line(const std::vector<std::string>& arguments) {
    // No words at all counts as a request for help, not as an error; the test for empty comes
    // first because the others read arguments[0].
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        return Command{HelpCommand{}};
    }
    const auto& name = arguments[0];
    if (name == "serve") {
        auto serve = parse_serve(arguments);
        // The parser answers a Result of its own command type, so the value is moved into the
        // Command variant, or the message carried over into a Result<Command>.
        return serve ? Result<Command>(Command{std::move(serve).value()})
                     : Result<Command>(Error(serve.error()));
    }
    if (name == "publish") {
        auto publish = parse_publish(arguments);
        return publish ? Result<Command>(Command{std::move(publish).value()})
                       : Result<Command>(Error(publish.error()));
    }
    if (name == "seed") {
        // Seeding takes nothing but the database, so its few lines stand here without a parser of
        // their own.
        auto options = read_options(arguments, 1, {"--db"}, {}, 0);
        if (!options) {
            return Error(options.error());
        }
        const auto database = required(*options, "--db");
        if (!database) {
            return Error(database.error());
        }
        return Command{SeedCommand{*database}};
    }
    if (name == "user" || name == "session") {
        return parse_account_command(arguments);
    }
    return Error("unknown command " + name);
}

} // namespace brambledock::store
