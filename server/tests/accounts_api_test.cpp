// The account endpoint over real HTTP: registration, sign-in, sessions and throttling.
#include "server/tests/test_store.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace brambledock::store::testing {
namespace {

// Writes three string members every time, so payloads with a missing member, a wrong type or
// broken JSON are spelled out by hand in the tests.
std::string body(const std::string& email, const std::string& username, const std::string& password) {
    return Json{{"email", email}, {"username", username}, {"password", password}}.dump();
}

std::string sign_in_body(const std::string& email, const std::string& password) {
    return Json{{"email", email}, {"password", password}}.dump();
}

// The interface sends its account calls as text/plain; curl-like clients may send none.
httplib::Result post(httplib::Client& client, const std::string& action, const std::string& payload,
                     const std::string& content_type = "text/plain;charset=UTF-8") {
    return client.Post(("/api/auth.php?action=" + action).c_str(), payload, content_type.c_str());
}

TEST(AccountsApi, RegistrationSignsInWithAnHttpOnlyCookie) {
    TestStore store;
    auto client = store.client();
    const auto registered = post(client, "register", body("ada@example.test", "Ada", "12345678"));
    ASSERT_EQ(registered->status, 201) << registered->body;
    // The dumped text is compared, so an extra member, such as a password hash, would fail the
    // test too. The id is 1 because the store starts without accounts.
    EXPECT_EQ(json_of(registered)["user"].dump(),
              R"({"id":1,"email":"ada@example.test","username":"Ada","is_admin":false})");
    const auto set_cookie = registered->get_header_value("Set-Cookie");
    EXPECT_TRUE(set_cookie.starts_with("bd_session=")) << set_cookie;
    EXPECT_NE(set_cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(set_cookie.find("; SameSite=None"), std::string::npos);
    // 2592000 seconds are 30 days (30 × 86400), the lifetime the quiet settings leave in place.
    EXPECT_NE(set_cookie.find("; Max-Age=2592000"), std::string::npos);
    EXPECT_EQ(set_cookie.find("Secure"), std::string::npos); // plain HTTP here

    // The cookie from registration is enough here: no sign-in request comes in between.
    const auto me = client.Get("/api/auth.php?action=me", with_cookie(cookie_from(registered)));
    EXPECT_EQ(me->status, 200);
    EXPECT_EQ(json_of(me)["user"]["email"], "ada@example.test");

    // Declared content type does not matter.
    EXPECT_EQ(post(client, "register", body("bob@example.test", "Bob", "12345678"), "")->status, 201);
    EXPECT_EQ(post(client, "login", sign_in_body("bob@example.test", "12345678"), "application/json")->status,
              200);
}

TEST(AccountsApi, RegistrationRefusalsSayWhyInFrench) {
    TestStore store;
    auto client = store.client();
    // This account must exist before the table runs, because the 409 case depends on its address
    // being taken.
    ASSERT_EQ(post(client, "register", body("ada@example.test", "Ada", "12345678"))->status, 201);

    struct Case {
        std::string payload;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {body("ada", "Ada", "12345678"), 400, "Adresse email invalide"},
        {body("eve@example.test", "Ev", "12345678"), 400, "Le pseudo doit contenir au moins 3 caractères"},
        {body("eve@example.test", "Eve", "1234567"), 400,
         "Le mot de passe doit contenir au moins 8 caractères"},
        {body("ADA@Example.test", "Ada2", "12345678"), 409, "Cet email est déjà utilisé"},
        {R"({"email":"eve@example.test","password":"12345678"})", 400, "Champ manquant : « username »"},
        {R"({"email":"eve@example.test","username":7,"password":"12345678"})", 400,
         "Champ « username » : texte attendu"},
        {"email=eve", 400, "JSON invalide"},
        {"\"text\"", 400, "Objet JSON attendu"},
    };
    for (const auto& c : cases) {
        const auto result = post(client, "register", c.payload);
        EXPECT_EQ(result->status, c.status) << c.payload;
        EXPECT_EQ(json_of(result)["error"], c.error) << c.payload;
        EXPECT_TRUE(result->get_header_value("Set-Cookie").empty());
    }
    // A known action with the wrong method gives 405, while an action that is unknown or absent is
    // refused with an error of its own.
    EXPECT_EQ(client.Get("/api/auth.php?action=register")->status, 405);
    EXPECT_EQ(json_of(client.Get("/api/auth.php?action=delete"))["error"], "Action inconnue");
    EXPECT_EQ(client.Get("/api/auth.php")->status, 400);
}

TEST(AccountsApi, SignInSignOutAndMe) {
    TestStore store;
    auto client = store.client();
    ASSERT_EQ(post(client, "register", body("ada@example.test", "Ada", "12345678"))->status, 201);

    // A wrong password and an unknown address must get the same status and the same words, or the
    // answer would tell which addresses have an account.
    for (const auto& wrong :
         {sign_in_body("ada@example.test", "87654321"), sign_in_body("nobody@example.test", "12345678")}) {
        const auto refused = post(client, "login", wrong);
        EXPECT_EQ(refused->status, 401);
        EXPECT_EQ(json_of(refused)["error"], "Email ou mot de passe incorrect");
    }
    const auto signed_in = post(client, "login", sign_in_body("Ada@Example.TEST", "12345678"));
    ASSERT_EQ(signed_in->status, 200);
    const auto cookie = cookie_from(signed_in);
    EXPECT_EQ(json_of(client.Get("/api/auth.php?action=me", with_cookie(cookie)))["user"]["username"], "Ada");

    const auto me_without = client.Get("/api/auth.php?action=me");
    EXPECT_EQ(me_without->status, 401);
    EXPECT_FALSE(json_of(me_without).contains("user"));

    const auto signed_out = client.Get("/api/auth.php?action=logout", with_cookie(cookie));
    EXPECT_EQ(signed_out->status, 200);
    EXPECT_NE(signed_out->get_header_value("Set-Cookie").find("bd_session=; "), std::string::npos);
    EXPECT_NE(signed_out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
    // The old cookie is sent again on purpose. The header above only makes the browser forget it;
    // this 401 shows that the session has ended on the server as well.
    EXPECT_EQ(client.Get("/api/auth.php?action=me", with_cookie(cookie))->status, 401);
    EXPECT_EQ(client.Get("/api/auth.php?action=logout")->status, 200); // nobody signed in: still fine
}

TEST(AccountsApi, OnlyHashesOfPasswordsAndTokensAreStored) {
    TestStore store;
    auto client = store.client();
    // A long, unusual password, so that finding it in the raw database bytes further down could
    // not be a coincidence.
    const auto registered = post(client, "register", body("ada@example.test", "Ada", "unmotdepasse-unique"));
    const auto token = cookie_from(registered).substr(std::string("bd_session=").size());
    // Base64 carries 6 bits a character: 42 characters hold 252 bits, and a 43rd is needed for the
    // last 4. Unpadded, that makes 43.
    ASSERT_EQ(token.size(), 43u); // 256 bits, URL-safe Base64

    {
        // The inner scope closes this connection before the store restarts and its files are read.
        auto database = store.open_database();
        auto query = database.query("SELECT password_hash FROM users");
        ASSERT_TRUE(query.next());
        EXPECT_TRUE(query.text(0).starts_with("$argon2id$")) << query.text(0);
    }
    if (on_postgresql()) {
        return; // no file to read: the server keeps the data
    }
    store.restart(); // checkpoints the write-ahead log into the file
    // Both files are searched, since SQLite may keep recent pages in the -wal file that have not
    // reached the main one.
    for (const auto* suffix : {"", "-wal"}) {
        const auto bytes = read_file(store.database_path().string() + suffix);
        EXPECT_EQ(bytes.find("unmotdepasse-unique"), std::string::npos) << suffix;
        EXPECT_EQ(bytes.find(token), std::string::npos) << suffix;
    }
}

TEST(AccountsApi, SessionsSurviveARestartAndExpire) {
    auto settings = TestStore::quiet_settings();
    settings.session_lifetime_seconds = 3600;
    TestStore store(settings);
    auto client = store.client();
    const auto registered = post(client, "register", body("ada@example.test", "Ada", "12345678"));
    EXPECT_NE(registered->get_header_value("Set-Cookie").find("Max-Age=3600"), std::string::npos);
    const auto cookie = cookie_from(registered);

    store.restart();
    auto restarted = store.client();
    EXPECT_EQ(json_of(restarted.Get("/api/auth.php?action=me", with_cookie(cookie)))["user"]["username"],
              "Ada");

    // Tests both sides of the limit: the session is good at 3599 seconds and over at exactly 3600.
    // The request made at 3599 does not extend it, otherwise the next one would still succeed.
    store.advance_clock(3599);
    EXPECT_EQ(restarted.Get("/api/auth.php?action=me", with_cookie(cookie))->status, 200);
    store.advance_clock(1);
    const auto expired = restarted.Get("/api/auth.php?action=me", with_cookie(cookie));
    EXPECT_EQ(expired->status, 401);
    EXPECT_EQ(json_of(expired)["error"], "Session expirée — reconnectez-vous");
}

TEST(AccountsApi, RepeatedFailuresBlockTheAddressForAWhile) {
    auto settings = TestStore::quiet_settings();
    // Three failures block, for 120 seconds. The middle value is the window in seconds within
    // which failures add up; at 600 it is long enough that nothing in this test falls out of it.
    settings.throttle = SignInThrottle{3, 600, 120};
    TestStore store(settings);
    auto client = store.client();
    ASSERT_EQ(post(client, "register", body("ada@example.test", "Ada", "12345678"))->status, 201);
    ASSERT_EQ(post(client, "register", body("bob@example.test", "Bob", "12345678"))->status, 201);

    const auto wrong = sign_in_body("ada@example.test", "wrong-password");
    EXPECT_EQ(post(client, "login", wrong)->status, 401);
    EXPECT_EQ(post(client, "login", wrong)->status, 401);
    // The failure that reaches the limit is itself answered with 429: attempts one and two get
    // 401, the third starts the block and reports the full 120 seconds.
    const auto blocked = post(client, "login", wrong);
    EXPECT_EQ(blocked->status, 429);
    const auto refusal = json_of(blocked);
    EXPECT_FALSE(refusal["error"].get<std::string>().empty());
    EXPECT_TRUE(refusal["retry_in"].is_number_integer());
    EXPECT_EQ(refusal["retry_in"], 120);

    // Blocked even with the right password (letter case of the address does not help),
    // and the wait counts down; other addresses are not affected.
    store.advance_clock(20);
    // 20 of the 120 seconds have passed, so 100 remain. The attempt made while blocked does not
    // start the wait afresh.
    const auto still = post(client, "login", sign_in_body("ADA@example.test", "12345678"));
    EXPECT_EQ(still->status, 429);
    EXPECT_EQ(json_of(still)["retry_in"], 100);
    // The same client signs in as someone else, which shows that the block belongs to the e-mail
    // address and not to the connection's network address.
    EXPECT_EQ(post(client, "login", sign_in_body("bob@example.test", "12345678"))->status, 200);

    // 20 + 100 seconds reach the end of the block exactly, and the right password works again at
    // that moment.
    store.advance_clock(100);
    EXPECT_EQ(post(client, "login", sign_in_body("ada@example.test", "12345678"))->status, 200);
    // A success clears the count: two more failures do not block yet.
    EXPECT_EQ(post(client, "login", wrong)->status, 401);
    // The count stands at 2 of 3 here. The failures from before the block are only 120 seconds
    // old, well inside the 600-second window, so they would push it over the limit had they not
    // been cleared.
    EXPECT_EQ(post(client, "login", wrong)->status, 401);
    EXPECT_EQ(post(client, "login", sign_in_body("ada@example.test", "12345678"))->status, 200);
}

TEST(AccountsApi, FailuresOutsideTheWindowDoNotAddUp) {
    auto settings = TestStore::quiet_settings();
    // Two failures within 60 seconds block for 300.
    settings.throttle = SignInThrottle{2, 60, 300};
    TestStore store(settings);
    auto client = store.client();
    const auto wrong = sign_in_body("nobody@example.test", "wrong-password");
    EXPECT_EQ(post(client, "login", wrong)->status, 401);
    // One second past the window, the first failure no longer counts, so the next is again number
    // one and gets 401. The one after it is the second within the window and gets 429. Without the
    // window, the block would already have come one request earlier.
    store.advance_clock(61);
    EXPECT_EQ(post(client, "login", wrong)->status, 401);
    EXPECT_EQ(post(client, "login", wrong)->status, 429); // unknown addresses are throttled alike
}

TEST(AccountsApi, CookieIsSecureOverTls) {
    // A missing openssl program skips the test instead of failing it, since it says nothing about
    // the server.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "openssl is needed to make a test certificate";
    }
    TemporaryFolder folder;
    const auto certificate = folder.path() / "cert.pem";
    const auto key = folder.path() / "key.pem";
    // Makes a self-signed certificate valid for one day. -nodes leaves the key without a
    // passphrase, so nothing has to be typed while the test runs.
    const auto command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                         "-subj /CN=127.0.0.1 -keyout " +
                         key.string() + " -out " + certificate.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    auto settings = TestStore::quiet_settings();
    settings.tls = TlsFiles{certificate, key};
    TestStore store(settings);
    ASSERT_TRUE(store.address().starts_with("https://127.0.0.1:"));
    // The port is what follows the last colon; rfind is needed because the scheme contains a colon
    // too.
    httplib::SSLClient client("127.0.0.1", std::stoi(store.address().substr(store.address().rfind(':') + 1)));
    // No authority vouches for the self-signed certificate, so with verification on the handshake
    // would fail.
    client.enable_server_certificate_verification(false);
    const auto registered = client.Post("/api/auth.php?action=register",
                                        body("ada@example.test", "Ada", "12345678"), "text/plain");
    // Checked before anything is read from it: after a failed handshake there is no response to
    // dereference, only an error.
    ASSERT_TRUE(registered) << httplib::to_string(registered.error());
    EXPECT_EQ(registered->status, 201);
    EXPECT_NE(registered->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
}

} // namespace
} // namespace brambledock::store::testing
