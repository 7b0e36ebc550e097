// Liveness and readiness as a load balancer or systemd asks for them.
#include "server/storage/database_schema.h"
#include "server/tests/test_store.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brambledock::store::testing {
namespace {

using std::chrono::steady_clock;

void set_stored_version(Database& database, int version) {
    if (database.backend() == Backend::Sqlite) {
        database.execute_script(("PRAGMA user_version = " + std::to_string(version)).c_str());
    } else {
        database.execute("UPDATE brambledock_schema SET version = ?", version);
    }
}

TEST(HealthApi, LivenessAndReadinessPassOnAServingStore) {
    const TestStore store;
    auto client = store.client();
    for (const char* path : {"/healthz", "/readyz"}) {
        const auto answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 200) << path;
        // Compares the whole object, so an extra member in the answer would fail too.
        EXPECT_EQ(json_of(answer), (Json{{"status", "pass"}})) << path;
        // Without no-store a cache in between could go on reporting a healthy server after it has
        // failed.
        EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store") << path;
    }
}

TEST(HealthApi, ReadinessFailsWhileTheSchemaIsNotThisServersAndRecovers) {
    const TestStore store;
    auto client = store.client();
    // A connection of the test's own, so the version changes underneath a server that is already
    // running.
    auto database = store.open_database();
    // One above the server's own version, as if a newer server had already upgraded the database.
    set_stored_version(database, schema_version + 1);
    const auto refused = client.Get("/readyz");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(json_of(refused)["status"], "fail");
    EXPECT_NE(json_of(refused)["reason"].get<std::string>().find("schema"), std::string::npos);
    // Liveness knows nothing of the database.
    EXPECT_EQ(client.Get("/healthz")->status, 200);

    // Ready again without a restart, so the check has to read the version anew and not keep an
    // earlier verdict.
    set_stored_version(database, schema_version);
    EXPECT_EQ(client.Get("/readyz")->status, 200);
}

// The database server goes away and comes back: not ready within 2 s, ready again after,
// the store never restarted. On a PostgreSQL cluster of its own, which the test stops.
TEST(HealthApi, ReadinessFollowsThePostgresqlServer) {
    if (!on_postgresql()) {
        GTEST_SKIP() << "stops a PostgreSQL server";
    }
    const TemporaryFolder folder;
    // Straight under /tmp: the server's own user (the tests may run as root) must reach it.
    const auto cluster =
        std::filesystem::path("/tmp") / ("brambledock-store-pg-ready-" + std::to_string(::getpid()));
    const std::string script = BRAMBLEDOCK_POSTGRESQL_SCRIPT;
    // Gives the script's exit status, 0 for success. Only its standard output is dropped; error
    // messages still reach the test log.
    const auto shell = [&](const std::string& action) {
        return std::system((script + " " + action + " " + cluster.string() + " >/dev/null").c_str());
    };
    ASSERT_EQ(shell("start"), 0);
    // A host that is a directory makes libpq connect through the Unix socket in it; the port then
    // only selects the socket file's name.
    const std::string uri = "postgresql:///postgres?host=" + cluster.string() + "&port=5432&user=postgres";
    {
        // The inner scope closes this connection before the store is created on the same database.
        auto database = Database::open(uri, Database::Create::No);
        database.execute_script("CREATE EXTENSION IF NOT EXISTS citext");
    }
    auto settings = TestStore::quiet_settings();
    settings.database = uri;
    settings.release_folder = folder.path() / "releases";
    settings.port = 0;
    auto server = StoreServer::create(settings);
    // run occupies its thread until stop is called, so it gets one of its own. Port 0 lets the
    // system choose, which is why the port is asked for only once the server is running.
    std::thread serving([&] { server->run(); });
    server->wait_until_running();
    httplib::Client client("127.0.0.1", server->port());
    // Longer than the 2 s allowed below, so a slow answer is measured as slow and does not end as
    // no answer.
    client.set_read_timeout(5);

    EXPECT_EQ(client.Get("/readyz")->status, 200);
    ASSERT_EQ(shell("halt"), 0);
    const auto asked = steady_clock::now();
    const auto down = client.Get("/readyz");
    const auto took = steady_clock::now() - asked;
    ASSERT_TRUE(down);
    EXPECT_EQ(down->status, 503);
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(client.Get("/healthz")->status, 200);

    ASSERT_EQ(shell("resume"), 0);
    // The first question after the resume must already succeed, so connections broken by the halt
    // may not surface as one more failure.
    EXPECT_EQ(client.Get("/readyz")->status, 200);
    EXPECT_EQ(client.Get("/api/games.php")->status, 200);

    // The order matters: stop lets run return, the join waits for the thread that still uses
    // server, and only then is the object destroyed. The cluster goes last, after its user.
    server->stop();
    serving.join();
    server.reset();
    shell("stop");
}

} // namespace
} // namespace brambledock::store::testing
