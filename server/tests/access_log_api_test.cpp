// The JSON access log of the real program over a run of the store's whole contract: one
// object a line, each request's id also in its answer, and never a password, session
// cookie or token, whatever the requests carried.
#include "server/cli.h"
#include "server/tests/test_store.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brambledock::store::testing {
namespace {

// `brambledock-store serve` as its own process, its log (stderr) in a file.
class ServeProcess {
public:
    ServeProcess(std::vector<std::string> words, const std::filesystem::path& log) {
        int pipe_ends[2];
        EXPECT_EQ(::pipe(pipe_ends), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        words.insert(words.begin(), BRAMBLEDOCK_STORE_BINARY);
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        std::string line;
        char c = 0;
        while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(pipe_ends[0]);
        EXPECT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
        m_port = line.empty() ? 0 : std::stoi(line.substr(line.rfind(':') + 1));
    }
    ~ServeProcess() { stop(); }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = 0;
        }
    }

private:
    pid_t m_pid = 0;
    int m_port = 0;
};

TEST(AccessLogApi, AContractRunLogsJsonLinesWithoutSecrets) {
    const TemporaryFolder folder;
    const auto db = fresh_database(folder.path());
    const auto log = folder.path() / "store.log";
    {
        std::istringstream password(std::string(test_password) + "\n");
        std::ostringstream out;
        ASSERT_EQ(run_command_line({"seed", "--db", db}, password, out, out), 0) << out.str();
        ASSERT_EQ(run_command_line({"user", "add", "--db", db, "--email", "admin@example.test", "--username",
                                    "Admin", "--admin"},
                                   password, out, out),
                  0)
            << out.str();
    }
    std::vector<std::string> words{"serve", "--db", db, "--listen", "127.0.0.1:0", "--log-format", "json"};
    for (const auto& word : release_folder_arguments(folder.path())) {
        words.push_back(word);
    }
    ServeProcess server(words, log);
    httplib::Client client("127.0.0.1", server.port());
    const httplib::Headers origin{{"Origin", interface_origin_text}};
    const auto login = [&](const std::string& email, const std::string& password) {
        return client.Post("/api/auth.php?action=login", origin,
                           Json{{"email", email}, {"password", password}}.dump(), "application/json");
    };

    std::vector<std::string> cookies;
    std::vector<std::string> request_ids;
    const auto keep = [&](const httplib::Result& result) {
        ASSERT_TRUE(result);
        request_ids.push_back(result->get_header_value("X-Request-Id"));
        if (const auto cookie = cookie_from(result); !cookie.empty()) {
            if (auto value = cookie.substr(cookie.find('=') + 1); !value.empty()) { // empty: signed out
                cookies.push_back(std::move(value));
            }
        }
    };
    keep(client.Post(
        "/api/auth.php?action=register", origin,
        Json{{"email", "ada@example.test"}, {"username", "Ada"}, {"password", test_password}}.dump(),
        "application/json"));
    keep(login("ada@example.test", test_password));
    keep(login("ada@example.test", std::string(test_password) + " but wrong"));
    ASSERT_FALSE(cookies.empty());
    const auto user = with_cookie("bd_session=" + cookies.front());
    keep(client.Get("/api/auth.php?action=me", user));
    keep(client.Post("/api/library.php?action=buy", user, R"({"game_ids":[1,2]})", "application/json"));
    keep(client.Get("/api/library.php?action=list", user));
    keep(client.Get("/api/games.php?token=query-secret-value", user));
    keep(client.Get("/api/updates.php", {{"Authorization", "Bearer bearer-secret-value"}}));
    keep(client.Get("/readyz"));
    keep(client.Get("/api/auth.php?action=logout", user));
    keep(login("admin@example.test", test_password));
    const auto admin = with_cookie("bd_session=" + cookies.back());
    keep(client.Post("/api/games.php", admin, R"({"id":0,"title":"Neuf","price":1})", "application/json"));
    keep(client.Delete("/api/games.php/15", admin));
    keep(client.Get("/nowhere"));
    server.stop();

    const auto text = read_file(log);
    for (const std::string& secret : {std::string(test_password), std::string("query-secret-value"),
                                      std::string("bearer-secret-value")}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    for (const auto& cookie : cookies) {
        EXPECT_EQ(text.find(cookie), std::string::npos) << "a session cookie is in the log";
    }
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> logged_ids;
    while (std::getline(lines, line)) {
        const auto entry = Json::parse(line, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << line;
        EXPECT_TRUE(entry.contains("time")) << line;
        if (entry.contains("request_id")) {
            logged_ids.push_back(entry["request_id"]);
            for (const char* member : {"method", "route", "status", "bytes", "duration", "client"}) {
                EXPECT_TRUE(entry.contains(member)) << member << " in " << line;
            }
        }
    }
    EXPECT_EQ(logged_ids, request_ids);
}

} // namespace
} // namespace brambledock::store::testing
