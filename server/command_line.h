// The command line of brambledock-store, read into one struct per command (no I/O).
//
//   serve   --db PATH|URI --listen HOST:PORT [--tls-cert F --tls-key F] [--allowed-origin O]...
//           [--public-url URL] [--session-lifetime D] [--login-max-failures N]
//           [--login-window D] [--login-lockout D] [--max-body BYTES] [--threads N]
//           [--max-connections N] [--max-connections-per-address N] [--address-sign-ins N]
//           [--address-registrations N] [--address-window D] [--hash-concurrency N]
//           [--hash-queue N] [--releases DIR] [--db-connections N] [--quiet]
//   seed    --db PATH
//   user add      --db PATH --email E --username U [--admin]     (password on standard input)
//   user admin    --db PATH --email E on|off
//   user password --db PATH --email E                            (password on standard input)
//   session expire --db PATH --email E
//   publish --db PATH --version V --notes TEXT --file F --signature F.minisig
//           [--platform linux-x86_64|linux-x86_64-deb] [--date RFC3339] [--releases DIR]
//
// Every --db PATH (a SQLite file) may be a PostgreSQL URI instead (postgresql://...); the
// release files then lie in the --releases folder, which has no default.
// Durations D are seconds, or a number with s, m, h or d.
#pragma once

#include "common/result.h"
#include "server/release_store.h"
#include "server/server_settings.h"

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
struct HelpCommand {};

using Command = std::variant<ServeCommand, SeedCommand, AddUserCommand, SetAdminCommand, SetPasswordCommand,
                             ExpireSessionsCommand, PublishCommand, HelpCommand>;

// The error is a message for the operator, without the usage text.
Result<Command> parse_command_line(const std::vector<std::string>& arguments);

extern const char* const usage_text;

// "HOST:PORT" or "[v6]:PORT".
Result<std::pair<std::string, int>> parse_listen_address(std::string_view text);
// "90", "90s", "15m", "12h", "30d" in seconds.
std::optional<std::int64_t> parse_duration(std::string_view text);

} // namespace brambledock::store
