// The command line: in-process for the administration commands, as a real process for
// `serve`, whose first line of output other tools read.
#include "server/accounts/accounts_store.h"
#include "server/catalog/catalog_store.h"
#include "server/cli/cli.h"
#include "server/cli/http_probe.h"
#include "server/cli/serve_options.h"
#include "server/storage/database_schema.h"
#include "server/tests/program_runs.h"
#include "server/tests/test_store.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program. It stands outside the namespaces
// so that it names the C library's own variable.
extern char** environ;

namespace brambledock::store::testing {
namespace {

// Seeding again is no error: the second run exits with 0, says so and adds nothing, so the count
// is 14 and not 28.
TEST(Cli, SeedFillsAnEmptyCatalogueOnce) {
    TemporaryFolder folder;
    const auto db = fresh_database(folder.path());
    const auto first = run_command({"seed", "--db", db});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "seeded 14 games\n");
    const auto second = run_command({"seed", "--db", db});
    EXPECT_EQ(second.code, 0);
    EXPECT_NE(second.out.find("nothing seeded"), std::string::npos);
    auto database = open_store_database(db);
    EXPECT_EQ(count_games(database), 14);
}

TEST(Cli, ManagesUsersAndSessions) {
    TemporaryFolder folder;
    const auto db = fresh_database(folder.path());
    // The password is given as input and not as an argument, with the line end a terminal would
    // send.
    const auto add = run_command(
        {"user", "add", "--db", db, "--email", "root@example.test", "--username", "Root", "--admin"},
        "s3cret-pass\n");
    ASSERT_EQ(add.code, 0) << add.err;
    // The password must not be echoed in what the command prints.
    EXPECT_EQ(add.out.find("s3cret-pass"), std::string::npos);
    {
        auto database = open_store_database(db);
        const auto stored = find_credentials(database, "root@example.test");
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->user.is_admin);
        // Verifying without "\n" shows that the line end was not taken as part of the password.
        EXPECT_TRUE(verify_password(stored->password_hash, "s3cret-pass"));
        // Two sessions are opened straight in the database, so that the expiry below has a known
        // number to report.
        open_session(database, stored->user.id, system_clock_seconds(), 3600);
        open_session(database, stored->user.id, system_clock_seconds(), 3600);
    }

    struct Refusal {
        std::vector<std::string> arguments;
        std::string input;
        const char* message_part;
    };
    // Exit code 1 stands for a well-formed command that is refused. The first case differs from
    // the stored address only in case and still counts as taken; "short" has 5 characters where 8
    // are needed.
    const Refusal refusals[] = {
        {{"user", "add", "--db", db, "--email", "ROOT@example.test", "--username", "Other"},
         "another-pass\n",
         "Cet email est déjà utilisé"},
        {{"user", "add", "--db", db, "--email", "new@example.test", "--username", "New"},
         "short\n",
         "at least 8"},
        {{"user", "add", "--db", db, "--email", "not-an-address", "--username", "New"},
         "long-enough\n",
         "Adresse email invalide"},
        {{"user", "admin", "--db", db, "--email", "nobody@example.test", "off"}, "", "no user"},
        {{"session", "expire", "--db", db, "--email", "nobody@example.test"}, "", "no user"},
    };
    for (const auto& refusal : refusals) {
        const auto result = run_command(refusal.arguments, refusal.input);
        EXPECT_EQ(result.code, 1) << refusal.message_part;
        EXPECT_NE(result.err.find(refusal.message_part), std::string::npos) << result.err;
    }

    // Taking the rights away leaves the sessions open: the next command still finds both.
    EXPECT_EQ(run_command({"user", "admin", "--db", db, "--email", "root@example.test", "off"}).code, 0);
    const auto expired = run_command({"session", "expire", "--db", db, "--email", "root@example.test"});
    EXPECT_EQ(expired.code, 0);
    EXPECT_EQ(expired.out, "ended 2 session(s) of root@example.test\n");
    EXPECT_EQ(
        run_command({"user", "password", "--db", db, "--email", "root@example.test"}, "new-password\n").code,
        0);
    // Read again after all three commands: the password change must not have given the
    // administrator rights back.
    auto database = open_store_database(db);
    const auto stored = find_credentials(database, "root@example.test");
    EXPECT_FALSE(stored->user.is_admin);
    EXPECT_TRUE(verify_password(stored->password_hash, "new-password"));
}

TEST(Cli, PublishRefusesWhatClientsCouldNotInstall) {
    TemporaryFolder folder;
    const auto db = fresh_database(folder.path());
    const auto files = make_release_files(folder.path(), "0.3.0");
    // The version is left out, so that each case below adds its own.
    const std::vector<std::string> base = {"publish",           "--db",        db,
                                           "--notes",           "Notes",       "--file",
                                           files.file.string(), "--signature", files.signature.string()};
    // Works on a copy of the common arguments, so the extra ones of one case do not carry over to
    // the next.
    const auto with = [&](std::vector<std::string> extra) {
        auto arguments = base;
        const auto releases = release_folder_arguments(folder.path());
        arguments.insert(arguments.end(), releases.begin(), releases.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run_command(arguments);
    };
    // A version needs three parts, so "0.3" is refused as a value, with exit code 1. An option
    // given twice is wrong usage and exits with 2.
    EXPECT_EQ(with({"--version", "0.3"}).code, 1);
    EXPECT_EQ(with({"--version", "0.3.0", "--signature", files.file.string()}).code, 2); // given twice
    EXPECT_EQ(with({"--version", "0.3.0", "--date", "yesterday"}).code, 1);
    // The same version goes through after the refused attempts, so those left nothing behind that
    // would block it.
    const auto published = with({"--version", "0.3.0"});
    EXPECT_EQ(published.code, 0) << published.err;
    EXPECT_TRUE(published.out.starts_with("published 0.3.0 for linux-x86_64 at /releases/")) << published.out;
}

// "--db" without its value is wrong usage, while asking for help is a success.
TEST(Cli, WrongUsageExitsWith2AndTheUsage) {
    const auto result = run_command({"serve", "--db"});
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
    EXPECT_EQ(run_command({"--help"}).code, 0);
}

// The real program: prints one "listening on" line when ready, serves, stops on SIGTERM.
TEST(Cli, ServeAnnouncesItsAddressAndStopsOnSigterm) {
    TemporaryFolder folder;
    const auto db = fresh_database(folder.path());
    ASSERT_EQ(run_command({"seed", "--db", db}).code, 0);

    // Port 0 lets the system pick a free port, so runs side by side do not collide; the announced
    // line is then the only way to learn it.
    std::vector<std::string> words = {"serve", "--db", db, "--listen", "127.0.0.1:0", "--quiet"};
    for (const auto& word : release_folder_arguments(folder.path())) {
        words.push_back(word);
    }
    ServeProcess server(words);
    ASSERT_TRUE(server.first_line().starts_with("listening on http://127.0.0.1:")) << server.first_line();
    const auto port = server.port();
    EXPECT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    const auto games = client.Get("/api/games.php");
    ASSERT_TRUE(games);
    EXPECT_EQ(json_of(games).size(), 14u);
    // What systemd runs once the server has started.
    const auto ready_url = "http://127.0.0.1:" + std::to_string(port) + "/readyz";
    // "--wait" lets the probe try for a while, so a server that is still starting is not reported
    // as failed at once.
    const auto ready = run_command({"probe", "--url", ready_url, "--wait", "5"});
    EXPECT_EQ(ready.code, 0) << ready.err;

    // SIGTERM is the normal way to stop: the process has to end by itself with exit code 0.
    EXPECT_EQ(server.stop(), 0);
    // The same address without a server behind it: the probe fails and names the URL it tried.
    const auto gone = run_command({"probe", "--url", ready_url});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find(ready_url), std::string::npos) << gone.err;
}

// The prefix must start with "/" and be a plain path: the refused values lack the slash, contain a
// space or carry a query.
TEST(Cli, AccelRedirectTakesAPathPrefix) {
    const auto accel = parse_serve_options(
        {"--db", "x", "--listen", "127.0.0.1:8787", "--accel-redirect", "/store-files"}, 0);
    ASSERT_TRUE(accel) << accel.error();
    EXPECT_EQ(accel->accel_redirect_prefix, "/store-files");
    for (const auto* wrong : {"store-files", "/store files", "/files?x"}) {
        const auto refused =
            parse_serve_options({"--db", "x", "--listen", "127.0.0.1:8787", "--accel-redirect", wrong}, 0);
        // The parse result is false when refused and then carries a message, which has to name the
        // option at fault.
        ASSERT_FALSE(refused) << wrong;
        EXPECT_NE(refused.error().find("--accel-redirect"), std::string::npos) << refused.error();
    }
}

// The readiness address a unit's probe derives from the server's own options.
TEST(Cli, ProbeOfServeOptionsAsksItsListenAddressOverItsProtocol) {
    struct Case {
        std::vector<std::string> serve;
        const char* url;
        const char* trusted;
    };
    const Case cases[] = {
        {{"--listen", "127.0.0.1:8787"}, "http://127.0.0.1:8787/readyz", ""},
        {{"--listen", "0.0.0.0:80"}, "http://127.0.0.1:80/readyz", ""},
        {{"--listen", "[::]:8443", "--tls-cert", "/etc/ssl/store.pem", "--tls-key", "/etc/ssl/store.key"},
         "https://[::1]:8443/readyz",
         "/etc/ssl/store.pem"},
        {{"--listen", "store.example.org:443", "--tls-key", "k.pem", "--tls-cert", "c.pem", "--quiet"},
         "https://store.example.org:443/readyz",
         "c.pem"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> serve = {"--db", "/var/lib/store.db"};
        serve.insert(serve.end(), c.serve.begin(), c.serve.end());
        const auto settings = parse_serve_options(serve, 0);
        ASSERT_TRUE(settings) << settings.error();
        const auto target = readiness_target_of(*settings);
        EXPECT_EQ(target.url(), c.url);
        EXPECT_EQ(target.trusted_certificates, c.trusted) << c.url;
    }
    // A URL and serve options both name the target, so giving the two together is wrong usage.
    const auto with_url =
        run_command({"probe", "--url", "http://127.0.0.1:1/", "--serve-options", "--db", "x"});
    EXPECT_EQ(with_url.code, 2);
    // Faulty serve options are reported with their own message and exit code 1, before there is
    // any address to ask.
    const auto broken = run_command(
        {"probe", "--serve-options", "--db", "x", "--listen", "127.0.0.1:1", "--tls-cert", "c.pem"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.err.find("--tls-cert and --tls-key go together"), std::string::npos) << broken.err;
}

// A store serving TLS with a self-signed certificate: the probe is ready only when it speaks
// TLS and trusts that certificate.
TEST(Cli, ProbeSpeaksTlsTrustingTheServersCertificate) {
    // A machine without the tool skips the test instead of failing it.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "openssl is needed to make a test certificate";
    }
    TemporaryFolder folder;
    const auto certificate = (folder.path() / "cert.pem").string();
    const auto key = (folder.path() / "key.pem").string();
    // "-nodes" leaves the key without a passphrase, so the server can load it unattended. The
    // certificate names store.example.org while the probes below connect to 127.0.0.1.
    const auto command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                         "-subj /CN=store.example.org -keyout " +
                         key + " -out " + certificate + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto settings = TestStore::quiet_settings();
    settings.tls = TlsFiles{certificate, key};
    TestStore store(settings);
    // The port is what follows the last colon: an address ending in ":40123" gives "40123".
    const auto port = store.address().substr(store.address().rfind(':') + 1);
    const auto https = "https://127.0.0.1:" + port + "/readyz";

    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* said;
    };
    // The first two cases reach the same server, once with the address and certificate derived
    // from its options and once with both given outright. The last two each lack one thing, the
    // trusted certificate or TLS itself.
    const Case cases[] = {
        {{"probe", "--serve-options", "--db", "unused.db", "--listen", "127.0.0.1:" + port, "--tls-cert",
          certificate, "--tls-key", key},
         0,
         ": 200"},
        {{"probe", "--url", https, "--ca-file", certificate}, 0, ": 200"},
        // The system's trust store knows nothing of a self-signed certificate.
        {{"probe", "--url", https}, 1, "certificate verify failed"},
        // Plain HTTP to a TLS server gets no answer.
        {{"probe", "--url", "http://127.0.0.1:" + port + "/readyz"}, 1, "http://127.0.0.1:"},
    };
    for (const auto& c : cases) {
        const auto result = run_command(c.arguments);
        EXPECT_EQ(result.code, c.code) << c.arguments[2] << ": " << result.err;
        // Both streams are searched together, so a case need not say which one carries its text.
        EXPECT_NE((result.out + result.err).find(c.said), std::string::npos) << result.out << result.err;
    }
}

} // namespace
} // namespace brambledock::store::testing
