// The command line of brambledock-store, read into one struct per command (no I/O).
//
//   serve   --db PATH|URI --listen HOST:PORT [options: see serve_options.cpp]
//   seed    --db PATH
//   user add      --db PATH --email E --username U [--admin]     (password on standard input)
//   user admin    --db PATH --email E on|off
//   user password --db PATH --email E                            (password on standard input)
//   session expire --db PATH --email E
//   backup  --db PATH --to FILE       (a consistent copy while the server runs)
//   restore --db PATH --from FILE     (refused while a server uses PATH)
//   probe   --url http(s)://HOST:PORT/PATH [--ca-file F] [--wait D], or [--wait D] --serve-options ...
//           (exit 0 once it answers 200)
//   publish --db PATH --version V --notes TEXT --file F --signature F.minisig
//           [--platform linux-x86_64|linux-x86_64-deb] [--date RFC3339] [--releases DIR]
//
// Every --db PATH (a SQLite file) may be a PostgreSQL URI instead (postgresql://...); the
// release files then lie in the --releases folder, which has no default.
// Durations D are seconds, or a number with s, m, h or d.
#pragma once

#include "common/result.h"
#include "server/api/server_settings.h"
#include "server/cli/option_reader.h"
#include "server/releases/release_store.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brambledock::store {

struct ServeCommand {
    ServerSettings settings;
};
struct SeedCommand {
    std::filesystem::path database;
};
struct AddUserCommand {
    std::filesystem::path database;
    std::string email;
    std::string username;
    bool admin = false;
};
struct SetAdminCommand {
    std::filesystem::path database;
    std::string email;
    bool admin = false;
};
struct SetPasswordCommand {
    std::filesystem::path database;
    std::string email;
};
struct ExpireSessionsCommand {
    std::filesystem::path database;
    std::string email;
};
struct PublishCommand {
    std::filesystem::path database;
    ReleaseToPublish release; // signature_text read later from signature_file
    std::filesystem::path signature_file;
    std::filesystem::path release_folder; // empty: beside a SQLite file
    bool date_given = false;
};
struct BackupCommand {
    std::string database; // a SQLite file; a PostgreSQL URI gets the pg_dump advice
    std::filesystem::path target;
};
struct RestoreCommand {
    std::string database;
    std::filesystem::path source;
};
struct ProbeCommand {
    std::string url;               // http(s)://HOST:PORT/PATH
    std::string trusted_file;      // --ca-file: certificates trusted over https
    std::int64_t wait_seconds = 0; // 0: ask once
    // After --serve-options: the options of a `serve` whose readiness is asked, so that a
    // unit asks the server it starts, on its address and over TLS when it speaks TLS.
    std::vector<std::string> serve_arguments;
};
struct HelpCommand {};

using Command = std::variant<ServeCommand, SeedCommand, AddUserCommand, SetAdminCommand, SetPasswordCommand,
                             ExpireSessionsCommand, PublishCommand, BackupCommand, RestoreCommand,
                             ProbeCommand, HelpCommand>;

// The error is a message for the operator, without the usage text.
Result<Command> parse_command_line(const std::vector<std::string>& arguments);

// Every command's usage; serve's from its option table (serve_options.h).
const std::string& usage_text();

} // namespace brambledock::store
