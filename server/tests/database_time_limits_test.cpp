// Database work under its time limits: a statement, a new connection, a pooled connection
// and a writer's turn each end in a 503 once their time is up, and what is left behind is
// either as good as before or dropped, never handed out again half-used.
#include "server/storage/database.h"
#include "server/storage/database_schema.h"
#include "server/storage/database_time_limits.h"
#include "server/tests/test_store.h"

#include <arpa/inet.h>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace brambledock::store {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;

// Sets the process's limits for one test, and the defaults back after it.
class LimitsForTest {
public:
    explicit LimitsForTest(DatabaseTimeLimits limits) { set_database_time_limits(limits); }
    ~LimitsForTest() { set_database_time_limits({}); }
    LimitsForTest(const LimitsForTest&) = delete;
    LimitsForTest& operator=(const LimitsForTest&) = delete;
};

// Runs `work`, which must throw the 503 within `bound`; returns how long it took.
template <class Work>
std::chrono::milliseconds expect_unavailable(Work work, std::chrono::milliseconds bound) {
    const auto start = DatabaseClock::now();
    try {
        work();
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.status(), 503) << error.what();
        EXPECT_GT(error.retry_after(), 0);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(DatabaseClock::now() - start);
    EXPECT_LT(took, bound);
    return took;
}

int select_one(Database& database) {
    auto query = database.query("SELECT 1");
    return query.next() ? static_cast<int>(query.integer(0)) : 0;
}

TEST(DatabaseTimeLimits, AStatementPastItsTimeFailsAndItsConnectionIsKeptOrDropped) {
    if (!testing::on_postgresql()) {
        GTEST_SKIP() << "SQLite statements run in this process and cannot stall on a server";
    }
    const TemporaryFolder folder;
    const auto location = testing::fresh_database(folder.path());
    const LimitsForTest limits({.statement = 300ms});
    ConnectionPool pool(location, 1);
    {
        // The server cancels it at its statement_timeout: the connection stays good.
        auto lease = pool.acquire();
        expect_unavailable([&] { lease->execute("SELECT pg_sleep(5)"); }, 1500ms);
        EXPECT_TRUE(lease->connection().usable());
        EXPECT_EQ(select_one(*lease), 1);
    }
    {
        // The request's own deadline comes first: this side stops waiting, and the connection,
        // in an unknown state, is dropped instead of going back to the pool.
        auto lease = pool.acquire();
        lease->execute("SET statement_timeout = 10000");
        const DatabaseDeadline deadline(DatabaseClock::now() + 200ms);
        const auto took = expect_unavailable([&] { lease->execute("SELECT pg_sleep(5)"); }, 1000ms);
        EXPECT_GE(took, 150ms);
        EXPECT_FALSE(lease->connection().usable());
        expect_unavailable([&] { (void)select_one(*lease); }, 100ms);
    }
    auto lease = pool.acquire(); // a new connection in its place
    EXPECT_EQ(select_one(*lease), 1);
    EXPECT_EQ(pool.usage().in_use, 1U);
}

TEST(DatabaseTimeLimits, AServerThatNeverAnswersFailsTheConnectionInTime) {
    // A socket that takes connections into its backlog and never says a word, as a frozen
    // PostgreSQL server does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto uri = "postgresql://user@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/store";

    const LimitsForTest limits({.connect = 300ms});
    const auto took = expect_unavailable([&] { (void)Database::open(uri, Database::Create::No); }, 1500ms);
    EXPECT_GE(took, 250ms);
    ConnectionPool pool(uri, 2);
    const DatabaseDeadline deadline(DatabaseClock::now() + 100ms); // the nearer bound wins
    EXPECT_LT(expect_unavailable([&] { (void)pool.acquire(); }, 1000ms), 250ms);
    EXPECT_EQ(pool.usage().in_use, 0U); // the failed connection holds no place
    ::close(listener);
}

TEST(DatabaseTimeLimits, WaitingForAPooledConnectionIsBoundedInTimeAndInNumber) {
    const TemporaryFolder folder;
    const auto location = testing::fresh_database(folder.path());
    (void)open_store_database(location);
    const LimitsForTest limits({.pool_wait = 200ms});
    {
        ConnectionPool pool(location, 1);
        const auto held = pool.acquire();
        const auto took = expect_unavailable([&] { (void)pool.acquire(); }, 1000ms);
        EXPECT_GE(took, 150ms);
        EXPECT_EQ(pool.usage().timed_out, 1U);
    }
    {
        ConnectionPool pool(location, 1, 0); // nobody may wait: refused at once
        const auto held = pool.acquire();
        EXPECT_LT(expect_unavailable([&] { (void)pool.acquire(); }, 1000ms), 50ms);
        EXPECT_EQ(pool.usage().shed, 1U);
    }
}

TEST(DatabaseTimeLimits, AWriterWaitsForAnotherOnlyAsLongAsAStatementMay) {
    const TemporaryFolder folder;
    const auto location = testing::fresh_database(folder.path());
    const LimitsForTest limits({.statement = 200ms});
    auto first = open_store_database(location);
    auto second = Database::open(location, Database::Create::No);
    {
        // Within this process (SQLite: writers' turns; PostgreSQL: the advisory lock), held
        // by another thread.
        std::promise<void> taken;
        std::promise<void> done;
        std::thread holder([&] {
            WriteTransaction holding(first);
            taken.set_value();
            done.get_future().wait();
        });
        taken.get_future().wait();
        expect_unavailable([&] { WriteTransaction waiting(second); }, 1500ms);
        done.set_value();
        holder.join();
    }
    WriteTransaction(second).commit(); // the turn is free again
    if (!testing::on_postgresql()) {
        // Another process's write: SQLite's busy wait, bounded the same way.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(location.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        expect_unavailable([&] { WriteTransaction waiting(second); }, 1500ms);
        sqlite3_close(other);
    }
}

} // namespace
} // namespace brambledock::store
