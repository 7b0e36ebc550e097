// The updater's HTTP client on WinHTTP against a canned server on loopback (Winsock, one
// connection at a time): what the receiver is told, what the server received, and the
// failures the updater turns into its error texts.
#include "platform/http/http_client.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <winsock2.h>
// clang-format on
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <stop_token>
#include <thread>
#include <ws2tcpip.h>

namespace brambledock::platform::http {
namespace {

class CannedServer {
public:
    // Answers every connection with `head` then, after `pause`, with `body`.
    CannedServer(std::string head, std::string body, std::chrono::milliseconds pause = {})
        : m_head(std::move(head)), m_body(std::move(body)), m_pause(pause) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int size = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 4);
        m_thread = std::thread([this] { serve(); });
    }
    ~CannedServer() {
        m_stopping = true;
        closesocket(m_listener);
        m_thread.join();
        WSACleanup();
    }
    std::string url(const std::string& path = "/release") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::string request() const {
        std::lock_guard lock(m_mutex);
        return m_request;
    }

private:
    void serve() {
        while (!m_stopping) {
            SOCKET client = accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            std::string received;
            char buffer[4096];
            while (received.find("\r\n\r\n") == std::string::npos) {
                const int got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                received.append(buffer, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard lock(m_mutex);
                m_request = received;
            }
            send(client, m_head.data(), static_cast<int>(m_head.size()), 0);
            std::this_thread::sleep_for(m_pause);
            send(client, m_body.data(), static_cast<int>(m_body.size()), 0);
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    std::string m_head, m_body;
    std::chrono::milliseconds m_pause;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_request;
};

struct Recorder final : ResponseReceiver {
    std::optional<ResponseHead> head;
    std::string body;
    int pieces = 0;
    Flow on_head(const ResponseHead& received) override {
        head = received;
        return Flow::Continue;
    }
    Flow on_body(std::span<const std::byte> piece) override {
        ++pieces;
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return Flow::Continue;
    }
};

HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.user_agent = "brambledock-updater/0.1.1";
    request.headers = {{"Accept", "application/octet-stream"}, {"X-Extra", "1"}};
    return request;
}

TEST(WinHttpClient, DeliversHeadThenBodyAndSendsTheRequestHeaders) {
    const std::string body(200000, 'b');
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n", body);
    Recorder recorder;
    auto done = http_get(get(server.url()), recorder);
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(recorder.head);
    EXPECT_EQ(recorder.head->status, 200);
    EXPECT_EQ(recorder.head->reason, "OK");
    EXPECT_EQ(recorder.head->content_length, 200000U);
    EXPECT_EQ(recorder.body, body);
    EXPECT_GE(recorder.pieces, 1);
    const auto request = server.request();
    EXPECT_TRUE(request.starts_with("GET /release HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("User-Agent: brambledock-updater/0.1.1\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("Accept: application/octet-stream\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("X-Extra: 1\r\n"), std::string::npos) << request;
}

// A resuming download sends Range and If-Range and reads the 206's headers.
TEST(WinHttpClient, PartialAnswerWithItsHeaders) {
    CannedServer server("HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\nContent-Range: bytes 2-4/8\r\n"
                        "ETag:  \"v2\" \r\nConnection: close\r\n\r\n",
                        "cde");
    auto request = get(server.url());
    request.headers.push_back({"Range", "bytes=2-4"});
    request.headers.push_back({"If-Range", "\"v2\""});
    Recorder recorder;
    auto done = http_get(request, recorder);
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(recorder.head);
    EXPECT_EQ(recorder.head->status, 206);
    EXPECT_EQ(recorder.body, "cde");
    const HttpHeaders expected = {{"Content-Length", "3"},
                                  {"Content-Range", "bytes 2-4/8"},
                                  {"ETag", "\"v2\""},
                                  {"Connection", "close"}};
    EXPECT_EQ(recorder.head->headers, expected);
    const auto sent = server.request();
    EXPECT_NE(sent.find("Range: bytes=2-4\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("If-Range: \"v2\"\r\n"), std::string::npos) << sent;
}

TEST(WinHttpClient, StatusWithoutLengthKeepsItsStandardReason) {
    CannedServer server("HTTP/1.1 404 Whatever\r\nConnection: close\r\n\r\n", "missing");
    Recorder recorder;
    auto done = http_get(get(server.url()), recorder);
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(recorder.head);
    EXPECT_EQ(recorder.head->status, 404);
    EXPECT_EQ(recorder.head->reason, "Not Found");
    EXPECT_FALSE(recorder.head->content_length);
    EXPECT_EQ(recorder.body, "missing");
}

TEST(WinHttpClient, AServerThatStopsSendingFailsWithTheStallText) {
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "late body!",
                        std::chrono::seconds(5));
    auto request = get(server.url());
    request.stall_limit = std::chrono::milliseconds(1000);
    Recorder recorder;
    auto done = http_get(request, recorder);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "error sending request for url (" + request.url +
                                "): the transfer stalled: the server sent nothing for 1 s");
}

// Wine's WinHTTP lets a blocked receive run on when its handle is closed; Windows ends it.
bool under_wine() {
    const auto ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Closing the request handle from another thread ends the wait for a server that stalls.
TEST(WinHttpClient, AStopFromAnotherThreadEndsAStalledTransferAtOnce) {
    if (under_wine()) {
        GTEST_SKIP() << "Wine's WinHTTP does not end a blocked receive when its handle is closed";
    }
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "late body!",
                        std::chrono::seconds(5));
    std::stop_source stop;
    auto request = get(server.url());
    request.stall_limit = std::chrono::seconds(20);
    request.stop = stop.get_token();
    std::chrono::steady_clock::time_point asked;
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        asked = std::chrono::steady_clock::now();
        stop.request_stop();
    });
    Recorder recorder;
    auto done = http_get(request, recorder);
    const auto ended = std::chrono::steady_clock::now();
    player.join();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(),
              "error sending request for url (" + request.url + "): " + std::string(stopped_text));
    EXPECT_LT(ended - asked, std::chrono::seconds(3)) << "the stop waited for the server";
}

TEST(WinHttpClient, NoServerIsATransportFailureNamingTheAddress) {
    std::string url;
    {
        CannedServer gone("", "");
        url = gone.url();
    }
    Recorder recorder;
    auto done = http_get(get(url), recorder);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with("error sending request for url (" + url + "): ")) << done.error();
    EXPECT_FALSE(recorder.head);
}

} // namespace
} // namespace brambledock::platform::http
