// Cross-origin answers and the refusal of state-changing requests from foreign origins.
#include "server/tests/test_store.h"

#include <gtest/gtest.h>

namespace brambledock::store::testing {
namespace {

// Checks how the server treats the Origin header, which browsers attach and pages cannot forge.
// The tests first look at the headers that let a page read an answer, then at preflight requests,
// then at state-changing requests sent with a valid cookie from a foreign origin, and last at a
// changed list of allowed origins. That one list decides both who may read answers and whose
// changes are accepted. After the refused requests, the catalogue, session, library and accounts
// are read back, because a 403 alone would not prove that nothing happened.
constexpr const char* foreign_origin = "https://evil.example";

TEST(CrossOriginApi, AdmitsOnlyAllowedOriginsWithCredentials) {
    TestStore store;
    auto client = store.client();
    struct Case {
        const char* origin;
        bool admitted;
    };
    for (const auto& c : {Case{interface_origin_text, true}, Case{foreign_origin, false}, Case{"null", false},
                          Case{"bramble://localhost.evil.example", false}, Case{"", false}}) {
        httplib::Headers headers;
        // An empty string stands for a request with no Origin header at all, not for an empty
        // header.
        if (*c.origin) {
            headers.emplace("Origin", c.origin);
        }
        // Successes and refusals alike, so the interface can read a refusal's text.
        for (const auto& result :
             {client.Get("/api/games.php", headers), client.Get("/api/auth.php?action=me", headers),
              client.Get("/nowhere", headers)}) {
            // The origin is repeated literally and never answered with a star, which browsers
            // reject for requests with credentials. An absent header reads as an empty string
            // here.
            EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), c.admitted ? c.origin : "")
                << c.origin;
            EXPECT_EQ(result->get_header_value("Access-Control-Allow-Credentials"), c.admitted ? "true" : "")
                << c.origin;
            // Required even when the origin is refused or absent: otherwise a cache could hand one
            // origin's answer to another. Only the end is compared because the catalogue also
            // lists Accept-Encoding.
            EXPECT_TRUE(result->get_header_value("Vary").ends_with("Origin"))
                << result->get_header_value("Vary");
        }
    }
}

TEST(CrossOriginApi, PreflightsAnswerAllowedOriginsOnly) {
    TestStore store;
    auto client = store.client();
    // The store is not seeded, so game 3 does not exist; a preflight is answered from the origin
    // alone, without looking the record up.
    const auto preflight = [&](const char* origin) {
        return client.Options("/api/games.php/3",
                              httplib::Headers{{"Origin", origin},
                                               {"Access-Control-Request-Method", "PUT"},
                                               {"Access-Control-Request-Headers", "content-type"}});
    };
    const auto admitted = preflight(interface_origin_text);
    EXPECT_EQ(admitted->status, 204);
    EXPECT_EQ(admitted->get_header_value("Access-Control-Allow-Origin"), interface_origin_text);
    EXPECT_EQ(admitted->get_header_value("Access-Control-Allow-Credentials"), "true");
    // Looks for the method inside the list, so its order and other entries stay free.
    EXPECT_NE(admitted->get_header_value("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
    EXPECT_NE(admitted->get_header_value("Access-Control-Allow-Methods").find("DELETE"), std::string::npos);
    EXPECT_EQ(admitted->get_header_value("Access-Control-Allow-Headers"), "Content-Type");

    const auto refused = preflight(foreign_origin);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "");
}

TEST(CrossOriginApi, ForeignOriginsChangeNothing) {
    TestStore store;
    store.seed();
    const auto admin = store.signed_in_admin();
    auto client = store.client();
    const auto catalogue = client.Get("/api/games.php")->body;

    // text/plain POSTs need no preflight, so a foreign page could send these with the
    // user's cookie; each must be refused before it does anything.
    const auto game = json_of(client.Get("/api/games.php"))[0].dump();
    // The cookie is a valid administrator's, so the foreign origin is the only ground left for
    // refusing these requests.
    const auto foreign = with_cookie(admin, foreign_origin);
    // The requests are all sent, in this order, before the first check. Logout belongs here
    // although it is a GET, since it changes the session.
    const httplib::Result refused[] = {
        client.Post("/api/auth.php?action=register", foreign,
                    R"({"email":"eve@example.test","username":"Eve","password":"12345678"})", "text/plain"),
        client.Post("/api/auth.php?action=login", foreign,
                    R"({"email":"admin@example.test","password":"correct horse"})", "text/plain"),
        client.Get("/api/auth.php?action=logout", foreign),
        client.Post("/api/library.php?action=buy", foreign, R"({"game_ids":[1]})", "text/plain"),
        client.Post("/api/games.php", foreign, game, "text/plain"),
        client.Put("/api/games.php/1", foreign, game, "text/plain"),
        client.Delete("/api/games.php/1", foreign, "", "text/plain"),
    };
    for (const auto& result : refused) {
        EXPECT_EQ(result->status, 403);
        EXPECT_EQ(json_of(result)["error"], "Origine non autorisée");
        // A cookie in a refusal would still act in the browser: login could switch the user to
        // another account, logout could clear the session.
        EXPECT_TRUE(result->get_header_value("Set-Cookie").empty());
    }
    const auto mine = with_cookie(admin);
    // From here on, each possible effect is looked for in turn: the catalogue text, the session,
    // the library, and the account that registration would have made.
    EXPECT_EQ(client.Get("/api/games.php")->body, catalogue);
    EXPECT_EQ(client.Get("/api/auth.php?action=me", mine)->status, 200); // not signed out
    EXPECT_EQ(json_of(client.Get("/api/library.php?action=list", mine))["owned"].size(), 0u);
    EXPECT_EQ(client
                  .Post("/api/auth.php?action=login", httplib::Headers{},
                        R"({"email":"eve@example.test","password":"12345678"})", "text/plain")
                  ->status,
              401); // never registered

    // The same requests from the interface, or with no Origin at all (curl), go through.
    EXPECT_EQ(client.Put("/api/games.php/1", mine, game, "application/json")->status, 200);
    // The empty second argument leaves the Origin header out, whereas the call before sends the
    // interface's own.
    EXPECT_EQ(client.Put("/api/games.php/1", with_cookie(admin, ""), game, "application/json")->status, 200);
}

TEST(CrossOriginApi, TheOriginListIsASetting) {
    auto settings = TestStore::quiet_settings();
    // The first entry ends in a slash, but browsers send an origin without one, so the setting has
    // to match despite the difference.
    settings.allowed_origins = {"https://shop.example/", "http://127.0.0.1:5173"};
    TestStore store(settings);
    auto client = store.client();
    EXPECT_EQ(client.Get("/api/games.php", httplib::Headers{{"Origin", "https://shop.example"}})
                  ->get_header_value("Access-Control-Allow-Origin"),
              "https://shop.example");
    // A list given in the settings replaces the default one, so even the interface's own origin is
    // now foreign.
    EXPECT_EQ(client.Get("/api/games.php", httplib::Headers{{"Origin", interface_origin_text}})
                  ->get_header_value("Access-Control-Allow-Origin"),
              "");
    const auto from_interface =
        client.Post("/api/auth.php?action=register", httplib::Headers{{"Origin", interface_origin_text}},
                    R"({"email":"a@b.c","username":"Ada","password":"12345678"})", "text/plain");
    // The refusal of changes follows the same setting as the headers, so this otherwise valid
    // registration gets 403.
    EXPECT_EQ(from_interface->status, 403);
}

} // namespace
} // namespace brambledock::store::testing
