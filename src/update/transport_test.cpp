// What the updater's requests do on the wire: against servers that stop sending or redirect
// from https to plain http, with certificates that do not check out, through proxies, and
// what a response head tells a caller that resumes a download.
#include "platform/http/http_client.h"
#include "test_support/http_server.h"
#include "test_support/scratch_dir.h"
#include "update/check/check.h"
#include "update/delivery_names.h"
#include "update/download/download.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace brambledock::update {
namespace {

using namespace std::chrono_literals;

// The checks run as version 0.1.1, so that the 0.2.0 a manifest offers counts as newer.
const BuildInfo test_build{"BrambleDock", "0.1.1", "linux", "x86_64", ""};

// Keeps whatever arrives.
class Collect final : public ResponseReceiver {
public:
    // Stays 0 until on_head runs, so a test can tell that no response head ever arrived.
    long status = 0;
    std::string body;
    Flow on_head(const ResponseHead& head) override {
        status = head.status;
        return Flow::Continue;
    }
    Flow on_body(std::span<const std::byte> piece) override {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return Flow::Continue;
    }
};

// Routes that stall: "/silent" never answers; "/headers-then-nothing" sends its head and the
// first bytes of a longer body, then nothing. Both are released when the test ends.
class StallTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& routes = server.routes();
        routes.Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
            wait_for_release();
            response.set_content("{}", "application/json");
        });
        routes.Get("/headers-then-nothing", [this](const httplib::Request&, httplib::Response& response) {
            // 1000 bytes are announced and 5 are sent, so the client keeps waiting for the other
            // 995 instead of taking the body as complete.
            response.set_content_provider(1000, "application/octet-stream",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              // The provider is called again with the offset it
                                              // has reached: 0 on the first call, which sends the
                                              // five characters, then 5, which goes on to the
                                              // wait.
                                              if (offset == 0)
                                                  return sink.write("{\"ver", 5);
                                              wait_for_release();
                                              return false;
                                          });
        });
        server.start();
    }

    void TearDown() override {
        {
            // The flag changes under the mutex that waiters hold while testing it; a change
            // without it could fall between a waiter's test and its sleep, and the wake-up would
            // be lost.
            std::lock_guard lock(mutex);
            released = true;
        }
        release.notify_all();
    }

    void wait_for_release() {
        std::unique_lock lock(mutex);
        // The predicate covers a wake-up without cause and a release that came before the wait.
        // The 20 s cap lets a handler end even if no release comes, and lies well above the 1500
        // ms limit the first test measures.
        release.wait_for(lock, 20s, [this] { return released; });
    }

    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    // Declared last and so destroyed first: its handlers use the mutex, the condition variable and
    // the flag above, which must outlive it.
    test_support::TestServer server;
};

TEST_F(StallTest, CheckAndDownloadFailSoonAfterTheStallLimitWithATextThatNamesIt) {
    constexpr auto limit = 1500ms;
    test_support::ScratchDir temp;
    for (const char* path : {"/silent", "/headers-then-nothing"}) {
        // The check.
        UpdaterSettings settings;
        settings.pubkey = "KEY";
        settings.endpoints = {server.url(path)};
        settings.stall_limit = limit;
        auto started = std::chrono::steady_clock::now();
        auto checked = check_for_update(settings, test_build, {}, {});
        auto waited = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(checked.ok()) << path;
        EXPECT_NE(checked.error().find(stall_text(limit)), std::string::npos) << checked.error();
        EXPECT_GE(waited, limit) << path;
        EXPECT_LT(waited, limit + 3s) << path;

        // The download: the partial file goes with its directory.
        PendingUpdate update;
        update.version = "0.2.0";
        update.product_name = "BrambleDock";
        update.download_url = server.url(path);
        update.stall_limit = limit;
        started = std::chrono::steady_clock::now();
        // The cap of 1 << 20 is 1048576 bytes, far above the 1000 announced, so the size limit
        // cannot be what ends this download.
        auto downloaded = download_release(update, "test", {temp.path(), 1 << 20}, {});
        waited = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(downloaded.ok()) << path;
        EXPECT_EQ(downloaded.error(),
                  "error sending request for url (" + server.url(path) + "): " + stall_text(limit));
        EXPECT_LT(waited, limit + 3s) << path;
        EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << path;
    }
}

// The stall limit is 20 s here, so that only the stop can end the request within the 5 s allowed.
// The error must carry stopped_text, which tells a stop from a stall.
TEST_F(StallTest, AStopFromAnotherThreadEndsAStalledRequestAtOnce) {
    for (const char* path : {"/silent", "/headers-then-nothing"}) {
        std::stop_source stop;
        HttpRequest request;
        request.url = server.url(path);
        request.stall_limit = 20s;
        request.stop = stop.get_token();
        // Written by the other thread and read here only after join(), which orders the two
        // accesses without a lock.
        std::chrono::steady_clock::time_point asked;
        std::thread player([&] {
            // The pause gives the request time to reach the server and stall, so that the stop
            // meets a transfer under way; the next test covers a stop that comes first.
            std::this_thread::sleep_for(300ms);
            asked = std::chrono::steady_clock::now();
            stop.request_stop();
        });
        Collect receiver;
        const auto sent = http_get(request, receiver);
        const auto ended = std::chrono::steady_clock::now();
        // The join must come before the first ASSERT: a failed ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the whole process.
        player.join();
        ASSERT_FALSE(sent.ok()) << path;
        EXPECT_EQ(sent.error(),
                  "error sending request for url (" + request.url + "): " + std::string(stopped_text))
            << path;
        EXPECT_LT(ended - asked, 5s) << path << ": the stop waited for the 20 s stall limit";
    }
}

TEST(StopToken, ARequestStoppedBeforeItStartsSendsNothing) {
    // Atomic because the handler counts on a server thread while the test reads the value.
    // Declared before the server, so it outlives the handler that refers to it.
    std::atomic<int> requests = 0;
    test_support::TestServer server;
    server.routes().Get("/", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("{}", "application/json");
    });
    server.start();
    std::stop_source stop;
    stop.request_stop();
    Collect receiver;
    HttpRequest request;
    request.url = server.url("/");
    request.stop = stop.get_token();
    const auto sent = http_get(request, receiver);
    ASSERT_FALSE(sent.ok());
    EXPECT_NE(sent.error().find(stopped_text), std::string::npos) << sent.error();
    EXPECT_EQ(receiver.status, 0);
    EXPECT_EQ(requests, 0);
}

TEST(StallText, NamesTheLimitInItsOwnUnit) {
    EXPECT_EQ(stall_text(30s), "the transfer stalled: the server sent nothing for 30 s");
    // 1500 ms is not a whole number of seconds, so it must not be rounded to 1 s or 2 s.
    EXPECT_EQ(stall_text(1500ms), "the transfer stalled: the server sent nothing for 1500 ms");
}

// An https server whose routes redirect; a plain http server as the downgrade target.
TEST(Redirects, NeverLeaveHttpsButMayStayOnIt) {
    test_support::TestServer plain;
    plain.routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("plain", "text/plain");
    });
    plain.routes().Get("/to-plain", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain.url("/file"));
    });
    plain.start();
    test_support::TestServer secure(test_support::Scheme::Https);
    secure.routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secure", "text/plain");
    });
    secure.routes().Get("/to-secure", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(secure.url("/file"));
    });
    secure.routes().Get("/to-plain", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain.url("/file"), 302);
    });
    secure.routes().Get("/to-plain-permanently", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain.url("/file"), 308);
    });
    secure.start();

    struct Case {
        std::string url;
        const char* body; // nullptr: refused as a downgrade
    };
    // The addresses can be built only now, after both servers have started and have their ports.
    // The first two rows stay on one scheme, https or http, and are followed; the last two go from
    // https to http.
    const Case cases[] = {
        {secure.url("/to-secure"), "secure"},
        {plain.url("/to-plain"), "plain"},
        {secure.url("/to-plain"), nullptr},
        {secure.url("/to-plain-permanently"), nullptr},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.url = c.url;
        // The test server's certificate would fail its checks, so they are waived; a refusal can
        // then come only from the redirect.
        request.tls = {.accept_invalid_certs = true, .accept_invalid_hostnames = true};
        Collect received;
        auto sent = http_get(request, received);
        if (c.body) {
            ASSERT_TRUE(sent.ok()) << c.url << ": " << sent.error();
            EXPECT_EQ(received.body, c.body);
            continue;
        }
        ASSERT_FALSE(sent.ok()) << c.url;
        // The address in the error is the one first asked for, not the target of the redirect.
        EXPECT_EQ(sent.error(),
                  "error sending request for url (" + c.url + "): " + std::string(https_downgrade_text));
        EXPECT_TRUE(received.body.empty());
    }
}

TEST(DownloadUrlTransport, FollowsTheEndpointRule) {
    test_support::TestServer server;
    // The handler reads this at each request, so every row below changes the manifest without a
    // new route.
    std::string download_url;
    server.routes().Get("/manifest", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"version": "0.2.0", "url": ")" + download_url + R"(", "signature": "cw=="})",
                             "application/json");
    });
    server.start();
    struct Case {
        const char* url;
        LoopbackHttp loopback;
        bool insecure_switch;
        bool accepted;
    };
    // The manifest comes from a plain loopback address in every row, so the verdict depends on the
    // address inside it. https passes with both settings off; http passes for loopback when that
    // is allowed, or for another host with the insecure switch. LoopbackHttp::Allowed does nothing
    // for dl.example.
    const Case cases[] = {
        {"https://dl.example/b", LoopbackHttp::Refused, false, true},
        {"http://dl.example/b", LoopbackHttp::Refused, false, false},
        {"http://dl.example/b", LoopbackHttp::Allowed, false, false},
        {"http://127.0.0.1:9/b", LoopbackHttp::Refused, false, false},
        {"http://127.0.0.1:9/b", LoopbackHttp::Allowed, false, true},
        {"http://dl.example/b", LoopbackHttp::Refused, true, true},
    };
    for (const auto& c : cases) {
        download_url = c.url;
        UpdaterSettings settings;
        settings.pubkey = "KEY";
        settings.endpoints = {server.url("/manifest")};
        settings.loopback_http = c.loopback;
        settings.dangerous_insecure_transport_protocol = c.insecure_switch;
        auto checked = check_for_update(settings, test_build, {}, {});
        if (c.accepted) {
            ASSERT_TRUE(checked.ok()) << c.url << ": " << checked.error();
            // value() on the offer also requires that an update was found, not just that the check
            // succeeded.
            EXPECT_EQ(checked->value().download_url, c.url);
        } else {
            ASSERT_FALSE(checked.ok()) << c.url;
            EXPECT_EQ(checked.error(), insecure_download_text);
        }
    }
}

// A receiver that stops, or a redirect whose body never ends, ends the transfer at once: the
// rest of the body is not read (a download over its size cap must not take in the whole body).
TEST(EndlessBodies, AreNotReadToTheirEnd) {
    // Shared with the server's threads, hence atomic, and declared before the server, whose
    // content providers refer to it.
    std::atomic<bool> stop_serving{false};
    test_support::TestServer server;
    // Each call sends another 64 KiB and returns true to be called again. It ends when the flag is
    // set or when the write fails because the client has gone.
    const auto endless = [&](std::size_t, httplib::DataSink& sink) {
        static const std::string piece(64 * 1024, 'x');
        return !stop_serving && sink.write(piece.data(), piece.size());
    };
    server.routes().Get("/endless", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", endless);
    });
    server.routes().Get("/endless-redirect", [&](const httplib::Request&, httplib::Response& response) {
        // The status and Location are set by hand beside an endless body, so a client that read a
        // redirect's body before following it would never get to "/file".
        response.status = 302;
        response.set_header("Location", "/file");
        response.set_chunked_content_provider("text/html", endless);
    });
    server.routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("landed", "text/plain");
    });
    server.start();

    class StopAtFirstPiece final : public ResponseReceiver {
    public:
        Flow on_head(const ResponseHead&) override { return Flow::Continue; }
        Flow on_body(std::span<const std::byte>) override { return Flow::Stop; }
    } stopper;
    HttpRequest request;
    request.url = server.url("/endless");
    auto started = std::chrono::steady_clock::now();
    // A stop asked for by the receiver counts as success, unlike a stop through the request's
    // token, which fails with stopped_text.
    EXPECT_TRUE(http_get(request, stopper).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    request.url = server.url("/endless-redirect");
    Collect received;
    started = std::chrono::steady_clock::now();
    auto sent = http_get(request, received);
    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_EQ(received.body, "landed");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // Lets a provider that is still running return false, so that it does not hold up the server's
    // shutdown.
    stop_serving = true;
}

// Addresses as the requests will send them: scheme and host folded, the rest kept as written
// (escapes included), a bare origin given "/"; only absolute http and https addresses.
TEST(UrlReading, NormalisesWhatItAcceptsAndNamesWhatItRefuses) {
    struct Case {
        const char* text;
        const char* normalised; // nullptr: refused
        const char* host;
    };
    const Case cases[] = {
        {"HTTPS://Store.Example.COM", "https://store.example.com/", "store.example.com"},
        {"https://s.example:8443/u/{{target}}?v=1#top", "https://s.example:8443/u/{{target}}?v=1#top",
         "s.example"},
        {"https://s.example/a%2Fb/%7B%7Barch%7D%7D", "https://s.example/a%2Fb/%7B%7Barch%7D%7D", "s.example"},
        {"http://[::1]:8787/u", "http://[::1]:8787/u", "::1"},
        {"https://user:pw@h.example/p", "https://user:pw@h.example/p", "h.example"},
        {"/relative/path", nullptr, nullptr},
        {"https://", nullptr, nullptr},
        {"ftp://files.example/release", nullptr, nullptr},
        {"https://h.example/a b", nullptr, nullptr},
        {"https://h.example:99999/", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto parsed = parse_absolute_url(c.text);
        if (!c.normalised) {
            ASSERT_FALSE(parsed.ok()) << c.text;
            EXPECT_TRUE(parsed.error().starts_with("invalid URL `" + std::string(c.text) + "`: "))
                << parsed.error();
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->text, c.normalised);
        EXPECT_EQ(parsed->host, c.host);
    }
}

// A Range request is answered with 206 and its Content-Range, and every response header
// reaches the caller (a resuming download compares ETag and reads Content-Range).
TEST(ResponseHead, CarriesEveryHeaderAndAPartialAnswer) {
    test_support::TestServer server;
    // Holds the If-Range header the server saw, not the Range header.
    std::string range_received;
    server.routes().Get("/file", [&](const httplib::Request& request, httplib::Response& response) {
        range_received = request.get_header_value("If-Range");
        response.set_header("ETag", "\"v2\"");
        // The handler offers all 8 bytes; httplib cuts out the requested range and writes the 206
        // status and Content-Range itself.
        response.set_content("abcdefgh", "application/octet-stream");
    });
    server.start();

    class Head final : public ResponseReceiver {
    public:
        ResponseHead head;
        std::string body;
        Flow on_head(const ResponseHead& received) override {
            head = received;
            return Flow::Continue;
        }
        Flow on_body(std::span<const std::byte> piece) override {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return Flow::Continue;
        }
    } received;
    HttpRequest request;
    request.url = server.url("/file");
    // Range positions count from 0 and include both ends, so 2-4 of "abcdefgh" is "cde", 3 bytes,
    // and the answer names it "bytes 2-4/8" with the full length last.
    request.headers = {{"Range", "bytes=2-4"}, {"If-Range", "\"v2\""}};
    ASSERT_TRUE(http_get(request, received).ok());
    EXPECT_EQ(received.head.status, 206);
    EXPECT_EQ(received.head.reason, "Partial Content");
    EXPECT_EQ(received.head.content_length, 3U);
    EXPECT_EQ(received.body, "cde");
    EXPECT_EQ(range_received, "\"v2\"");
    // The map looks names up exactly as written, so their spelling counts as well; a missing name
    // yields an empty value and fails the comparison.
    std::map<std::string, std::string> headers;
    for (const auto& header : received.head.headers)
        headers[header.name] = header.value;
    EXPECT_EQ(headers["ETag"], "\"v2\"");
    EXPECT_EQ(headers["Content-Range"], "bytes 2-4/8");
}

// Certificate checks: each switch waives only its own check.
TEST(Tls, EachSwitchWaivesOnlyItsOwnCheck) {
    test_support::TestServer secure(test_support::Scheme::Https);
    secure.routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secure", "text/plain");
    });
    secure.start();
    // The test certificate names 127.0.0.1 and no CA signed it; "localhost" fails both checks.
    std::string url = secure.url("/file");
    url.replace(url.find("127.0.0.1"), 9, "localhost");
    struct Case {
        TlsChecks tls;
        bool accepted;
    };
    // Waiving one check leaves the other to fail, so three of the four combinations are refused
    // and only both switches together let the request through.
    const Case cases[] = {
        {{.accept_invalid_certs = false, .accept_invalid_hostnames = false}, false},
        {{.accept_invalid_certs = true, .accept_invalid_hostnames = false}, false},
        {{.accept_invalid_certs = false, .accept_invalid_hostnames = true}, false},
        {{.accept_invalid_certs = true, .accept_invalid_hostnames = true}, true},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.url = url;
        request.tls = c.tls;
        Collect received;
        auto sent = http_get(request, received);
        EXPECT_EQ(sent.ok(), c.accepted) << c.tls.accept_invalid_certs << c.tls.accept_invalid_hostnames;
        EXPECT_EQ(received.body, c.accepted ? "secure" : "");
    }
}

// Sets environment variables for one case and puts back what was there.
class ScopedEnvironment {
public:
    // Every name is saved before it is changed, and a name given without a value is removed from
    // the environment for the object's lifetime. The environment belongs to the whole process, so
    // objects that share names must end in reverse order.
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            // getenv gives null for a variable that is not set; that is kept as an empty optional,
            // distinct from a variable set to empty text. The value is copied because a later
            // setenv may invalidate the pointer.
            const char* before = std::getenv(name.c_str());
            m_saved[name] = before ? std::optional<std::string>(before) : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved)
            set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The caller's proxy, then the environment's (with its exemptions), else none without a
// desktop session. The proxy server answers every request itself, naming what it was asked.
TEST(Proxy, CallerThenEnvironmentThenNone) {
    test_support::TestServer origin;
    origin.routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("direct", "text/plain");
    });
    origin.start();
    test_support::TestServer proxy;
    // Matches any target: for plain http, a proxy is sent the full address and not just the path,
    // and the answer repeats it.
    proxy.routes().Get(R"(.*)", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("proxied " + request.target, "text/plain");
    });
    proxy.start();
    const std::string proxy_url = proxy.url("");
    const std::string proxy_address = proxy_url.substr(proxy_url.find("://") + 3);
    const std::string target = origin.url("/file");
    const std::string proxied = "proxied " + target;
    using Env = std::map<std::string, std::optional<std::string>>;
    // An empty value means unset, so proxy settings of the machine running the tests cannot change
    // a result. Without XDG_CURRENT_DESKTOP there is no desktop session whose settings could name
    // a proxy.
    const Env clean = {{"http_proxy", {}}, {"https_proxy", {}},        {"HTTPS_PROXY", {}},
                       {"all_proxy", {}},  {"ALL_PROXY", {}},          {"no_proxy", {}},
                       {"NO_PROXY", {}},   {"XDG_CURRENT_DESKTOP", {}}};
    struct Case {
        const char* name;
        Env environment;
        std::optional<std::string> named;
        std::string body;
    };
    const Case cases[] = {
        {"no proxy anywhere", {}, {}, "direct"},
        {"the caller's", {}, proxy_url, proxied},
        {"the caller's over the environment's", {{"http_proxy", "http://127.0.0.1:9"}}, proxy_url, proxied},
        {"http_proxy without a scheme", {{"http_proxy", proxy_address}}, {}, proxied},
        {"all_proxy", {{"ALL_PROXY", proxy_url}}, {}, proxied},
        {"https_proxy is not for http", {{"https_proxy", "http://127.0.0.1:9"}}, {}, "direct"},
        {"exempt by no_proxy",
         {{"http_proxy", proxy_url}, {"no_proxy", "example.org, 127.0.0.1"}},
         {},
         "direct"},
        {"every host exempt", {{"http_proxy", proxy_url}, {"NO_PROXY", "*"}}, {}, "direct"},
    };
    for (const auto& c : cases) {
        Env environment = clean;
        for (const auto& [name, value] : c.environment)
            environment[name] = value;
        // Must be a named object: it has to last until http_get() is done with the environment,
        // and it restores the old values at the end of each round.
        const ScopedEnvironment scoped(environment);
        HttpRequest request;
        request.url = target;
        request.proxy = c.named;
        Collect received;
        auto sent = http_get(request, received);
        ASSERT_TRUE(sent.ok()) << c.name << ": " << sent.error();
        EXPECT_EQ(received.body, c.body) << c.name;
    }
}

} // namespace
} // namespace brambledock::update
