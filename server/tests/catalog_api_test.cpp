// The catalogue endpoint over real HTTP.
#include "server/accounts/accounts_store.h"
#include "server/tests/test_store.h"

#include <chrono>
#include <gtest/gtest.h>

namespace brambledock::store::testing {
namespace {

constexpr const char* json_content_type = "application/json";

// Tests edit this text in place: the id's 0 must stay the character at index 6, and "price":5 and
// ["Solo"] are searched for exactly as written. Changing the spacing or the order of the first
// member breaks them.
const std::string new_game_record =
    R"({"id":0,"title":"Nouveau","genre":"Puzzle","tags":["Solo"],"price":5,"discount":0,"rating":70,"size":1,)"
    R"("color":"from-indigo-900 via-purple-900 to-black","emoji":"🎮","description":"D"})";

// The first request is made on purpose while the catalogue is empty: it checks the "[]" answer and
// gives the server an old answer that it must later replace.
TEST(CatalogApi, ListsRecordsInDisplayOrder) {
    TestStore store;
    auto client = store.client();
    auto empty = client.Get("/api/games.php");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "[]");
    EXPECT_EQ(empty->get_header_value("Content-Type"), "application/json; charset=utf-8");

    // Written by another connection, as the command line would: the server's kept answer
    // follows within a quarter of a second.
    store.seed();
    Json games;
    // Two seconds is eight times the delay allowed for, which leaves room for a slow machine. If
    // the games never show up, the loop ends and the size check below fails instead of the test
    // hanging.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
        games = json_of(client.Get("/api/games.php"));
    } while (games.empty() && std::chrono::steady_clock::now() < give_up);
    ASSERT_TRUE(games.is_array());
    ASSERT_GE(games.size(), 10u);
    EXPECT_EQ(games[0]["title"], "Star Forge");
    for (std::size_t i = 0; i < games.size(); ++i) {
        // The seeded ids run from 1 without a gap, so the display order is also the id order here.
        EXPECT_EQ(games[i]["id"], i + 1);
        // Members must come in the order they were stored: sorted keys would put "color" ahead of
        // "id".
        EXPECT_EQ(games[i].begin().key(), "id");
    }
}

// The kept answer: a strong ETag, 304 for a client whose copy is current, each coding the
// client asks for, and a new tag after every write.
TEST(CatalogApi, TheAnswerRevalidatesAndComesCompressed) {
    TestStore store;
    store.seed();
    auto client = store.client();
    // Asking for "identity" gives the uncoded body, the yardstick for the compressed sizes, the
    // decoded text and the HEAD length below.
    const auto plain = client.Get("/api/games.php", {{"Accept-Encoding", "identity"}});
    ASSERT_EQ(plain->status, 200);
    const auto etag = plain->get_header_value("ETag");
    // A weak tag would start with W/ and not with the quote.
    EXPECT_TRUE(etag.starts_with('"') && etag.size() > 10) << etag;
    EXPECT_EQ(plain->get_header_value("Cache-Control"), "no-cache");
    // The body depends on the coding asked for and the cross-origin headers on the origin, so a
    // cache has to tell answers apart by both.
    EXPECT_EQ(plain->get_header_value("Vary"), "Accept-Encoding, Origin");
    EXPECT_FALSE(plain->has_header("Content-Encoding"));

    const auto unchanged = client.Get("/api/games.php", {{"If-None-Match", etag}});
    ASSERT_EQ(unchanged->status, 304);
    EXPECT_TRUE(unchanged->body.empty());
    EXPECT_EQ(unchanged->get_header_value("ETag"), etag);

    // With decompression off the client hands over the bytes as sent, so body.size() measures the
    // compressed answer.
    client.set_decompress(false);
    // Where the client offers both, Brotli is expected to win over gzip. The tag stays the same
    // for each coding, so it identifies the content and not its compressed form.
    for (const auto& [asked, coding] :
         {std::pair{"gzip, deflate", "gzip"}, std::pair{"gzip, deflate, br", "br"}}) {
        const auto compressed = client.Get("/api/games.php", {{"Accept-Encoding", asked}});
        ASSERT_EQ(compressed->status, 200) << asked;
        EXPECT_EQ(compressed->get_header_value("Content-Encoding"), coding);
        EXPECT_EQ(compressed->get_header_value("ETag"), etag);
        EXPECT_LT(compressed->body.size(), plain->body.size() / 2) << coding;
    }
    client.set_decompress(true);
    // With decoding back on, the Brotli answer has to give the plain text again, byte for byte.
    EXPECT_EQ(client.Get("/api/games.php", {{"Accept-Encoding", "br"}})->body, plain->body);
    // HEAD has no body, but must announce the length that GET would send.
    const auto head = client.Head("/api/games.php", {{"Accept-Encoding", "identity"}});
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(plain->body.size()));

    // Every kind of write moves the tag, and the answer shows it at once.
    const auto headers = with_cookie(store.signed_in_admin());
    std::string last = etag;
    // Sends the tag of the previous answer: a 200 and not a 304 shows that the write made it
    // stale. The new tag is then kept in `last`, so each call compares with the write just before
    // it and must follow that write directly.
    const auto expect_moved = [&](const char* what, std::size_t games) {
        const auto after = client.Get("/api/games.php", {{"If-None-Match", last}});
        ASSERT_EQ(after->status, 200) << what;
        EXPECT_NE(after->get_header_value("ETag"), last) << what;
        EXPECT_EQ(json_of(after).size(), games) << what;
        last = after->get_header_value("ETag");
    };
    ASSERT_EQ(client.Post("/api/games.php", headers, new_game_record, json_content_type)->status, 201);
    expect_moved("create", 15);
    auto renamed = Json::parse(new_game_record);
    // The 14 seeded games make the created one number 15, and the id in the body has to agree with
    // the one in the path.
    renamed["id"] = 15;
    renamed["title"] = "Renommé";
    ASSERT_EQ(client.Put("/api/games.php/15", headers, renamed.dump(), json_content_type)->status, 200);
    expect_moved("update", 15);
    ASSERT_EQ(client.Delete("/api/games.php/15", headers)->status, 200);
    expect_moved("delete", 14);
}

// Bodies are compared as text and not as parsed values, so a lost unknown member, a changed order
// or a rewritten number or accent would fail the test.
TEST(CatalogApi, AdministratorCreatesUpdatesAndDeletesKeepingUnknownMembers) {
    TestStore store;
    store.seed();
    const auto admin = store.signed_in_admin();
    auto client = store.client();
    const auto headers = with_cookie(admin);

    // Creation: the stored record comes back with its new id, the unknown member in place.
    const std::string sent =
        R"({"id":0,"title":"Nouveau","studio":{"name":"Atelier","since":2019},"genre":"Puzzle","tags":["Solo"],)"
        R"("price":5,"discount":0,"rating":70,"size":1,"color":"from-lime-800 via-green-900 to-black","emoji":"🧩",)"
        R"("description":"D","zeta":[1,"deux",null]})";
    const auto created = client.Post("/api/games.php", headers, sent, json_content_type);
    ASSERT_EQ(created->status, 201) << created->body;
    const auto id = json_of(created)["id"].get<std::int64_t>();
    EXPECT_EQ(id, 15);
    auto expected = sent;
    // Replaces the six characters "id":0 and nothing else: apart from its id, the answer must be
    // what was sent.
    expected.replace(expected.find("\"id\":0"), 6, "\"id\":15");
    EXPECT_EQ(created->body, expected);
    auto listed = json_of(client.Get("/api/games.php"));
    EXPECT_EQ(listed.back().dump(), expected);

    // Update: exactly the members sent, in the order sent, under the path's id.
    const std::string changed =
        R"({"zeta":false,"id":15,"title":"Renommé","genre":"Puzzle","tags":[],"price":7.5,"discount":0.2,)"
        R"("rating":71,"size":1.25,"color":"x","emoji":"🎯","description":"","nouveau":"ok"})";
    // An update replaces the record and does not merge into it: "studio" is not sent and
    // disappears, "nouveau" is new, and "zeta" now stands before the id.
    const auto updated = client.Put("/api/games.php/15", headers, changed, json_content_type);
    ASSERT_EQ(updated->status, 200) << updated->body;
    EXPECT_EQ(updated->body, changed);
    listed = json_of(client.Get("/api/games.php"));
    EXPECT_EQ(listed.back().dump(), changed);
    EXPECT_EQ(listed.size(), 15u);

    const auto deleted = client.Delete("/api/games.php/15", headers, "", json_content_type);
    EXPECT_EQ(deleted->status, 200);
    EXPECT_EQ(json_of(client.Get("/api/games.php")).size(), 14u);
    // Once the game is gone, a second deletion and an update both answer 404; the update does not
    // bring it back.
    EXPECT_EQ(client.Delete("/api/games.php/15", headers, "", json_content_type)->status, 404);
    EXPECT_EQ(client.Put("/api/games.php/15", headers, changed, json_content_type)->status, 404);

    // A new game after a deletion never takes the deleted id.
    EXPECT_EQ(json_of(client.Post("/api/games.php", headers, new_game_record, json_content_type))["id"], 16);
}

// Separates the two refusals: 401 when there is no valid session, 403 when the session is valid
// but its user is no administrator.
TEST(CatalogApi, WritesNeedAValidSessionAndAdministratorRights) {
    TestStore store;
    store.seed();
    const auto admin = store.signed_in_admin();
    const auto customer = store.signed_in("client@example.test", false);
    auto client = store.client();

    struct Case {
        std::string cookie;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"", 401, "Connexion requise"},
        {"bd_session=not-a-token", 401, "Session expirée — reconnectez-vous"},
        {customer, 403, "Droits administrateur requis"},
    };
    for (const auto& c : cases) {
        const auto headers = with_cookie(c.cookie);
        // The same cookie is tried on all three kinds of write, so none of them can lack the check
        // unnoticed.
        for (const auto& result :
             {client.Post("/api/games.php", headers, new_game_record, json_content_type),
              client.Put("/api/games.php/1", headers, new_game_record, json_content_type),
              client.Delete("/api/games.php/1", headers, "", json_content_type)}) {
            EXPECT_EQ(result->status, c.status) << c.cookie;
            EXPECT_EQ(json_of(result)["error"], c.error);
        }
    }

    // Rights are read on every request: a demotion or an ended session takes effect at once.
    EXPECT_EQ(client.Post("/api/games.php", with_cookie(admin), new_game_record, json_content_type)->status,
              201);
    {
        // The change goes through a separate connection, as an administration command would make
        // it. The block closes that connection before the next request.
        auto database = store.open_database();
        set_role(database, "admin@example.test", Role::Customer);
    }
    // The session itself is still valid after the demotion, hence 403; once the sessions are
    // closed, the same cookie gets 401.
    EXPECT_EQ(client.Delete("/api/games.php/1", with_cookie(admin), "", json_content_type)->status, 403);
    {
        auto database = store.open_database();
        close_sessions_of(database, "admin@example.test");
    }
    EXPECT_EQ(client.Delete("/api/games.php/1", with_cookie(admin), "", json_content_type)->status, 401);
    // 14 seeded games and the one created above: neither refused deletion removed game 1.
    EXPECT_EQ(json_of(client.Get("/api/games.php")).size(), 15u);
}

TEST(CatalogApi, RefusesFaultyRecordsWithoutWritingAnything) {
    TestStore store([] {
        auto settings = TestStore::quiet_settings();
        // Small enough for the last case, with its 5000 letters, to exceed it, while the other
        // bodies stay far below and are judged on their content.
        settings.max_body_bytes = 4096;
        return settings;
    }());
    store.seed();
    const auto headers = with_cookie(store.signed_in_admin());
    auto client = store.client();
    // The complete listing is kept as text and compared at the end, so a change to a single record
    // would show.
    const auto before = client.Get("/api/games.php")->body;

    struct Case {
        std::string body;
        int status;
        const char* error;
    };
    // Each body has one fault to find, from the outside in: syntax, top-level type, a missing
    // member, a wrong type, a duplicate key, the size. The lengths 9 and 8 given to replace() are
    // those of "price":5 and ["Solo"].
    const Case cases[] = {
        {"{not json", 400, "JSON invalide"},
        {"", 400, "JSON invalide"},
        {"[1,2]", 400, "Objet JSON attendu"},
        {R"({"id":0,"title":"T"})", 400, "Champ manquant : « genre »"},
        {std::string(new_game_record).replace(new_game_record.find("\"price\":5"), 9, "\"price\":\"5\""), 400,
         "Champ « price » : nombre attendu"},
        {std::string(new_game_record).replace(new_game_record.find("[\"Solo\"]"), 8, "[1]"), 400,
         "Champ « tags » : liste de textes attendue"},
        {R"({"title":"a","title":"b"})", 400, "JSON invalide : clé « title » en double"},
        {"{\"description\":\"" + std::string(5000, 'x') + "\"}", 413, "Requête trop volumineuse"},
    };
    // Creation and update must refuse a body in the same words. The update is sent as text/plain,
    // so the verdict may not depend on the declared content type.
    for (const auto& c : cases) {
        for (const auto& result : {client.Post("/api/games.php", headers, c.body, json_content_type),
                                   client.Put("/api/games.php/1", headers, c.body, "text/plain")}) {
            EXPECT_EQ(result->status, c.status) << c.body.substr(0, 60);
            EXPECT_EQ(json_of(result)["error"], c.error) << c.body.substr(0, 60);
        }
    }
    // Index 6 is the id: this posts the otherwise valid record with id 9, and a creation may not
    // choose its own id.
    EXPECT_EQ(client
                  .Post("/api/games.php", headers, std::string(new_game_record).replace(6, 1, "9"),
                        json_content_type)
                  ->status,
              400);
    // Here the body says game 3 and the path game 2; the contradiction is refused and neither is
    // written.
    EXPECT_EQ(client
                  .Put("/api/games.php/2", headers, std::string(new_game_record).replace(6, 1, "3"),
                       json_content_type)
                  ->status,
              400);
    EXPECT_EQ(client.Get("/api/games.php")->body, before);
}

// An id in a path has one spelling only. The session has administrator rights, so a 404 comes from
// the path and not from missing rights.
TEST(CatalogApi, HostileRecordPathsNameNoGame) {
    TestStore store;
    store.seed();
    const auto headers = with_cookie(store.signed_in_admin());
    auto client = store.client();
    // Among these are a leading zero, a sign, an encoded null character and slash, a number of 20
    // digits that no 64-bit integer holds, and dot segments that would lead to game 2 if they were
    // resolved. The last path checks that the dot of "games.php" matches only a dot.
    for (const auto* path :
         {"/api/games.php/0", "/api/games.php/01", "/api/games.php/1/", "/api/games.php//1",
          "/api/games.php/1%00", "/api/games.php/..%2F1", "/api/games.php/-1",
          "/api/games.php/99999999999999999999", "/api/games.php/1/../2", "/api/gamesXphp"}) {
        const auto result = client.Delete(path, headers, "", json_content_type);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        EXPECT_TRUE(json_of(result).contains("error")) << path;
    }
    // A path read too generously would have deleted game 1 or 2 and left fewer than 14.
    EXPECT_EQ(json_of(client.Get("/api/games.php")).size(), 14u);
}

} // namespace
} // namespace brambledock::store::testing
