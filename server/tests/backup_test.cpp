// `backup` while the server takes writes, and `restore`, which must never pull a database
// from under a running server.
#include "server/catalog/catalog_store.h"
#include "server/cli/cli.h"
#include "server/tests/program_runs.h"
#include "server/tests/test_store.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>

namespace brambledock::store::testing {
namespace {

CommandRun run(const std::vector<std::string>& arguments) {
    return run_command(arguments);
}

const std::string game =
    R"({"id":0,"title":"Rafale","genre":"Action","tags":[],"price":1,"discount":0,"rating":50,"size":1,)"
    R"("color":"from-red-900 to-black","emoji":"⚡","description":"D"})";

// What a plain SQLite client says of a file, without the store's code in between.
std::string sqlite_answer(const std::filesystem::path& file, const char* sql) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string answer;
    sqlite3_exec(
        raw, sql,
        [](void* into, int, char** values, char**) {
            *static_cast<std::string*>(into) = values[0] ? values[0] : "";
            return 0;
        },
        &answer, nullptr);
    sqlite3_close_v2(raw);
    return answer;
}

TEST(Backup, ACopyTakenDuringAWriteBurstIsConsistentAndRestoresOnlyWhenUnused) {
    if (on_postgresql()) {
        GTEST_SKIP() << "SQLite's online backup; PostgreSQL has pg_dump";
    }
    TestStore store;
    store.seed();
    const auto cookie = store.signed_in_admin();
    const TemporaryFolder folder;
    const auto copy = folder.path() / "copy.db";

    std::atomic<bool> writing{true};
    std::atomic<int> written{0};
    std::thread burst([&] {
        auto client = store.client();
        while (writing) {
            const auto created = client.Post("/api/games.php", with_cookie(cookie), game, "application/json");
            if (created && created->status == 201) {
                ++written;
            }
        }
    });
    while (written < 5) {
        std::this_thread::yield();
    }
    const auto backed_up = run({"backup", "--db", store.database_path().string(), "--to", copy.string()});
    const int before_stop = written;
    writing = false;
    burst.join();
    ASSERT_EQ(backed_up.code, 0) << backed_up.err;
    EXPECT_NE(backed_up.out.find("backed up"), std::string::npos);

    EXPECT_EQ(sqlite_answer(copy, "PRAGMA integrity_check"), "ok");
    const auto copied_games = std::stoi(sqlite_answer(copy, "SELECT count(*) FROM games"));
    EXPECT_GE(copied_games, 14 + 5);
    EXPECT_LE(copied_games, 14 + before_stop + 1);
    // Every row whole: no record left at the placeholder a creation starts with.
    EXPECT_EQ(sqlite_answer(copy, "SELECT count(*) FROM games WHERE record = '{}'"), "0");
    EXPECT_FALSE(std::filesystem::exists(copy.string() + "-wal"));
    // A second backup never overwrites the first.
    EXPECT_EQ(run({"backup", "--db", store.database_path().string(), "--to", copy.string()}).code, 1);

    // The server has the database open: refused, and nothing changed.
    const auto served = run({"restore", "--db", store.database_path().string(), "--from", copy.string()});
    EXPECT_EQ(served.code, 1);
    EXPECT_NE(served.err.find("in use"), std::string::npos) << served.err;
    EXPECT_EQ(json_of(store.client().Get("/api/games.php")).size(), static_cast<std::size_t>(14 + written));

    // Into a database nobody uses: done, with every game of the copy.
    const auto unused = folder.path() / "restored.db";
    const auto restored = run({"restore", "--db", unused.string(), "--from", copy.string()});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(sqlite_answer(unused, "SELECT count(*) FROM games"), std::to_string(copied_games));
    EXPECT_EQ(sqlite_answer(unused, "PRAGMA journal_mode"), "wal");

    // A file that is no store database is refused before anything is touched.
    const auto junk = folder.path() / "junk.db";
    { std::ofstream(junk) << "not a database"; }
    EXPECT_EQ(run({"restore", "--db", unused.string(), "--from", junk.string()}).code, 1);
    EXPECT_EQ(sqlite_answer(unused, "SELECT count(*) FROM games"), std::to_string(copied_games));
}

// SQLite would open an empty name as a private temporary database: a "backup" of nothing
// that reports success, a seed that keeps nothing.
TEST(Backup, AnEmptyDatabasePathIsRefusedByEveryCommand) {
    const TemporaryFolder folder;
    const auto store = folder.path() / "store.db";
    const auto copy = folder.path() / "copy.db";
    ASSERT_EQ(run({"seed", "--db", store.string()}).code, 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"backup", "--db", "", "--to", copy.string()},
          {"restore", "--db", "", "--from", store.string()},
          {"restore", "--db", store.string(), "--from", ""},
          {"seed", "--db", ""}}) {
        const auto outcome = run(arguments);
        EXPECT_EQ(outcome.code, 1) << arguments[0];
        EXPECT_NE(outcome.err.find("cannot open database: no path given"), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(copy)) << arguments[0];
    }
}

TEST(Backup, APostgresqlStoreIsPointedAtPgDump) {
    const auto advice =
        run({"backup", "--db", "postgresql://store@/shop?host=/run/postgresql", "--to", "s.dump"});
    EXPECT_EQ(advice.code, 1);
    EXPECT_NE(advice.err.find("pg_dump --format=custom --file s.dump --dbname "
                              "'postgresql://store@/shop?host=/run/postgresql'"),
              std::string::npos)
        << advice.err;
    EXPECT_NE(run({"restore", "--db", "postgresql://store@/shop", "--from", "s.dump"}).err.find("pg_restore"),
              std::string::npos);
}

} // namespace
} // namespace brambledock::store::testing
