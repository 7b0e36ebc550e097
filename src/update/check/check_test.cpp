/*
 * Tests the update check against a real loopback server whose routes each behave in one fixed way:
 * a good manifest, an older one, a broken one, an error status, a stall. The fixture registers the
 * routes and starts the server before each test, and check() turns short paths into full endpoint
 * addresses. Handlers run on the server's threads, so they share the request counts and the
 * recorded request with the test through one mutex.
 */
#include "test_support/expected_text.h"
#include "test_support/http_server.h"
#include "update/check/check.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace brambledock::update {
namespace {

// The installer kind is empty, which is why the bundle type is expected as "unknown" further down.
const BuildInfo test_build{"BrambleDock", "0.1.1", "linux", "x86_64", ""};

// The version has a leading v, while the tests expect 0.2.0 without it. The two platforms have
// different addresses, so a test can tell which entry was picked.
constexpr const char* valid_manifest =
    R"({"version": "v0.2.0", "notes": "Nouveautés", "pub_date": "2024-05-01T10:00:00Z",
    "platforms": {"windows-x86_64": {"url": "https://dl.example/win.exe", "signature": "d2lu"},
                  "linux-x86_64": {"url": "https://dl.example/brambledock", "signature": "bGludXg="}}})";

// Endpoints with fixed behaviours, each counting the requests it received.
class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& routes = server.routes();
        answer("/404", [](httplib::Response& response) { response.status = 404; });
        answer("/valid",
               [](httplib::Response& response) { response.set_content(valid_manifest, "application/json"); });
        // This manifest has its url and signature at the top level, without a platforms object,
        // and 0.1.0 is below the running 0.1.1.
        answer("/older", [](httplib::Response& response) {
            response.set_content(
                R"({"version": "0.1.0", "url": "https://dl.example/b", "signature": "cw=="})",
                "application/json");
        });
        answer("/html", [](httplib::Response& response) {
            response.set_content("<html><body>Maintenance</body></html>", "text/html");
        });
        answer("/204", [](httplib::Response& response) { response.status = 204; });
        // Good JSON but no usable manifest, so the check should remember the error and go on to
        // the next endpoint.
        answer("/no-url", [](httplib::Response& response) {
            response.set_content(R"({"version": "0.2.0", "signature": "cw=="})", "application/json");
        });
        // One byte over the limit, the smallest body that must be refused.
        answer("/huge", [](httplib::Response& response) {
            response.set_content(std::string(max_manifest_bytes + 1, ' '), "application/json");
        });
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            // Waiting gives up the mutex, so other handlers can still count. The condition also
            // covers a release that came before the wait began.
            released.wait_for(lock, std::chrono::seconds(10), [this] { return release_stall; });
            response.set_content(valid_manifest, "application/json");
        });
        // The path is a regular expression, so one route takes any address below /echo/. It
        // records the request and answers 204, which lets the check succeed with no update.
        routes.Get(R"(/echo/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            seen_target = request.target;
            seen_headers = request.headers;
            response.status = 204;
        });
        server.start();
    }

    // Wakes a handler still waiting in /stall. Without it the server's destructor, which runs
    // after this, could be held up for the rest of the ten seconds.
    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            release_stall = true;
        }
        released.notify_all();
    }

    void answer(const std::string& path, std::function<void(httplib::Response&)> respond) {
        // path and respond are captured by value because the handler lives on after answer()
        // returns. The lock covers only the count and is released before respond runs.
        server.routes().Get(path,
                            [this, path, respond](const httplib::Request&, httplib::Response& response) {
                                {
                                    std::lock_guard lock(mutex);
                                    ++requests[path];
                                }
                                respond(response);
                            });
    }

    // Full addresses are used as they stand, and paths such as /valid get the server's address.
    // That includes the port, so the server must already be started.
    UpdaterSettings settings_for(const std::vector<std::string>& paths) const {
        UpdaterSettings settings;
        settings.pubkey = "KEY";
        settings.require_signed_version = true;
        for (const auto& path : paths)
            settings.endpoints.push_back(path.starts_with("http") ? path : server.url(path));
        return settings;
    }

    Result<std::optional<PendingUpdate>> check(const std::vector<std::string>& paths,
                                               const CheckOptions& options = {},
                                               const BuildInfo& build = test_build) {
        return check_for_update(settings_for(paths), build, {"--flag", "value"}, options);
    }

    int count(const std::string& path) {
        std::lock_guard lock(mutex);
        // Looking up a path that was never asked inserts a zero, which is the right answer for it.
        return requests[path];
    }

    // Guards the stall flag, the counts and the recorded request below.
    std::mutex mutex;
    std::condition_variable released;
    bool release_stall = false;
    std::map<std::string, int> requests;
    std::string seen_target;
    httplib::Headers seen_headers;
    test_support::TestServer server; // last: stopped (and its handlers joined) before the members above go
};

// Nothing listens on port 1 of the loopback address: the connection is refused.
constexpr const char* refused = "http://127.0.0.1:1/api/updates.php";

TEST_F(CheckTest, EndpointSequences) {
    struct Case {
        std::vector<std::string> endpoints;
        const char* outcome; // "update 0.2.0", "none", or the error text (a prefix when it ends in "…")
        std::vector<std::string> not_asked;
    };
    // Each row shows what ends the search and what lets it go on. In the row with /no-url and
    // /404, the second answer leaves the first error standing, so the missing url is what gets
    // reported.
    const Case cases[] = {
        {{"/404", "/valid"}, "update 0.2.0", {}},
        {{"/404", "/404"}, "Could not fetch a valid release JSON from the remote", {}},
        {{"/html", "/valid"}, "[json.exception.parse_error.101] …", {"/valid"}},
        {{"/204", "/valid"}, "none", {"/valid"}},
        {{"/no-url", "/valid"}, "update 0.2.0", {}},
        {{"/no-url", "/404"}, "the `url` field was not set on the updater response", {}},
        {{refused, "/valid"}, "update 0.2.0", {}},
        {{refused, "/404"}, "error sending request for url (http://127.0.0.1:1/api/updates.php): …", {}},
        {{"/valid", "/404"}, "update 0.2.0", {"/404"}},
        {{"/older"}, "none", {}},
        {{"/huge", "/valid"}, "the release JSON from …", {"/valid"}},
        {{}, "Updater does not have any endpoints set.", {}},
    };
    for (const auto& test : cases) {
        // Each row needs fresh counts, or a request to /valid from an earlier row would break the
        // not_asked test of a later one.
        requests.clear();
        auto result = check(test.endpoints);
        std::string outcome;
        if (!result)
            outcome = result.error();
        else
            outcome = result.value() ? "update " + result.value()->version : "none";
        const auto label = ::testing::PrintToString(test.endpoints);
        EXPECT_TRUE(test_support::matches_expected_text(outcome, test.outcome)) << label;
        for (const auto& path : test.not_asked)
            EXPECT_EQ(count(path), 0) << label << " asked " << path;
    }
}

// Checks that the manifest, the caller's options, the settings and the build each reach the right
// field of the update.
TEST_F(CheckTest, KeepsTheUpdateAsOffered) {
    auto result = check({"/valid"}, {.headers = {{"X-Channel", "beta"}},
                                     .timeout = {},
                                     .proxy = {},
                                     .target = {},
                                     .allow_downgrades = {}});
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(result.value());
    const auto& update = *result.value();
    EXPECT_EQ(update.current_version, "0.1.1");
    EXPECT_EQ(update.version, "0.2.0");
    EXPECT_EQ(update.date_text, "2024-05-01T10:00:00Z");
    EXPECT_EQ(update.notes, "Nouveautés");
    EXPECT_EQ(update.raw_json, nlohmann::ordered_json::parse(valid_manifest));
    EXPECT_EQ(update.raw_json.begin().key(), "version"); // member order as received
    EXPECT_EQ(update.download_url, "https://dl.example/brambledock");
    EXPECT_EQ(update.signature, "bGludXg=");
    EXPECT_EQ(update.headers, (HttpHeaders{{"X-Channel", "beta"}})); // without the added Accept
    // The options set no timeout here, and the check would not hand one on in any case.
    EXPECT_FALSE(update.timeout);
    EXPECT_TRUE(update.require_signed_version);
    EXPECT_EQ(update.pubkey, "KEY");
    EXPECT_EQ(update.program_args, (std::vector<std::string>{"--flag", "value"}));
    EXPECT_EQ(update.product_name, "BrambleDock");
    EXPECT_TRUE(update.relaunch);

    // The number passed in comes back as rid, and the notes appear under the name body.
    auto metadata = update_metadata_json(update, 4);
    EXPECT_EQ(metadata["rid"], 4);
    EXPECT_EQ(metadata["date"], "2024-05-01T10:00:00Z");
    EXPECT_EQ(metadata["body"], "Nouveautés");
}

TEST_F(CheckTest, CallerOptions) {
    // The same endpoint gives no update in EndpointSequences; only this option makes the
    // difference.
    CheckOptions downgrade;
    downgrade.allow_downgrades = true;
    auto older = check({"/older"}, downgrade);
    ASSERT_TRUE(older.ok()) << older.error();
    ASSERT_TRUE(older.value());
    EXPECT_EQ(older.value()->version, "0.1.0");

    CheckOptions target;
    // The target is a whole platform key, so it picks the other entry of the same manifest
    // although the build says linux.
    target.target = "windows-x86_64";
    auto windows = check({"/valid"}, target);
    ASSERT_TRUE(windows.ok() && windows.value());
    EXPECT_EQ(windows.value()->download_url, "https://dl.example/win.exe");

    // The manifest has no such key. A target named by the caller must not fall back to the build's
    // own platform, so this is an error.
    target.target = "darwin-aarch64";
    auto missing = check({"/valid"}, target);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "the platform `darwin-aarch64` was not found in the response `platforms` object");
}

TEST_F(CheckTest, RequestHeadersAndVariables) {
    BuildInfo rebuilt = test_build;
    // The plus sign must reach the server as %2B in the address, while the User-Agent carries the
    // version unchanged.
    rebuilt.version = "0.1.1+7";
    auto plain = check({"/echo/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}"}, {}, rebuilt);
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(seen_target, "/echo/linux/x86_64/0.1.1%2B7?kind=unknown");
    EXPECT_EQ(seen_headers.find("Accept")->second, "application/json");
    EXPECT_EQ(seen_headers.find("User-Agent")->second, "brambledock-updater/0.1.1+7");

    CheckOptions options;
    // Written in lower case on purpose: header names ignore case, so the caller's value must
    // replace the default. The count of one below shows that no second Accept was added.
    options.headers = {{"accept", "application/vnd.release+json"}};
    options.target = "linux-x86_64";
    auto custom = check({"/echo/{{target}}"}, options);
    ASSERT_TRUE(custom.ok()) << custom.error();
    EXPECT_EQ(seen_target, "/echo/linux-x86_64");
    EXPECT_EQ(seen_headers.count("Accept"), 1u);
    EXPECT_EQ(seen_headers.find("Accept")->second, "application/vnd.release+json");
}

// The endpoint would offer a valid update, so an error can only come from the options, and the
// count of zero at the end shows that they were refused before any request.
TEST_F(CheckTest, FailsAtOnceOnBadOptions) {
    struct Case {
        CheckOptions options;
        const char* error;
    };
    std::vector<Case> cases(4);
    cases[0].options.headers = {{"Bad Name", "x"}};
    cases[0].error = "invalid HTTP header name";
    // A line break in a value could start a header of its own, so the whole value must be refused.
    cases[1].options.headers = {{"X-Ok", "line\r\nInjected: yes"}};
    cases[1].error = "failed to parse header value";
    cases[2].options.headers = {{"", "x"}};
    cases[2].error = "invalid HTTP header name";
    cases[3].options.proxy = "not a proxy";
    cases[3].error = "invalid proxy URL: …";
    for (const auto& test : cases) {
        auto result = check({"/valid"}, test.options);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(test_support::matches_expected_text(result.error(), test.error));
    }
    EXPECT_EQ(count("/valid"), 0);
}

// The handler holds its answer back for up to ten seconds and the timeout is 300 ms. The
// five-second bound leaves room for a slow machine, yet a check that waited for the full stall
// would still fail it.
TEST_F(CheckTest, CallersTimeoutEndsAStalledEndpoint) {
    CheckOptions options;
    options.timeout = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    auto result = check({"/stall"}, options);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.ok());
    // Only part of the text is compared, since the rest carries details of the request.
    EXPECT_NE(result.error().find("timed out"), std::string::npos) << result.error();
    EXPECT_LT(waited, std::chrono::seconds(5));
}

} // namespace
} // namespace brambledock::update
