// Two server instances on one PostgreSQL database, as behind a load balancer: whatever one
// instance learns, the other knows, and races between them end as they would on one.
// Runs only on PostgreSQL (a SQLite file belongs to one instance).
#include "server/tests/test_store.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace brambledock::store::testing {
namespace {

class SharedDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_postgresql()) {
            GTEST_SKIP() << "two instances share a PostgreSQL database only";
        }
    }
};

httplib::Result sign_in(httplib::Client& client, const std::string& email, const std::string& password) {
    return client.Post("/api/auth.php?action=login", Json{{"email", email}, {"password", password}}.dump(),
                       "text/plain;charset=UTF-8");
}

TEST_F(SharedDatabase, ASessionOpenedOnOneInstanceIsValidOnTheOther) {
    TestStore first;
    TestStore second(first, TestStore::quiet_settings());
    const auto cookie = first.signed_in("ada@example.test", false);
    auto client = second.client();
    const auto me = client.Get("/api/auth.php?action=me", with_cookie(cookie));
    ASSERT_EQ(me->status, 200);
    EXPECT_EQ(json_of(me)["user"]["email"], "ada@example.test");

    // Signing out on the second ends the session on the first too.
    EXPECT_EQ(client.Get("/api/auth.php?action=logout", with_cookie(cookie))->status, 200);
    auto back = first.client();
    EXPECT_EQ(back.Get("/api/auth.php?action=me", with_cookie(cookie))->status, 401);
}

TEST_F(SharedDatabase, FailuresSpreadOverBothInstancesBlockAfterTheSameCount) {
    auto settings = TestStore::quiet_settings();
    settings.throttle = SignInThrottle{4, 600, 120};
    TestStore first(settings);
    TestStore second(first, settings);
    first.signed_in("ada@example.test", false);
    httplib::Client clients[] = {first.client(), second.client()};

    // Four failures allowed in all, whichever instance sees them; the fifth attempt is
    // refused by either, even with the right password.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(sign_in(clients[attempt % 2], "ada@example.test", "wrong-password")->status, 401)
            << attempt;
    }
    const auto last = sign_in(clients[1], "ada@example.test", "wrong-password");
    EXPECT_EQ(last->status, 429);
    EXPECT_EQ(json_of(last)["retry_in"], 120);
    for (auto& client : clients) {
        EXPECT_EQ(sign_in(client, "ADA@example.test", test_password)->status, 429);
    }
}

TEST_F(SharedDatabase, PerAddressLimitsCountOnBothInstances) {
    auto settings = TestStore::quiet_settings();
    settings.per_address = AddressLimits{3, 10, 60};
    TestStore first(settings);
    TestStore second(first, settings);
    httplib::Client clients[] = {first.client(), second.client()};
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(sign_in(clients[attempt % 2], "user@example.test", "12345678")->status, 401) << attempt;
    }
    for (auto& client : clients) {
        const auto refused = sign_in(client, "user@example.test", "12345678");
        EXPECT_EQ(refused->status, 429);
        EXPECT_EQ(json_of(refused)["error"], "Trop de tentatives depuis cette adresse — réessayez plus tard");
    }
}

TEST_F(SharedDatabase, ConcurrentPurchasesOnBothInstancesAddTheGameOnce) {
    TestStore first;
    TestStore second(first, TestStore::quiet_settings());
    first.seed();
    const auto cookie = first.signed_in("ada@example.test", false);

    constexpr int purchases = 32;
    std::vector<int> added(purchases, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < purchases; ++i) {
        threads.emplace_back([&, i] {
            auto client = (i % 2 == 0 ? first : second).client();
            const auto result = client.Post("/api/library.php?action=buy", with_cookie(cookie),
                                            R"({"game_ids":[7]})", "application/json");
            if (result && result->status == 200) {
                added[static_cast<std::size_t>(i)] = json_of(result)["added"].get<int>();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::count(added.begin(), added.end(), 1), 1);
    EXPECT_EQ(std::count(added.begin(), added.end(), 0), purchases - 1);
    for (auto* store : {&first, &second}) {
        auto client = store->client();
        EXPECT_EQ(json_of(client.Get("/api/library.php?action=list", with_cookie(cookie)))["owned"],
                  Json::array({7}));
    }
}

} // namespace
} // namespace brambledock::store::testing

namespace brambledock::store::testing {
namespace {

// How long instance `store` takes to answer a catalogue with `games` records.
std::chrono::milliseconds until_catalogue_has(const TestStore& store, std::size_t games) {
    auto client = store.client();
    const auto start = std::chrono::steady_clock::now();
    while (json_of(client.Get("/api/games.php")).size() != games &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST_F(SharedDatabase, ACatalogueWriteOnOneInstanceReachesTheOthersAnswerWithinASecond) {
    TestStore first;
    TestStore second(first, TestStore::quiet_settings());
    first.seed();
    EXPECT_LT(until_catalogue_has(second, 14), std::chrono::seconds(1));
    const auto cached = second.client().Get("/api/games.php");

    auto client = first.client();
    const auto headers = with_cookie(first.signed_in_admin());
    ASSERT_EQ(client.Delete("/api/games.php/3", headers)->status, 200);
    EXPECT_LT(until_catalogue_has(second, 13), std::chrono::seconds(1));
    EXPECT_EQ(
        second.client().Get("/api/games.php", {{"If-None-Match", cached->get_header_value("ETag")}})->status,
        200);

    // The listening connections die and a write comes before they are back: its notice
    // reaches no one, and the version read on reconnecting brings the write in.
    auto database = first.open_database();
    auto ended = database.query(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = ?",
        "brambledock-store brambledock_catalog");
    ASSERT_TRUE(ended.next());
    EXPECT_GE(ended.integer(0), 2); // both instances (and any other test's, which recover the same way)
    ASSERT_EQ(client.Delete("/api/games.php/4", headers)->status, 200);
    EXPECT_LT(until_catalogue_has(second, 12), std::chrono::seconds(1));
}

} // namespace
} // namespace brambledock::store::testing
