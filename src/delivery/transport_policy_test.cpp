/*
 * Checks which addresses the transport rule accepts, where the size cap starts to bite, and which
 * kind of failure a fetch reports. The first two tests call the functions directly; the others
 * send real requests to a local server that the fixture starts before each test. Requests to that
 * server go through get(), which passes the fixture's one receiver to fetch, so a test puts in a
 * fresh receiver before it reads the byte count. A stalled handler waits on a flag that TearDown
 * sets, which must happen before the server is destroyed.
 */
#include "delivery/transport_policy.h"
#include "test_support/http_server.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stop_token>
#include <thread>

namespace brambledock::delivery {
namespace {

using namespace std::chrono_literals;

TEST(TransportRule, HttpsOrLoopbackWhereAllowedOrTheInsecureSwitch) {
    struct Case {
        const char* url;
        LoopbackHttp loopback;
        bool insecure;
        bool allowed;
    };
    const Case cases[] = {
        {"https://dl.example/b", LoopbackHttp::Refused, false, true},
        {"http://dl.example/b", LoopbackHttp::Allowed, false, false},
        {"http://127.0.0.1:9/b", LoopbackHttp::Refused, false, false},
        {"http://127.0.0.1:9/b", LoopbackHttp::Allowed, false, true},
        {"http://[::1]:9/b", LoopbackHttp::Allowed, false, true},
        {"http://127.0.0.1.evil.example/b", LoopbackHttp::Allowed, false, false},
        {"http://localhost:9/b", LoopbackHttp::Allowed, false, true},
        {"http://dl.example/b", LoopbackHttp::Refused, true, true},
    };
    for (const auto& c : cases) {
        const TransportPolicy policy{.loopback_http = c.loopback, .allow_insecure = c.insecure};
        const auto checked = check_transport(c.url, policy);
        EXPECT_EQ(checked.ok(), c.allowed) << c.url;
        if (!checked.ok()) {
            EXPECT_EQ(checked.error(), insecure_download_text) << c.url;
        }
    }
    // Not an address at all: the parser's own words, not the rule's.
    for (const char* url : {"/relative/path", "ftp://127.0.0.1/b"}) {
        // Loopback HTTP is allowed here, so the ftp address fails for its scheme and not for its
        // host.
        const auto checked = check_transport(url, {.loopback_http = LoopbackHttp::Allowed});
        ASSERT_FALSE(checked.ok()) << url;
        EXPECT_NE(checked.error(), insecure_download_text) << url;
    }
}

// The default policy lets 2^40 bytes pass. A cap that is set is inclusive: 100 bytes fit under
// 100, 101 do not.
TEST(SizeCap, ZeroMeansNoCap) {
    EXPECT_FALSE(exceeds_size_cap(std::uint64_t{1} << 40, {}));
    EXPECT_FALSE(exceeds_size_cap(100, {.max_bytes = 100}));
    EXPECT_TRUE(exceeds_size_cap(101, {.max_bytes = 100}));
}

// Accepts every piece and keeps only the total. It never asks to stop, so a transfer cut short was
// ended by fetch or the server.
class Count final : public ResponseReceiver {
public:
    std::uint64_t received = 0;
    Flow on_head(const ResponseHead&) override { return Flow::Continue; }
    Flow on_body(std::span<const std::byte> piece) override {
        received += piece.size();
        return Flow::Continue;
    }
};

// "/big" announces 4000 bytes; "/unannounced" sends as many without a length; "/stall" sends
// its head and a first piece, then nothing until the test ends.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& routes = server.routes();
        routes.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(4000, 'x'), "application/octet-stream");
        });
        routes.Get("/unannounced", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      // Called again after each write with the offset
                                                      // reached: 0, 1000, 2000 and 3000 each send a piece,
                                                      // and 4000 ends the body. Without done() the client
                                                      // would never see the last chunk.
                                                      if (offset >= 4000) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return sink.write(std::string(1000, 'x').data(), 1000);
                                                  });
        });
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(1000, "application/octet-stream",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              // Five of the 1000 announced bytes go out, so the
                                              // client keeps waiting for the rest.
                                              if (offset == 0)
                                                  return sink.write("first", 5);
                                              std::unique_lock lock(mutex);
                                              // The predicate catches a release that came before
                                              // the wait began; the 20 s bound ends the handler
                                              // even if none comes.
                                              release.wait_for(lock, 20s, [this] { return released; });
                                              return false;
                                          });
        });
        server.start();
    }

    void TearDown() override {
        {
            // Setting the flag under the mutex keeps a handler from missing the notification
            // between its check and its sleep.
            std::lock_guard lock(mutex);
            released = true;
        }
        release.notify_all();
    }

    Result<Ok, TransportFailure> get(const std::string& path, const TransportPolicy& policy,
                                     std::stop_token stop = {}) {
        HttpRequest request;
        request.url = server.url(path);
        request.stop = stop;
        return fetch(request, receiver, policy);
    }

    Count receiver;
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    test_support::TestServer server; // last: stopped (and its handlers joined) first
};

TEST_F(FetchTest, EachFailureComesWithItsKind) {
    // 3000 is below both bodies' 4000 bytes. "/big" can be judged by its announced length,
    // "/unannounced" only by counting what arrives.
    const TransportPolicy capped{.max_bytes = 3000};
    for (const char* path : {"/big", "/unannounced"}) {
        Count fresh;
        receiver = fresh;
        const auto sent = get(path, capped);
        ASSERT_FALSE(sent.ok()) << path;
        EXPECT_EQ(sent.error().kind, TransportError::TooLarge) << path;
        EXPECT_LE(receiver.received, 3000u) << path;
    }

    const auto stalled = get("/stall", {.stall_limit = 500ms});
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().kind, TransportError::Stalled) << stalled.error().text;

    std::stop_source stop;
    // The stop comes from a second thread because get() blocks this one. At 300 ms it is far ahead
    // of the 20 s stall limit, so the two kinds cannot be confused.
    std::thread player([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto stopped = get("/stall", {.stall_limit = 20s}, stop.get_token());
    // Joined before the assertion: a failed ASSERT returns at once, and destroying a joinable
    // thread terminates the program.
    player.join();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().kind, TransportError::Stopped) << stopped.error().text;

    HttpRequest nowhere;
    // Relies on nothing listening on port 1, so the connection itself fails.
    nowhere.url = "http://127.0.0.1:1/";
    const auto refused = fetch(nowhere, receiver, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, TransportError::Network) << refused.error().text;
}

TEST_F(FetchTest, ABodyWithinTheCapArrivesWhole) {
    for (const char* path : {"/big", "/unannounced"}) {
        Count fresh;
        receiver = fresh;
        // Exactly the size of the body: the cap must not refuse its last byte.
        const auto sent = get(path, {.max_bytes = 4000});
        ASSERT_TRUE(sent.ok()) << path << ": " << sent.error().text;
        EXPECT_EQ(receiver.received, 4000u) << path;
    }
}

} // namespace
} // namespace brambledock::delivery
