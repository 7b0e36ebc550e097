/*
 * Turns the argument words into one Command, or into an error message, and leaves running it to
 * the caller. parse_command_line chooses a branch by the first word: serve goes to
 * parse_serve_options, publish and the account commands to helpers here, and the others are read
 * in place. The branches read here share one path: read_options checks the words against a list of
 * allowed names, required turns an absent option into an error, and only then are values copied
 * into the command struct. usage_text supplies the matching help separately.
 */
#include "server/cli/command_line.h"

#include "server/cli/serve_options.h"

#include <algorithm>

namespace brambledock::store {

namespace {

// Written by hand, unlike serve's part, so a change to an option list in the parsers below has to
// be repeated here. The text follows serve_usage() directly and therefore has no heading of its
// own.
constexpr const char* other_commands_usage =
    "  brambledock-store seed --db PATH\n"
    "  brambledock-store user add --db PATH --email EMAIL --username NAME [--admin]   (password on stdin)\n"
    "  brambledock-store user admin --db PATH --email EMAIL on|off\n"
    "  brambledock-store user password --db PATH --email EMAIL                      (password on stdin)\n"
    "  brambledock-store session expire --db PATH --email EMAIL\n"
    "  brambledock-store backup --db PATH|URI --to FILE        (a consistent copy while the server runs)\n"
    "  brambledock-store restore --db PATH|URI --from FILE     (only while no server uses PATH)\n"
    "  brambledock-store probe --url http(s)://HOST:PORT/PATH [--ca-file FILE] [--wait DURATION]\n"
    "        (exit 0 on a 200; over https, FILE's certificates are trusted instead of the system's)\n"
    "  brambledock-store probe [--wait DURATION] --serve-options SERVE_OPTIONS...\n"
    "        (the same for /readyz of the server that `serve SERVE_OPTIONS` starts)\n"
    "  brambledock-store publish --db PATH --version VERSION --notes TEXT --file FILE\n"
    "        --signature FILE.minisig [--platform linux-x86_64|linux-x86_64-deb] [--date RFC3339]\n"
    "        [--releases DIR]\n"
    "PATH: a SQLite file; every --db also takes a PostgreSQL URI (postgresql://USER@HOST/DATABASE),\n"
    "whose release files lie in the folder given by --releases.\n"
    "DURATION: seconds, or a number followed by s, m, h or d (15m, 30d).\n";

} // namespace

// Built on the first call, not at program start, so it does not depend on the order in which
// static objects of other source files are initialised. Later calls return a reference to the same
// string.
const std::string& usage_text() {
    static const std::string text = "usage:\n" + serve_usage() + other_commands_usage;
    return text;
}

namespace {

Result<PublishCommand> parse_publish(const std::vector<std::string>& arguments) {
    // Reading starts at index 1, behind the word publish. The final 0 allows no positional
    // arguments.
    auto options = read_options(arguments, 1,
                                {.values = {"--db", "--version", "--notes", "--file", "--signature",
                                            "--platform", "--date", "--releases"}},
                                0);
    if (!options) {
        return Error(options.error());
    }
    PublishCommand command;
    // These five must be present before the dereferences below, which do not check again. The
    // first one absent, in this order, decides the message.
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
    // Without --platform the default of the release struct stays in place, so an absent option
    // must not assign an empty string.
    if (auto platform = options->get("--platform")) {
        command.release.platform = *platform;
    }
    if (auto date = options->get("--date")) {
        command.release.pub_date = *date;
        // Records that pub_date came from the operator, which the date's value alone would not
        // tell whoever runs the command.
        command.date_given = true;
    }
    if (auto folder = options->get("--releases")) {
        command.release_folder = *folder;
    }
    return command;
}

// The commands that name a user by address: `user add|admin|password`, `session expire`.
Result<Command> parse_account_command(const std::vector<std::string>& arguments) {
    const auto& group = arguments[0];
    // A lone `user` or `session` gives an empty action. It matches none of the four cases and ends
    // in the "expected ..." error instead of an access past the end.
    const std::string action = arguments.size() > 1 ? arguments[1] : "";
    const bool add = group == "user" && action == "add";
    const bool admin = group == "user" && action == "admin";
    const bool password = group == "user" && action == "password";
    const bool expire = group == "session" && action == "expire";
    if (!add && !admin && !password && !expire) {
        return Error(group == "user" ? "user: expected add, admin or password" : "session: expected expire");
    }
    // Reading starts at index 2, behind group and action. The allowed names depend on the action:
    // --username and --admin belong to `user add`, and the one positional word belongs to `user
    // admin`, where it is on or off.
    auto options =
        read_options(arguments, 2,
                     add ? OptionNames{.values = {"--db", "--email", "--username"}, .flags = {"--admin"}}
                         : OptionNames{.values = {"--db", "--email"}},
                     admin ? 1 : 0);
    if (!options) {
        return Error(options.error());
    }
    const auto database = required(*options, "--db");
    const auto email = required(*options, "--email");
    // With both options absent, only --db is reported.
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
        // The on/off word may be left out as far as read_options is concerned, so its absence is
        // caught here and gets the same message as a wrong word such as maybe.
        const std::string state = options->positionals.empty() ? "" : options->positionals.front();
        if (state != "on" && state != "off") {
            return Error("user admin: say on or off");
        }
        return Command{SetAdminCommand{*database, *email, state == "on"}};
    }
    if (password) {
        return Command{SetPasswordCommand{*database, *email}};
    }
    // Only `session expire` is left, because the check at the top refused other actions and the
    // three user actions have returned.
    return Command{ExpireSessionsCommand{*database, *email}};
}

} // namespace

Result<Command> parse_command_line(const std::vector<std::string>& arguments) {
    // Calling the program without arguments counts as asking for help, not as an error. This test
    // also makes arguments[0] valid for the rest of the function.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        return Command{HelpCommand{}};
    }
    const auto& name = arguments[0];
    if (name == "serve") {
        auto settings = parse_serve_options(arguments, 1);
        // Both arms name Result<Command> because the conditional operator needs one common type.
        // The settings are moved out, as the local result is not used again.
        return settings ? Result<Command>(Command{ServeCommand{std::move(settings).value()}})
                        : Result<Command>(Error(settings.error()));
    }
    if (name == "publish") {
        auto publish = parse_publish(arguments);
        return publish ? Result<Command>(Command{std::move(publish).value()})
                       : Result<Command>(Error(publish.error()));
    }
    if (name == "seed") {
        auto options = read_options(arguments, 1, {.values = {"--db"}}, 0);
        if (!options) {
            return Error(options.error());
        }
        const auto database = required(*options, "--db");
        if (!database) {
            return Error(database.error());
        }
        return Command{SeedCommand{*database}};
    }
    if (name == "backup" || name == "restore") {
        const bool backup = name == "backup";
        // Only the option of the chosen direction is allowed, so `backup --from F` is refused
        // instead of being taken as a target.
        const std::string file_option = backup ? "--to" : "--from";
        auto options = read_options(arguments, 1, {.values = {"--db", file_option}}, 0);
        if (!options) {
            return Error(options.error());
        }
        const auto database = required(*options, "--db");
        const auto file = required(*options, file_option);
        if (!database || !file) {
            return Error(!database ? database.error() : file.error());
        }
        if (backup) {
            return Command{BackupCommand{*database, *file}};
        }
        return Command{RestoreCommand{*database, *file}};
    }
    if (name == "probe") {
        const auto serve_options = std::find(arguments.begin(), arguments.end(), "--serve-options");
        // Splits the line at --serve-options. For `probe --wait 5 --serve-options --db s.db`, own
        // is {probe, --wait, 5} and serve_arguments becomes {--db, s.db}. Without the marker, find
        // returns end() and own is the whole line. The split has to precede read_options, which
        // would otherwise meet serve's options.
        const std::vector<std::string> own(arguments.begin(), serve_options);
        auto options = read_options(own, 1, {.values = {"--url", "--ca-file", "--wait"}}, 0);
        if (!options) {
            return Error(options.error());
        }
        ProbeCommand probe;
        if (serve_options != arguments.end()) {
            if (options->get("--url") || options->get("--ca-file")) {
                return Error("--serve-options names the address: no --url or --ca-file with it");
            }
            // The words are kept as they are and not parsed at this point, so a mistake among them
            // does not show up as an error of this function.
            probe.serve_arguments.assign(serve_options + 1, arguments.end());
        } else {
            const auto url = required(*options, "--url");
            if (!url) {
                return Error(url.error());
            }
            probe.url = *url;
            probe.trusted_file = options->get("--ca-file").value_or("");
        }
        if (const auto wait = options->get("--wait")) {
            // Applies to both forms of probe: 2m gives 120 seconds. Since parse_duration refuses
            // 0, a wait_seconds of 0 means that --wait was left out.
            const auto seconds = parse_duration(*wait);
            if (!seconds) {
                return Error("--wait: a duration like 30 or 2m is expected, not " + *wait);
            }
            probe.wait_seconds = *seconds;
        }
        return Command{probe};
    }
    if (name == "user" || name == "session") {
        return parse_account_command(arguments);
    }
    // import-feed and feed-timestamp would end here too; run_feed_command in feed_commands.cpp
    // reads those.
    return Error("unknown command " + name);
}

} // namespace brambledock::store
