// The storage interface as the stores see it, on whichever backend the suite runs.
#include "server/database.h"
#include "server/tests/test_store.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

using testing::TemporaryFolder;

TEST(Database, ReadsNumbersAndRefusesTextThatIsNone) {
    const TemporaryFolder folder;
    auto database = Database::open(testing::fresh_database(folder.path()), Database::Create::IfMissing);

    struct Case {
        const char* sql;
        std::int64_t integer;
    };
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
    const auto missing = folder.path() / "no-such-folder" / "store.db";
    try {
        (void)Database::open(missing.string(), Database::Create::IfMissing);
        FAIL() << "opened a file in a missing folder";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace brambledock::store
