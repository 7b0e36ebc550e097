// The command line: in-process for the administration commands, as a real process for
// `serve`, whose first line of output other tools read.
#include "server/accounts/accounts_store.h"
#include "server/catalog/catalog_store.h"
#include "server/cli/cli.h"
#include "server/storage/database_schema.h"
#include "server/tests/program_runs.h"
#include "server/tests/test_store.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brambledock::store::testing {
namespace {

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
    const auto add = run_command(
        {"user", "add", "--db", db, "--email", "root@example.test", "--username", "Root", "--admin"},
        "s3cret-pass\n");
    ASSERT_EQ(add.code, 0) << add.err;
    EXPECT_EQ(add.out.find("s3cret-pass"), std::string::npos);
    {
        auto database = open_store_database(db);
        const auto stored = find_credentials(database, "root@example.test");
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->user.is_admin);
        EXPECT_TRUE(verify_password(stored->password_hash, "s3cret-pass"));
        open_session(database, stored->user.id, system_clock_seconds(), 3600);
        open_session(database, stored->user.id, system_clock_seconds(), 3600);
    }

    struct Refusal {
        std::vector<std::string> arguments;
        std::string input;
        const char* message_part;
    };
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

    EXPECT_EQ(run_command({"user", "admin", "--db", db, "--email", "root@example.test", "off"}).code, 0);
    const auto expired = run_command({"session", "expire", "--db", db, "--email", "root@example.test"});
    EXPECT_EQ(expired.code, 0);
    EXPECT_EQ(expired.out, "ended 2 session(s) of root@example.test\n");
    EXPECT_EQ(
        run_command({"user", "password", "--db", db, "--email", "root@example.test"}, "new-password\n").code,
        0);
    auto database = open_store_database(db);
    const auto stored = find_credentials(database, "root@example.test");
    EXPECT_FALSE(stored->user.is_admin);
    EXPECT_TRUE(verify_password(stored->password_hash, "new-password"));
}

TEST(Cli, PublishRefusesWhatClientsCouldNotInstall) {
    TemporaryFolder folder;
    const auto db = fresh_database(folder.path());
    const auto files = make_release_files(folder.path(), "0.3.0");
    const std::vector<std::string> base = {"publish",           "--db",        db,
                                           "--notes",           "Notes",       "--file",
                                           files.file.string(), "--signature", files.signature.string()};
    const auto with = [&](std::vector<std::string> extra) {
        auto arguments = base;
        const auto releases = release_folder_arguments(folder.path());
        arguments.insert(arguments.end(), releases.begin(), releases.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run_command(arguments);
    };
    EXPECT_EQ(with({"--version", "0.3"}).code, 1);
    EXPECT_EQ(with({"--version", "0.3.0", "--signature", files.file.string()}).code, 2); // given twice
    EXPECT_EQ(with({"--version", "0.3.0", "--date", "yesterday"}).code, 1);
    const auto published = with({"--version", "0.3.0"});
    EXPECT_EQ(published.code, 0) << published.err;
    EXPECT_TRUE(published.out.starts_with("published 0.3.0 for linux-x86_64 at /releases/")) << published.out;
}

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
    const auto ready = run_command({"probe", "--url", ready_url, "--wait", "5"});
    EXPECT_EQ(ready.code, 0) << ready.err;

    EXPECT_EQ(server.stop(), 0);
    const auto gone = run_command({"probe", "--url", ready_url});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find(ready_url), std::string::npos) << gone.err;
}

} // namespace
} // namespace brambledock::store::testing
