// The storage interface as the stores see it, on whichever backend the suite runs.
#include "schema_sql.h"
#include "server/catalog/catalog_store.h"
#include "server/storage/database.h"
#include "server/storage/database_schema.h"
#include "server/tests/test_store.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

using testing::TemporaryFolder;

// Values are read back through integer() and real() from constant SELECTs, so no table or schema
// is needed. The refusal of text is checked on PostgreSQL only.
TEST(Database, ReadsNumbersAndRefusesTextThatIsNone) {
    const TemporaryFolder folder;
    auto database = Database::open(testing::fresh_database(folder.path()), Database::Create::IfMissing);

    struct Case {
        const char* sql;
        std::int64_t integer;
    };
    // -9000000000 does not fit in 32 bits, so it would come back changed if any step narrowed it.
    // NULL reads as 0 and is not an error.
    for (const auto& [sql, expected] :
         {Case{"SELECT 42", 42}, Case{"SELECT -9000000000", -9000000000}, Case{"SELECT NULL", 0}}) {
        auto query = database.query(sql);
        ASSERT_TRUE(query.next()) << sql;
        EXPECT_EQ(query.integer(0), expected) << sql;
    }
    {
        auto query = database.query("SELECT 2.5");
        ASSERT_TRUE(query.next());
        EXPECT_DOUBLE_EQ(query.real(0), 2.5);
    }
    if (database.backend() == Backend::Postgresql) {
        // Text is no number: a failure, never a silent 0 that would name another row.
        for (const char* sql : {"SELECT 'twelve'", "SELECT '12abc'", "SELECT ''"}) {
            auto query = database.query(sql);
            ASSERT_TRUE(query.next()) << sql;
            EXPECT_THROW((void)query.integer(0), StoreError) << sql;
            EXPECT_THROW((void)query.real(0), StoreError) << sql;
        }
    }
}

TEST(Database, AFailedOpenSaysWhichFile) {
    if (testing::on_postgresql()) {
        GTEST_SKIP() << "a SQLite file's error";
    }
    const TemporaryFolder folder;
    // SQLite can create a missing file but not a missing folder, so the open fails even though
    // IfMissing allows creation.
    const auto missing = folder.path() / "no-such-folder" / "store.db";
    try {
        (void)Database::open(missing.string(), Database::Create::IfMissing);
        FAIL() << "opened a file in a missing folder";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
    }
}

// A store made before the catalogue had a version: the upgrade keeps its games and from
// then on every write moves the version.
TEST(Database, AnUpgradedStoreKeepsItsGamesAndVersionsItsCatalogue) {
    const TemporaryFolder folder;
    const auto location = testing::fresh_database(folder.path());
    {
        // The inner scope closes this connection before the store is opened again, so the upgrade
        // starts from what was really stored.
        auto database = Database::open(location, Database::Create::IfMissing);
        // The version is kept in a different place on each backend: SQLite has a number in the
        // file's header, PostgreSQL needs a table of its own. Both are set to 1 here.
        if (database.backend() == Backend::Sqlite) {
            database.execute_script(schema_sql);
            database.execute_script("PRAGMA user_version = 1");
        } else {
            database.execute_script(schema_postgresql_sql);
            database.execute_script("CREATE TABLE brambledock_schema (version integer NOT NULL);"
                                    "INSERT INTO brambledock_schema VALUES (1)");
        }
        database.execute("INSERT INTO games (record, updated_at) VALUES (?, 0)",
                         R"({"id":1,"title":"Ancien"})");
    }
    // Unlike the plain Database::open above, this call brings the schema up to schema_version.
    auto database = open_store_database(location);
    EXPECT_EQ(stored_schema_version(database), schema_version);
    EXPECT_EQ(catalog_json(database), R"([{"id":1,"title":"Ancien"}])");
    const auto before = catalog_version(database.connection());
    // Plain SQL on the table, not a call to the catalogue's own functions, so the version has to
    // move for any write that reaches `games`.
    database.execute("UPDATE games SET record = ? WHERE id = 1", R"({"id":1,"title":"Nouveau"})");
    const auto after_update = catalog_version(database.connection());
    // Only growth is required, not a step of exactly one.
    EXPECT_GT(after_update, before);
    // An empty catalogue is a change too: the version must still rise when no row is left to carry
    // it.
    database.execute("DELETE FROM games");
    EXPECT_GT(catalog_version(database.connection()), after_update);
    // A read moves nothing.
    const auto settled = catalog_version(database.connection());
    (void)catalog_json(database);
    EXPECT_EQ(catalog_version(database.connection()), settled);
}

} // namespace
} // namespace brambledock::store
