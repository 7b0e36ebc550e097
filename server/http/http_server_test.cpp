// The HTTP layer's loops: each connection is served by one loop's thread for its whole life,
// connections are spread over the loops, and a handler that blocks on a worker holds up no
// connection of any loop.
#include "server/http/http_server.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace brambledock::store {
namespace {

using namespace std::chrono_literals;

std::string this_thread_name() {
    std::ostringstream out;
    out << std::this_thread::get_id();
    return out.str();
}

// A server answering "/thread" with the id of the thread that answered (on the connection's
// own thread) and "/slow" on a worker, after `release` is set.
struct LoopServer {
    static constexpr int loops = 4;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    HttpServer server{"127.0.0.1",
                      0,
                      std::nullopt,
                      HttpLimits{},
                      loops,
                      [this](Request& request) {
                          Response response;
                          if (request.path == "/slow") {
                              released.wait();
                          }
                          response.set_content(this_thread_name(), "text/plain");
                          return response;
                      },
                      [](const Request&, int status) {
                          Response response;
                          response.status = status;
                          return response;
                      }};
    std::thread thread;

    LoopServer() {
        server.run_handlers_on_workers(2, 8,
                                       [](const Request& request) { return request.path == "/thread"; });
        thread = std::thread([this] { server.run(); });
        server.wait_until_running();
    }
    ~LoopServer() {
        server.stop();
        thread.join();
    }
    httplib::Client client() {
        httplib::Client made("127.0.0.1", server.port());
        made.set_keep_alive(true);
        made.set_read_timeout(5s);
        return made;
    }
};

TEST(HttpServer, EachConnectionKeepsItsLoopAndConnectionsSpreadOverAllOfThem) {
    LoopServer served;
    std::vector<httplib::Client> clients;
    for (int i = 0; i < LoopServer::loops; ++i) {
        clients.push_back(served.client());
    }
    std::map<int, std::set<std::string>> threads_of; // connection -> threads that answered it
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < LoopServer::loops; ++i) {
            const auto answer = clients[static_cast<std::size_t>(i)].Get("/thread");
            ASSERT_TRUE(answer) << httplib::to_string(answer.error());
            threads_of[i].insert(answer->body);
        }
    }
    std::set<std::string> all;
    for (const auto& [connection, threads] : threads_of) {
        EXPECT_EQ(threads.size(), 1U) << "connection " << connection << " moved between loops";
        all.insert(threads.begin(), threads.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(LoopServer::loops))
        << "accepted connections go round the loops";
}

TEST(HttpServer, AHandlerBlockedOnAWorkerHoldsUpNoOtherConnectionOfItsLoop) {
    LoopServer served;
    // As many blocked requests as there are loops, so every loop has one connection waiting.
    std::vector<std::future<httplib::Result>> blocked;
    std::vector<httplib::Client> blocked_clients;
    for (int i = 0; i < LoopServer::loops; ++i) {
        blocked_clients.push_back(served.client());
    }
    for (auto& client : blocked_clients) {
        blocked.push_back(std::async(std::launch::async, [&client] { return client.Get("/slow"); }));
    }
    std::this_thread::sleep_for(100ms);
    // Every loop answers while every blocked request still waits for its release: a loop
    // held up by one would leave its "/thread" unanswered until then, past the read limit.
    for (int i = 0; i < 2 * LoopServer::loops; ++i) {
        auto client = served.client();
        const auto answer = client.Get("/thread");
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200);
    }
    for (auto& answer : blocked) {
        EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout) << "a blocked request ended early";
    }
    served.release.set_value();
    for (auto& answer : blocked) {
        const auto result = answer.get();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
    }
}

} // namespace
} // namespace brambledock::store
