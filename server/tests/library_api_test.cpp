// The library endpoint over real HTTP.
#include "server/tests/test_store.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace brambledock::store::testing {
namespace {

constexpr const char* json_content_type = "application/json";

// The member is copied into the return value before the temporary document it belongs to is
// destroyed.
Json owned(httplib::Client& client, const std::string& cookie) {
    return json_of(client.Get("/api/library.php?action=list", with_cookie(cookie)))["owned"];
}

// The payload is sent as given, not built from ids, so tests can also send malformed bodies.
httplib::Result buy(httplib::Client& client, const std::string& cookie, const std::string& payload) {
    return client.Post("/api/library.php?action=buy", with_cookie(cookie), payload, json_content_type);
}

TEST(LibraryApi, PurchasesAddOnlyNewGames) {
    TestStore store;
    store.seed();
    const auto cookie = store.signed_in("ada@example.test", false);
    const auto other = store.signed_in("bob@example.test", false);
    auto client = store.client();

    // Owning nothing is an empty list, not null or a missing member.
    EXPECT_EQ(owned(client, cookie), Json::array());
    EXPECT_EQ(json_of(buy(client, cookie, R"({"game_ids":[4,9]})")), Json({{"added", 2}}));
    // 9 is already owned and 2 appears twice in the request, so one game is added. The two
    // requests after it add 0 and still succeed: buying again and buying nothing are not errors.
    EXPECT_EQ(json_of(buy(client, cookie, R"({"game_ids":[9,2,2]})")), Json({{"added", 1}}));
    EXPECT_EQ(json_of(buy(client, cookie, R"({"game_ids":[2,4]})")), Json({{"added", 0}}));
    EXPECT_EQ(json_of(buy(client, cookie, R"({"game_ids":[]})")), Json({{"added", 0}}));
    // Sorted first, so the test does not depend on the order in which the library is listed.
    auto mine = owned(client, cookie).get<std::vector<int>>();
    std::sort(mine.begin(), mine.end());
    EXPECT_EQ(mine, (std::vector<int>{2, 4, 9}));
    EXPECT_EQ(owned(client, other), Json::array());

    // A game removed from the catalogue leaves the list.
    const auto admin = store.signed_in_admin();
    // The purchase of 9 was made before the deletion, so the list has to follow the catalogue and
    // not just the purchases.
    ASSERT_EQ(client.Delete("/api/games.php/9", with_cookie(admin), "", json_content_type)->status, 200);
    mine = owned(client, cookie).get<std::vector<int>>();
    std::sort(mine.begin(), mine.end());
    EXPECT_EQ(mine, (std::vector<int>{2, 4}));
}

TEST(LibraryApi, RefusalsAddNothing) {
    TestStore store;
    store.seed();
    const auto cookie = store.signed_in("ada@example.test", false);
    auto client = store.client();

    struct Case {
        const char* payload;
        const char* error;
    };
    // A purchase is all or nothing: game 1 exists, but beside 999 and 998 it is refused too, and
    // the message names the unknown ids in request order. Ids must be JSON integers, so 2.5, true
    // and "2" are refused and not converted.
    const Case cases[] = {
        {R"({"game_ids":[1,999,998]})", "Jeux inconnus : 999, 998"},
        {R"({"game_ids":[0]})", "Jeux inconnus : 0"},
        {R"({})", "Champ manquant : « game_ids »"},
        {R"({"game_ids":"1,2"})", "Champ « game_ids » : liste d'identifiants attendue"},
        {R"({"game_ids":[1,2.5]})", "Champ « game_ids » : liste d'identifiants attendue"},
        {R"({"game_ids":[true]})", "Champ « game_ids » : liste d'identifiants attendue"},
        {R"({"game_ids":[1,"2"]})", "Champ « game_ids » : liste d'identifiants attendue"},
        {"not json", "JSON invalide"},
    };
    for (const auto& c : cases) {
        const auto result = buy(client, cookie, c.payload);
        EXPECT_EQ(result->status, 400) << c.payload;
        EXPECT_EQ(json_of(result)["error"], c.error) << c.payload;
    }
    // Besides the message, the unknown ids come as an array a client can read without parsing
    // text.
    EXPECT_EQ(json_of(buy(client, cookie, R"({"game_ids":[1,999]})"))["unknown"], Json::array({999}));
    // Several of the refused requests named the valid game 1, so an empty library shows that none
    // was carried out in part.
    EXPECT_EQ(owned(client, cookie), Json::array());

    // The same two actions without a cookie: the session is required before the library is read or
    // changed.
    for (const auto& result :
         {client.Get("/api/library.php?action=list"),
          client.Post("/api/library.php?action=buy", R"({"game_ids":[1]})", json_content_type)}) {
        EXPECT_EQ(result->status, 401);
        EXPECT_EQ(json_of(result)["error"], "Connexion requise");
    }
    // Buying changes data, so a GET is refused even for a signed-in user.
    EXPECT_EQ(client.Get("/api/library.php?action=buy", with_cookie(cookie))->status, 405);
    EXPECT_EQ(json_of(client.Get("/api/library.php?action=sell", with_cookie(cookie)))["error"],
              "Action inconnue");
}

TEST(LibraryApi, ConcurrentPurchasesOfTheSameGameAddItOnce) {
    TestStore store;
    store.seed();
    const auto cookie = store.signed_in("ada@example.test", false);
    constexpr int buyer_count = 8;
    // -1 stands for a purchase that did not answer 200, so a failed request is told apart from one
    // that added 0.
    std::vector<int> added(buyer_count, -1);
    std::vector<std::thread> buyers;
    for (int i = 0; i < buyer_count; ++i) {
        // Every thread uses its own client but the same cookie, so all 8 requests compete for one
        // account's library. Each writes its own element of the vector, which is read after the
        // joins.
        buyers.emplace_back([&, i] {
            auto client = store.client();
            const auto result = buy(client, cookie, R"({"game_ids":[3,5]})");
            if (result && result->status == 200) {
                added[static_cast<std::size_t>(i)] = json_of(result)["added"].get<int>();
            }
        });
    }
    for (auto& buyer : buyers) {
        buyer.join();
    }
    int total = 0;
    for (const auto count : added) {
        EXPECT_GE(count, 0) << "a purchase failed";
        total += count;
    }
    // The 8 requests name 16 games between them, yet the counts must add up to the 2 distinct
    // ones. Who gets them is left open: one buyer may report 2, or two buyers 1 each.
    EXPECT_EQ(total, 2);
    auto client = store.client();
    // The counts are what the server reported; the list confirms that no duplicate was stored.
    EXPECT_EQ(owned(client, cookie).size(), 2u);
}

} // namespace
} // namespace brambledock::store::testing
