/*
 * Checks how argument words become command structs and which words are refused, without starting a
 * server or opening a store. The tests feed whole command lines to parse_command_line, then either
 * take the expected alternative out of the variant and compare its fields, or look at the error.
 * Two further tests compare the usage text with serve's option table and call parse_duration
 * directly. The tests share no state, so their order does not matter.
 */
#include "server/cli/command_line.h"
#include "server/cli/serve_options.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

// Lets a test write its command line as a braced list of literals. Tests that assemble their words
// at run time call parse_command_line directly with a vector.
Result<Command> parse(std::initializer_list<const char*> words) {
    return parse_command_line(std::vector<std::string>(words.begin(), words.end()));
}

// Gives each option a value that can be recognised in the settings, so an option stored in the
// wrong field shows up as a mismatch.
TEST(CommandLine, ServeReadsEverySetting) {
    const auto command = parse({"serve",
                                "--db",
                                "s.db",
                                "--listen",
                                "[::1]:0",
                                "--tls-cert",
                                "c.pem",
                                "--tls-key",
                                "k.pem",
                                "--allowed-origin",
                                "bramble://localhost",
                                "--allowed-origin",
                                "https://shop.example",
                                "--public-url",
                                "https://shop.example",
                                "--session-lifetime",
                                "2h",
                                "--login-max-failures",
                                "3",
                                "--login-window",
                                "10m",
                                "--login-lockout",
                                "90",
                                "--max-body",
                                "4096",
                                "--threads",
                                "4",
                                "--releases",
                                "/srv/releases",
                                "--db-connections",
                                "12",
                                "--quiet"});
    // Has to be an ASSERT: the next line dereferences the result, which holds no command after an
    // error. The streamed error() is evaluated only when the check fails.
    ASSERT_TRUE(command.ok()) << command.error();
    const auto& settings = std::get<ServeCommand>(*command).settings;
    EXPECT_EQ(settings.database, "s.db");
    // The brackets around an IPv6 address separate it from the port and are not part of the host:
    // [::1]:0 gives host ::1 and port 0.
    EXPECT_EQ(settings.host, "::1");
    EXPECT_EQ(settings.port, 0);
    ASSERT_TRUE(settings.tls);
    EXPECT_EQ(settings.tls->key, "k.pem");
    // --allowed-origin may be repeated, and its values are kept in the order given. Other options,
    // such as --db, are refused the second time.
    EXPECT_EQ(settings.allowed_origins,
              (std::vector<std::string>{"bramble://localhost", "https://shop.example"}));
    EXPECT_EQ(settings.public_url, "https://shop.example");
    // Durations arrive in seconds: 2h is 2 * 3600 = 7200 and 10m is 10 * 60 = 600, while the bare
    // 90 is already in seconds.
    EXPECT_EQ(settings.session_lifetime_seconds, 7200);
    EXPECT_EQ(settings.throttle.max_failures, 3);
    EXPECT_EQ(settings.throttle.window_seconds, 600);
    EXPECT_EQ(settings.throttle.lockout_seconds, 90);
    EXPECT_EQ(settings.max_body_bytes, 4096u);
    EXPECT_EQ(settings.threads, 4);
    EXPECT_EQ(settings.release_folder, "/srv/releases");
    EXPECT_EQ(settings.database_connections, 12u);
    // --quiet works by negation: the flag being present turns access_log off.
    EXPECT_FALSE(settings.access_log);
}

// Covers the limits in three steps: given values reach their fields, absent options leave the
// defaults, and values out of range are refused.
TEST(CommandLine, ServeReadsTheLimits) {
    const auto command =
        parse({"serve", "--db", "s.db", "--listen", "127.0.0.1:0", "--max-connections", "500",
               "--max-connections-per-address", "8", "--address-sign-ins", "12", "--address-registrations",
               "3", "--address-window", "1h", "--hash-concurrency", "3", "--hash-queue", "5"});
    ASSERT_TRUE(command.ok()) << command.error();
    const auto& settings = std::get<ServeCommand>(*command).settings;
    EXPECT_EQ(settings.http.max_connections, 500);
    EXPECT_EQ(settings.http.max_connections_per_address, 8);
    EXPECT_EQ(settings.per_address.sign_ins, 12);
    EXPECT_EQ(settings.per_address.registrations, 3);
    EXPECT_EQ(settings.per_address.window_seconds, 3600);
    EXPECT_EQ(settings.hashing.concurrency, 3);
    EXPECT_EQ(settings.hashing.queue, 5);

    // Only the two options that serve cannot do without, so the values compared below are the
    // defaults. Changing a default means changing it here as well.
    const auto defaults = parse({"serve", "--db", "s.db", "--listen", "127.0.0.1:0"});
    const auto& standard = std::get<ServeCommand>(*defaults).settings;
    EXPECT_EQ(standard.http.max_connections, 1024);
    EXPECT_EQ(standard.http.max_connections_per_address, 32);
    EXPECT_EQ(standard.http.max_head_bytes, 16u * 1024);
    // count() compares the bare number of the duration, so this line also fails if the unit of the
    // timeout type changes.
    EXPECT_EQ(standard.http.head_timeout.count(), 10'000);
    EXPECT_EQ(standard.http.body_timeout.count(), 30'000);
    EXPECT_EQ(standard.http.idle_timeout.count(), 5'000);
    EXPECT_EQ(standard.hashing.concurrency, 2);

    // Zero is refused for these limits rather than read as "unlimited" or "off".
    for (const char* refused : {"--max-connections", "--hash-concurrency", "--address-sign-ins"}) {
        EXPECT_FALSE(parse({"serve", "--db", "s.db", "--listen", "127.0.0.1:0", refused, "0"}).ok())
            << refused;
    }
    // 3 was accepted above and 65 is not, so --hash-concurrency has an upper limit of its own, far
    // below the 1024 that --threads allows.
    EXPECT_FALSE(
        parse({"serve", "--db", "s.db", "--listen", "127.0.0.1:0", "--hash-concurrency", "65"}).ok());
}

TEST(CommandLine, ServeDefaultsToTheInterfaceOrigin) {
    const auto command = parse({"serve", "--db", "s.db", "--listen", "127.0.0.1:8787"});
    ASSERT_TRUE(command.ok());
    const auto& settings = std::get<ServeCommand>(*command).settings;
    EXPECT_EQ(settings.allowed_origins, std::vector<std::string>{"bramble://localhost"});
    EXPECT_EQ(settings.port, 8787);
    EXPECT_FALSE(settings.tls);
}

// Besides the account commands this covers publish, with its default platform, a named platform
// and a PostgreSQL database.
TEST(CommandLine, ReadsTheAccountCommands) {
    const auto add =
        parse({"user", "add", "--db", "s.db", "--email", "a@b.c", "--username", "Ada", "--admin"});
    ASSERT_TRUE(add.ok());
    EXPECT_TRUE(std::get<AddUserCommand>(*add).admin);
    const auto off = parse({"user", "admin", "--db", "s.db", "--email", "a@b.c", "off"});
    // The admin field is false by default too, so it is this check that shows the word off was
    // accepted.
    ASSERT_TRUE(off.ok());
    EXPECT_FALSE(std::get<SetAdminCommand>(*off).admin);
    EXPECT_TRUE(std::holds_alternative<ExpireSessionsCommand>(
        parse({"session", "expire", "--db", "s.db", "--email", "a@b.c"}).value()));
    const auto publish = parse({"publish", "--db", "s.db", "--version", "1.0.0", "--notes", "n", "--file",
                                "f", "--signature", "f.minisig"});
    ASSERT_TRUE(publish.ok());
    // No --platform was given, so this value comes from the default that parse_publish leaves
    // untouched.
    EXPECT_EQ(std::get<PublishCommand>(*publish).release.platform, "linux-x86_64");
    // A release for the programs installed from the Debian package.
    const auto packaged = parse({"publish", "--db", "s.db", "--version", "1.0.0", "--notes", "n", "--file",
                                 "f.deb", "--signature", "f.deb.minisig", "--platform", "linux-x86_64-deb"});
    ASSERT_TRUE(packaged.ok());
    EXPECT_EQ(std::get<PublishCommand>(*packaged).release.platform, "linux-x86_64-deb");
    // A store on PostgreSQL: the URI as it is, and the release folder named.
    const auto shared =
        parse({"publish", "--db", "postgresql://store@/shop?host=/run/postgresql", "--version", "1.0.0",
               "--notes", "n", "--file", "f", "--signature", "f.minisig", "--releases", "/srv/releases"});
    ASSERT_TRUE(shared.ok()) << shared.error();
    EXPECT_EQ(std::get<PublishCommand>(*shared).database, "postgresql://store@/shop?host=/run/postgresql");
    EXPECT_EQ(std::get<PublishCommand>(*shared).release_folder, "/srv/releases");
}

TEST(CommandLine, RefusesWrongUsage) {
    const std::vector<std::vector<std::string>> refused = {
        {"serve", "--db", "s.db"},
        {"serve", "--listen", "127.0.0.1:1"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1:70000"},
        {"serve", "--db", "s.db", "--listen", "::1:80"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1:1", "--tls-cert", "c.pem"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1:1", "--session-lifetime", "forever"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1:1", "--threads", "0"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1:1", "--db-connections", "0"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1:1", "--db-connections", "5000"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1:1", "--public-url", "shop.example"},
        {"serve", "--db", "a", "--db", "b", "--listen", "127.0.0.1:1"},
        {"serve", "--db", "s.db", "--listen", "127.0.0.1:1", "--verbose"},
        {"user", "add", "--db", "s.db", "--email", "a@b.c"},
        {"user", "add", "--db", "s.db", "--email", "a@b.c", "--username", "Ada", "--password", "x"},
        {"user", "admin", "--db", "s.db", "--email", "a@b.c", "maybe"},
        {"user", "delete", "--db", "s.db"},
        {"session", "list", "--db", "s.db"},
        {"publish", "--db", "s.db", "--version", "1.0.0"},
        {"frobnicate"},
    };
    for (const auto& words : refused) {
        // Only the refusal is checked here; the next test compares the wording for serve. The size
        // check is needed because frobnicate stands alone and has no second word to print.
        EXPECT_FALSE(parse_command_line(words).ok()) << words[0] << " " << (words.size() > 1 ? words[1] : "");
    }
}

// Pins the exact wording operators see, so rewording a message in the serve parser means changing
// this table too.
TEST(CommandLine, ServeErrorsNameTheOptionAndWhatIsExpected) {
    // `words` are added to a valid serve line. An empty `error` means that the line must be
    // accepted.
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    const Case cases[] = {
        {{"--threads", "0"}, "--threads: a positive whole number is expected, not 0"},
        {{"--threads", "4x"}, "--threads: a positive whole number is expected, not 4x"},
        {{"--threads", "1025"}, "--threads is at most 1024, not 1025"},
        {{"--hash-queue", "1024"}, ""},
        {{"--max-connections", "1000001"}, "--max-connections is at most 1000000, not 1000001"},
        {{"--login-window", "soon"}, "--login-window: a duration like 300, 15m or 30d is expected, not soon"},
        {{"--threads"}, "--threads needs a value"},
        {{"--threads", "2", "--threads", "3"}, "--threads is given twice"},
        {{"--tls-key", "k.pem"}, "--tls-cert and --tls-key go together"},
        {{"--public-url", "ftp://x"}, "--public-url must start with http:// or https://"},
        {{"--log-format", "xml"}, "--log-format: plain or json, not xml"},
        {{"--metrics"}, "--metrics needs --metrics-token FILE or --metrics-listen HOST:PORT"},
        {{"--metrics-token", "t"}, "--metrics-token and --metrics-listen go with --metrics"},
        {{"--metrics", "--metrics-listen", "127.0.0.1"}, "--metrics-listen: expected HOST:PORT"},
        {{"--metrics", "--metrics-listen", "127.0.0.1:9100", "--log-format", "json"}, ""},
    };
    for (const auto& [words, error] : cases) {
        // The base line is valid by itself, so an error can only come from the added words. They
        // go last, which lets the row with a lone --threads end the line and provoke "needs a
        // value".
        std::vector<std::string> arguments{"serve", "--db", "s.db", "--listen", "127.0.0.1:0"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        const auto command = parse_command_line(arguments);
        EXPECT_EQ(command.ok() ? "" : command.error(), error) << words.front();
    }
    // Stands outside the table because the base line there already contains --db.
    EXPECT_EQ(parse({"serve", "--listen", "127.0.0.1:0"}).error(), "missing --db");
}

// Walks the same table that serve_usage() is meant to print, so an option that does not reach the
// usage text fails here under its own name.
TEST(CommandLine, UsageNamesEveryServeOption) {
    for (const auto& option : serve_options()) {
        EXPECT_NE(usage_text().find(option.name), std::string::npos) << option.name;
    }
}

// The units multiply by 60, 3600 and 86400: 15m is 900, 12h is 43200 and 30d is 2592000.
TEST(CommandLine, Durations) {
    EXPECT_EQ(parse_duration("45"), 45);
    EXPECT_EQ(parse_duration("45s"), 45);
    EXPECT_EQ(parse_duration("15m"), 900);
    EXPECT_EQ(parse_duration("12h"), 43200);
    EXPECT_EQ(parse_duration("30d"), 2592000);
    // Refused are a missing number, zero, a sign, a fraction and an unknown unit. The last text is
    // about 8.64e18 seconds, which would still fit a signed 64-bit integer, so the accepted range
    // ends before that type overflows.
    for (const auto* text : {"", "d", "0", "-5", "1.5h", "5w", "99999999999999d"}) {
        EXPECT_EQ(parse_duration(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace brambledock::store
