// A real store server on a free loopback port with a fresh database in a temporary folder,
// run on its own thread, plus helpers to call it over HTTP.
#pragma once

#include "server/api/server_settings.h"
#include "server/api/store_server.h"
#include "server/core/json_body.h"
#include "server/storage/database.h"

#include <atomic>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brambledock::store::testing {

inline constexpr const char* test_password = "correct horse";
inline constexpr const char* interface_origin_text = "bramble://localhost";

// A temporary folder removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The suite runs on SQLite, or on PostgreSQL when BRAMBLEDOCK_TEST_POSTGRESQL holds the URI
// of a server's database (server/tests/postgresql.sh starts one; CTest runs the suite both ways).
[[nodiscard]] bool on_postgresql();
// A new, empty store database: a file in `folder` on SQLite, a schema of its own on
// PostgreSQL (the URI selects it).
std::string fresh_database(const std::filesystem::path& folder);
// The --releases option for the command line: none on SQLite (the folder beside the file),
// a folder in `folder` on PostgreSQL.
std::vector<std::string> release_folder_arguments(const std::filesystem::path& folder);

class TestStore {
public:
    // `settings` gives anything but the database, address and clock, which the store sets.
    explicit TestStore(ServerSettings settings = quiet_settings());
    // A second server instance on the database of `first`, with its own clock (PostgreSQL:
    // two instances behind one load balancer).
    TestStore(const TestStore& first, ServerSettings settings);
    ~TestStore();
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    static ServerSettings quiet_settings();

    // Stops the server and starts a new one on the same database.
    void restart();

    [[nodiscard]] httplib::Client client() const;
    [[nodiscard]] const std::string& address() const { return m_server->address(); }
    [[nodiscard]] int metrics_port() const { return m_server->metrics_port(); }
    // A SQLite file's path or a PostgreSQL URI.
    [[nodiscard]] const std::filesystem::path& database_path() const { return m_database; }
    [[nodiscard]] std::filesystem::path release_folder() const;
    Database open_database() const;

    // The fake clock the server reads (Unix seconds).
    void advance_clock(std::int64_t seconds) { m_now += seconds; }

    // Creates an account straight in the database and signs it in over HTTP; returns the
    // Cookie header value to send.
    std::string signed_in(const std::string& email, bool admin);
    std::string signed_in_admin() { return signed_in("admin@example.test", true); }

    void seed();

private:
    void start();
    void stop();

    TemporaryFolder m_folder;
    std::filesystem::path m_database;
    ServerSettings m_settings;
    std::atomic<std::int64_t> m_now{1'700'000'000};
    std::unique_ptr<StoreServer> m_server;
    std::thread m_thread;
};

// A release file and a well-formed minisign signature file whose trusted comment names
// `signed_version` (the signature bytes are not a real signature: publishing checks form).
struct ReleaseFiles {
    std::filesystem::path file;
    std::filesystem::path signature;
    std::string content;
    std::string signature_text;
};
ReleaseFiles make_release_files(const std::filesystem::path& folder, const std::string& signed_version,
                                const std::string& content = "release bytes \x01\x02 of the program");

// A file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// "bd_session=..." from a Set-Cookie header, or empty.
std::string cookie_from(const httplib::Result& result);

Json json_of(const httplib::Result& result);

httplib::Headers with_cookie(const std::string& cookie, const std::string& origin = interface_origin_text);

} // namespace brambledock::store::testing
