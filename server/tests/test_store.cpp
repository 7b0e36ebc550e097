/*
 * Gives each test a running store of its own and the helpers to talk to it. A TestStore picks a
 * database (a SQLite file in its temporary folder, or a new PostgreSQL schema when the environment
 * names a server), completes the settings, and runs the server on a background thread. Tests then
 * reach it over HTTP through client(), or go around it with open_database() to prepare users and
 * games. The server reads its time from m_now. Stopping joins the thread before the server is
 * destroyed.
 */
#include "server/tests/test_store.h"

#include "server/accounts/accounts_store.h"
#include "server/accounts/credentials.h"
#include "server/catalog/catalog_store.h"
#include "server/catalog/seed_catalog.h"
#include "server/releases/release_store.h"
#include "server/storage/database_schema.h"
#include "server/tests/signature_text.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace brambledock::store::testing {

TemporaryFolder::TemporaryFolder() {
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the real path.
    auto pattern = (std::filesystem::temp_directory_path() / "brambledock-store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code remove_all reports failure without throwing, as a destructor must not
    // throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ServerSettings TestStore::quiet_settings() {
    ServerSettings settings;
    settings.access_log = false;
    settings.threads = 16;
    return settings;
}

bool on_postgresql() {
    const char* uri = std::getenv("BRAMBLEDOCK_TEST_POSTGRESQL");
    return uri && *uri;
}

std::string fresh_database(const std::filesystem::path& folder) {
    if (!on_postgresql()) {
        return (folder / "store.db").string();
    }
    // The process id separates test programs running at once and the counter separates stores
    // within one: process 4321 gets t4321_1, then t4321_2.
    static std::atomic<int> counter{0};
    const std::string base = std::getenv("BRAMBLEDOCK_TEST_POSTGRESQL");
    const auto schema = "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    auto database = Database::open(base, Database::Create::No);
    // citext in the shared "public" schema once, for every test's schema; the lock keeps
    // tests of parallel processes from creating it twice.
    database.execute("SELECT pg_advisory_lock(1)");
    database.execute_script("CREATE EXTENSION IF NOT EXISTS citext SCHEMA public");
    database.execute("SELECT pg_advisory_unlock(1)");
    // The name is made of digits and letters of our own, not outside input.
    database.execute_script(("CREATE SCHEMA " + schema).c_str());
    // Connections opened with this URI look in the new schema first, so tables are created there,
    // and then in public, where citext lives. For t4321_1 the decoded option is
    // -csearch_path=t4321_1,public.
    return base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema +
           "%2Cpublic";
}

std::vector<std::string> release_folder_arguments(const std::filesystem::path& folder) {
    if (!on_postgresql()) {
        return {};
    }
    return {"--releases", (folder / "releases").string()};
}

// The database path is built from m_folder, so m_folder must be declared before m_database in the
// class.
TestStore::TestStore(ServerSettings settings)
    : m_database(fresh_database(m_folder.path())), m_settings(std::move(settings)) {
    m_settings.database = m_database;
    if (on_postgresql() && m_settings.release_folder.empty()) {
        m_settings.release_folder = m_folder.path() / "releases";
    }
    m_settings.host = "127.0.0.1";
    // Port 0 lets the system choose a free port, so several stores can run side by side.
    m_settings.port = 0;
    // The server calls back into this object for the time, so the object has to stay where it is
    // while the server runs.
    m_settings.clock = [this] { return m_now.load(); };
    start();
}

// A second server on the first one's database and release files, but with its own clock. `first`
// should live longer, since its temporary folder may hold those files.
TestStore::TestStore(const TestStore& first, ServerSettings settings)
    : m_database(first.m_database), m_settings(std::move(settings)) {
    m_settings.database = m_database;
    m_settings.release_folder = first.release_folder();
    m_settings.host = "127.0.0.1";
    m_settings.port = 0;
    m_settings.clock = [this] { return m_now.load(); };
    start();
}

std::filesystem::path TestStore::release_folder() const {
    return release_folder_for(m_database, m_settings.release_folder);
}

TestStore::~TestStore() {
    stop();
}

void TestStore::start() {
    m_server = StoreServer::create(m_settings);
    // The thread gets a plain pointer and m_server keeps ownership; stop() therefore joins before
    // it resets.
    m_thread = std::thread([server = m_server.get()] { server->run(); });
    m_server->wait_until_running();
}

void TestStore::stop() {
    if (m_server) {
        m_server->stop();
        m_thread.join();
        m_server.reset();
    }
}

// Database and settings stay, but port 0 is resolved anew, so clients made before the restart may
// point at an old address.
void TestStore::restart() {
    stop();
    start();
}

httplib::Client TestStore::client() const {
    httplib::Client client(m_server->address());
    client.set_read_timeout(30);
    client.enable_server_certificate_verification(false); // over TLS: the tests' self-signed one
    return client;
}

Database TestStore::open_database() const {
    return open_store_database(m_database.string());
}

// Creates the account directly in the database, then signs in over HTTP to get a genuine session
// cookie. The inner block closes the database before the request is made.
std::string TestStore::signed_in(const std::string& email, bool admin) {
    {
        auto database = open_database();
        const auto created = create_user(database, email, "Testeur", hash_password(test_password),
                                         admin ? Role::Administrator : Role::Customer, m_now.load());
        EXPECT_TRUE(created.ok());
    }
    auto client = this->client();
    const auto result =
        client.Post("/api/auth.php?action=login", Json{{"email", email}, {"password", test_password}}.dump(),
                    "text/plain;charset=UTF-8");
    EXPECT_EQ(result->status, 200);
    return cookie_from(result);
}

void TestStore::seed() {
    auto database = open_database();
    for (const auto& game : seed_games()) {
        create_game(database, game, m_now.load());
    }
}

ReleaseFiles make_release_files(const std::filesystem::path& folder, const std::string& signed_version,
                                const std::string& content) {
    ReleaseFiles files;
    files.file = folder / ("BrambleDock " + signed_version + ".AppImage");
    files.signature = folder / ("BrambleDock " + signed_version + ".AppImage.minisig");
    files.content = content;
    files.signature_text = well_formed_signature_text(
        "timestamp:1714557600\tfile:BrambleDock.AppImage\tversion:" + signed_version);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // caller publishes them.
    std::ofstream(files.file, std::ios::binary) << files.content;
    std::ofstream(files.signature, std::ios::binary) << files.signature_text;
    return files;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string cookie_from(const httplib::Result& result) {
    const auto header = result->get_header_value("Set-Cookie");
    // Keeps the name and value only: "sid=abc; Path=/" becomes "sid=abc". With no semicolon, the
    // whole header is returned.
    return header.substr(0, header.find(';'));
}

// A missing or unreadable answer fails the test but still returns a null Json, so the caller
// carries on.
Json json_of(const httplib::Result& result) {
    EXPECT_TRUE(result) << "no answer";
    if (!result) {
        return Json();
    }
    const auto body = parse_json_body(result->body);
    EXPECT_TRUE(body.ok()) << result->body;
    return body ? body.value() : Json();
}

httplib::Headers with_cookie(const std::string& cookie, const std::string& origin) {
    httplib::Headers headers{{"Cookie", cookie}};
    if (!origin.empty()) {
        headers.emplace("Origin", origin);
    }
    return headers;
}

} // namespace brambledock::store::testing
