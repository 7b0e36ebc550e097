// What an attacker on the network can and cannot do: the HTTP layer's limits, sign-in
// counting under concurrency, per-address limits, the bounded password hashing, and the
// smaller rules (GET sign-out, password change, record ranges), over real sockets.
#include "server/accounts/accounts_store.h"
#include "server/accounts/hashing_gate.h"
#include "server/cli/cli.h"
#include "server/tests/test_store.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace brambledock::store::testing {
namespace {

using namespace std::chrono_literals;

// A raw TCP connection to the store, for requests no HTTP client library would send.
class RawConnection {
public:
    // The address is fixed to loopback, so the server sees every RawConnection as coming from the
    // same client address, which is what the per-address cap test relies on. A failed connect does
    // not throw; it leaves connected() false.
    explicit RawConnection(int port) : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // The descriptor is closed here and nowhere else, so destroying the object is how a test hangs
    // up. That is also why copying is deleted: two copies would close the same descriptor twice.
    ~RawConnection() { ::close(m_socket); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    [[nodiscard]] bool connected() const { return m_connected; }

    // True only if the kernel took all the bytes in one call; a partial send counts as failure.
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return, where
    // SIGPIPE would end the whole test program.
    bool send(const std::string& bytes) {
        return ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Everything the server sends until it closes the connection or `limit` passes.
    std::string read_until_closed(std::chrono::milliseconds limit = 5s) {
        std::string received;
        // The deadline is set once, so a server that keeps sending small pieces cannot extend the
        // wait.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready{m_socket, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // poll takes whole milliseconds and treats a negative timeout as endless. With 0.4 ms
            // left the cast gives 0, and just past the deadline it could go below 0, so the wait
            // is raised to at least 1 ms. A timeout or a poll error ends the loop without marking
            // the connection closed.
            if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) {
                break;
            }
            char buffer[4096];
            const auto got = ::recv(m_socket, buffer, sizeof buffer, 0);
            // 0 is an orderly close by the server and -1 an error such as a reset; both count as
            // closed.
            if (got <= 0) {
                m_closed = true;
                break;
            }
            received.append(buffer, static_cast<std::size_t>(got));
        }
        // Running out of time is not an error: whatever has arrived by then is returned, possibly
        // nothing. Callers that need to tell a close from a timeout ask closed().
        return received;
    }

    // Set by read_until_closed alone, so a close the server has already made stays unnoticed until
    // the next read.
    [[nodiscard]] bool closed() const { return m_closed; }

private:
    int m_socket;
    bool m_connected = false;
    bool m_closed = false;
};

int port_of(const TestStore& store) {
    return std::stoi(store.address().substr(store.address().rfind(':') + 1));
}

int status_of(const std::string& answer) {
    // "HTTP/1.1 " is 9 characters long, so the three digits of the code start at index 9:
    // "HTTP/1.1 431 ..." gives 431. An empty or foreign answer gives 0, which equals no expected
    // status, so the comparison fails without stoi throwing.
    return answer.size() > 12 && answer.starts_with("HTTP/1.1 ") ? std::stoi(answer.substr(9, 3)) : 0;
}

std::string sign_in_body(const std::string& email, const std::string& password) {
    return Json{{"email", email}, {"password", password}}.dump();
}

httplib::Result sign_in(httplib::Client& client, const std::string& email, const std::string& password) {
    // The result is empty when no answer came at all, so callers that may meet a broken connection
    // test it before reading the status.
    return client.Post("/api/auth.php?action=login", sign_in_body(email, password), "text/plain");
}

TEST(HardeningApi, RefusesOversizedHeadsConflictingLengthsAndChunkedBodies) {
    TestStore store;
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // The filler alone is 17 * 1024 = 17408 bytes, past the limit of 16384 whatever the other
    // headers add. The 411 cases carry no Content-Length; where one stands beside a second value
    // or a transfer coding, the answer is 400 because the end of the body is ambiguous.
    const Case cases[] = {
        {"a head over 16 KiB",
         "GET /api/games.php HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(17 * 1024, 'a') + "\r\n\r\n",
         431},
        {"two Content-Length values",
         "POST /api/auth.php?action=login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: "
         "40\r\n\r\n{}",
         400},
        {"Content-Length beside chunked",
         "POST /api/auth.php?action=login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nTransfer-Encoding: "
         "chunked\r\n\r\n{}",
         400},
        {"a chunked body",
         "POST /api/auth.php?action=login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
         "chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         411},
        {"a POST without a length", "POST /api/auth.php?action=login HTTP/1.1\r\nHost: x\r\n\r\n", 411},
        {"a request line that is not HTTP", "HELLO\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        // Each case needs its own connection, since the server is expected to close it after the
        // refusal.
        RawConnection connection(port_of(store));
        ASSERT_TRUE(connection.send(c.request)) << c.what;
        const auto answer = connection.read_until_closed();
        EXPECT_EQ(status_of(answer), c.status) << c.what << ": " << answer.substr(0, 200);
        // Even requests refused this early get the JSON error body and not a bare status line.
        EXPECT_NE(answer.find(R"({"error":")"), std::string::npos) << c.what;
        // The close matters as much as the status: on a connection left open, the remaining bytes
        // of a refused request could be taken for the start of the next one.
        EXPECT_TRUE(connection.closed()) << c.what;
    }
    // Identical repeated lengths are one length (RFC 9110), and a head just under the limit passes.
    RawConnection same(port_of(store));
    // "Connection: close" asks the server to hang up after the answer, so the read ends at once
    // and does not last its full 5 s.
    same.send("GET /api/games.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
    EXPECT_EQ(status_of(same.read_until_closed()), 200);
    RawConnection large(port_of(store));
    // 15 * 1024 = 15360 bytes of filler leave 1024 bytes below the limit for the request line and
    // the other headers.
    large.send("GET /api/games.php HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(15 * 1024, 'a') +
               "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_of(large.read_until_closed()), 200);
}

TEST(HardeningApi, ClosesConnectionsThatTakeTooLong) {
    auto settings = TestStore::quiet_settings();
    // The trickled cases send a byte about every 100 ms, well inside this idle timeout. A limit on
    // the gaps alone would therefore never end them; the limits on the whole head and the whole
    // body have to.
    settings.http.idle_timeout = 300ms;
    settings.http.head_timeout = 600ms;
    settings.http.body_timeout = 600ms;
    TestStore store(settings);

    struct Case {
        const char* what;
        std::string first_bytes; // then one more byte every 100 ms, for as long as it is open
    };
    // The body case announces 100000 bytes, which at ten bytes a second would take almost three
    // hours, so it cannot finish before a timeout acts.
    const Case cases[] = {
        {"an idle connection", ""},
        {"a head sent a byte at a time", "G"},
        {"a body sent a byte at a time",
         "POST /api/auth.php?action=login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{"},
    };
    for (const auto& c : cases) {
        RawConnection connection(port_of(store));
        const auto started = std::chrono::steady_clock::now();
        if (!c.first_bytes.empty()) {
            connection.send(c.first_bytes);
        }
        // The 3 s ceiling makes a server that never closes fail the test and not hang it.
        while (std::chrono::steady_clock::now() - started < 3s) {
            // A failed send already shows that the server has gone. The idle case skips it and
            // stays silent throughout.
            if (!c.first_bytes.empty() && !connection.send("E")) {
                break;
            }
            // This read does two jobs: it spaces the bytes 100 ms apart and notices the server's
            // close.
            connection.read_until_closed(100ms);
            if (connection.closed()) {
                break;
            }
        }
        const auto open_for = std::chrono::steady_clock::now() - started;
        // Only a read sets closed(), so when a failed send ended the loop it may still be false;
        // leaving before the ceiling then stands for the close.
        EXPECT_TRUE(connection.closed() || open_for < 3s) << c.what;
        // The longest timeout set above is 600 ms; the rest of the 2 s is slack for a loaded
        // machine.
        EXPECT_LT(open_for, 2s) << c.what;
    }
    // Keep-alive connections that are used are not cut.
    auto client = store.client();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.Get("/api/games.php")->status, 200);
        std::this_thread::sleep_for(100ms);
    }
}

TEST(HardeningApi, AKeptConnectionLivesWhileUsedAndClosesAnIdleTimeoutAfterItsLastAnswer) {
    auto settings = TestStore::quiet_settings();
    settings.http.idle_timeout = 300ms;
    TestStore store(settings);
    RawConnection connection(port_of(store));
    // Six requests 200 ms apart: 1.2 s of use, four idle timeouts, each gap shorter than one.
    auto last_request = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        // Taken before the request is sent, so the idle time measured below also includes the time
        // of the last answer.
        last_request = std::chrono::steady_clock::now();
        ASSERT_TRUE(connection.send("GET /api/games.php HTTP/1.1\r\nHost: x\r\n\r\n")) << i;
        // The server keeps the connection open, so this read does not return with the answer but
        // lasts its full 200 ms. That is the gap between two requests; no sleep is needed.
        EXPECT_EQ(status_of(connection.read_until_closed(200ms)), 200) << i;
        ASSERT_FALSE(connection.closed()) << "cut while in use, at request " << i;
    }
    // 200 ms have already passed in the loop's last read, so the close is due about 100 ms into
    // this one.
    connection.read_until_closed(3s);
    const auto idle_for = std::chrono::steady_clock::now() - last_request;
    EXPECT_TRUE(connection.closed());
    // The server counts its 300 ms from the last answer, slightly later than last_request; 250 ms
    // leaves room for timer differences and still catches a connection cut early.
    EXPECT_GT(idle_for, 250ms);
    EXPECT_LT(idle_for, 1500ms);
}

TEST(HardeningApi, CapsConnectionsPerAddressAndInAll) {
    for (const bool per_address : {true, false}) {
        auto settings = TestStore::quiet_settings();
        (per_address ? settings.http.max_connections_per_address : settings.http.max_connections) = 3;
        TestStore store(settings);
        // RawConnection can be neither copied nor moved, so the vector holds pointers; popping one
        // destroys the connection and closes its socket.
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<RawConnection>(port_of(store)));
        }
        // connect returns as soon as the kernel has finished the handshake, possibly before the
        // server has accepted and counted the connection. The pause lets all three be counted
        // first.
        std::this_thread::sleep_for(100ms);
        RawConnection refused(port_of(store));
        refused.send("GET /api/games.php HTTP/1.1\r\nHost: x\r\n\r\n");
        // A connection over the cap is closed without any HTTP answer. An empty string would also
        // result from 5 s of silence, so the check of closed() after it is what proves the
        // refusal.
        EXPECT_EQ(refused.read_until_closed(), "") << per_address;
        EXPECT_TRUE(refused.closed()) << per_address;

        held.pop_back(); // a place is free again
        // The server has to notice the hang-up before it can give the place to another connection.
        std::this_thread::sleep_for(100ms);
        RawConnection admitted(port_of(store));
        admitted.send("GET /api/games.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(status_of(admitted.read_until_closed()), 200) << per_address;
    }
}

TEST(HardeningApi, StopsPromptlyWithIdleConnectionsOpen) {
    TestStore store;
    RawConnection idle(port_of(store));
    RawConnection half(port_of(store));
    // Without the blank line that ends a head, the server is left waiting in the middle of a
    // request, a different state from the connection that has sent nothing.
    half.send("GET /api/games.php HTTP/1.1\r\n");
    std::this_thread::sleep_for(100ms);
    // The measured time spans the whole restart, so a stop that waited for either open connection
    // would show up here.
    const auto started = std::chrono::steady_clock::now();
    store.restart();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(store.client().Get("/api/games.php")->status, 200);
}

// 12 wrong passwords at the same moment spend at most max_failures checks, and the right
// password sent after them is refused while the address is blocked.
TEST(HardeningApi, ConcurrentWrongPasswordsCannotOutrunTheLock) {
    auto settings = TestStore::quiet_settings();
    // The third failure blocks the address, and the block is over once the clock has moved on by
    // 120, as the end of the test shows.
    settings.throttle = SignInThrottle{3, 600, 120};
    // The two numbers add up to 15 places, enough for all 12 guesses, so the hashing gate has no
    // need to turn any away and the 429 answers speak for the throttle.
    settings.hashing = HashingLimits{4, 11};
    // Set far above what the test sends, so that the per-address limits do not answer 429 in the
    // throttle's place.
    settings.per_address = AddressLimits{1000, 1000, 60};
    TestStore store(settings);
    // The returned cookie is not needed; the call is made for the account it leaves behind, whose
    // password is test_password.
    store.signed_in("ada@example.test", false);
    constexpr int guess_count = 12;
    // Sized before the threads start and not resized afterwards. Each thread writes only its own
    // element, so no lock is needed.
    std::vector<int> statuses(guess_count, 0);
    std::vector<std::thread> guessers;
    for (int i = 0; i < guess_count; ++i) {
        // i is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those variables go away.
        guessers.emplace_back([&, i] {
            // A client for each thread gives each guess its own connection, so the guesses can
            // overlap.
            auto client = store.client();
            const auto result = sign_in(client, "ada@example.test", "wrong guess " + std::to_string(i));
            // -1 stands for no answer at all. It is neither 401 nor 429, so the sum below then
            // falls short of 12.
            statuses[static_cast<std::size_t>(i)] = result ? result->status : -1;
        });
    }
    for (auto& guesser : guessers) {
        // The statuses may be read only after the joins, which make the threads' writes visible
        // here.
        guesser.join();
    }
    const auto wrong = std::count(statuses.begin(), statuses.end(), 401);
    const auto blocked = std::count(statuses.begin(), statuses.end(), 429);
    EXPECT_EQ(wrong + blocked, guess_count);
    // With a limit of 3 the fullest split is two answers of 401 and ten of 429. A throttle that
    // checked first and counted later would let more guesses through at the same moment.
    EXPECT_LE(wrong, 2); // the third failure answers 429 itself
    auto client = store.client();
    const auto right = sign_in(client, "ada@example.test", test_password);
    EXPECT_EQ(right->status, 429);
    EXPECT_EQ(json_of(right)["error"], "Trop de tentatives de connexion — réessayez plus tard");
    // Moves the store's clock, not the machine's, so the block runs out without a real wait.
    store.advance_clock(120);
    EXPECT_EQ(sign_in(client, "ada@example.test", test_password)->status, 200);
}

TEST(HardeningApi, LimitsSignInsAndRegistrationsPerAddress) {
    auto settings = TestStore::quiet_settings();
    // The steps below show the order of the values: three sign-ins, two registrations, and a
    // window of 60 seconds.
    settings.per_address = AddressLimits{3, 2, 60};
    TestStore store(settings);
    auto client = store.client();
    // n makes each e-mail address different, so that a refusal cannot come from an address already
    // registered.
    const auto registration = [&](int n) {
        return client.Post("/api/auth.php?action=register",
                           Json{{"email", "user" + std::to_string(n) + "@example.test"},
                                {"username", "User"},
                                {"password", "12345678"}}
                               .dump(),
                           "text/plain");
    };
    struct Step {
        std::function<httplib::Result()> call;
        int status;
    };
    // The counts build up from step to step, so the order is part of the test. Registrations and
    // sign-ins are counted apart: the refused third registration takes nothing from the sign-ins.
    // The wrong password counts as a sign-in, and changing account does not start a new count:
    // 200, 401 and 200 use up the three.
    const Step steps[] = {
        {[&] { return registration(1); }, 201},
        {[&] { return registration(2); }, 201},
        {[&] { return registration(3); }, 429},
        {[&] { return sign_in(client, "user1@example.test", "12345678"); }, 200},
        {[&] { return sign_in(client, "user1@example.test", "wrong-one"); }, 401},
        {[&] { return sign_in(client, "user2@example.test", "12345678"); }, 200},
        {[&] { return sign_in(client, "user2@example.test", "12345678"); }, 429},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto result = steps[i].call();
        // The lines after this one dereference the result, so a missing answer has to end the test
        // here.
        ASSERT_TRUE(result) << i;
        EXPECT_EQ(result->status, steps[i].status) << i << " " << result->body;
        if (result->status == 429) {
            const auto refusal = json_of(result);
            EXPECT_EQ(refusal["error"], "Trop de tentatives depuis cette adresse — réessayez plus tard");
            EXPECT_EQ(refusal["retry_in"], 60);
        }
    }
    store.advance_clock(60);
    EXPECT_EQ(sign_in(client, "user2@example.test", "12345678")->status, 200);
    // This is the very registration refused above, accepted now that the window has passed.
    EXPECT_EQ(registration(3)->status, 201);
}

TEST(HardeningApi, PasswordHashingIsBounded) {
    struct Case {
        int concurrency;
        int queue;
        int held;
        bool admitted;
    };
    // With two places and one held, the tested entry gets the second place. With one place, one
    // queue slot and one held, it does join the queue, but the holder never leaves, so the 50 ms
    // pass and it is refused.
    const Case cases[] = {
        {2, 0, 1, true},
        {2, 0, 2, false}, // no queue: refused at once
        {1, 1, 1, false}, // queued, but no turn comes within the longest wait
    };
    for (const auto& c : cases) {
        HashingGate gate(c.concurrency, c.queue, 50ms);
        // A Turn occupies its place for as long as it exists. Declared after the gate, the turns
        // are destroyed before it.
        std::vector<HashingGate::Turn> turns;
        for (int i = 0; i < c.held; ++i) {
            turns.push_back(gate.enter());
        }
        if (c.admitted) {
            // The returned turn is dropped at the end of the statement, which gives the place
            // straight back.
            EXPECT_NO_THROW(gate.enter());
            continue;
        }
        try {
            gate.enter();
            // Reached only if enter did not throw; it records a failure and lets the remaining
            // checks run.
            ADD_FAILURE() << "admitted beyond the bound";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.status(), 429);
            EXPECT_EQ(error.body()["retry_in"], 1);
        }
        // One place has to be freed before the next check: with two of two held, this leaves one
        // held and one open.
        turns.pop_back();
        EXPECT_NO_THROW(gate.enter()); // a turn given back is taken again
    }
}

// Many sign-ins at once, more than the gate lets through or queues: some are refused with
// 429 at once, none fails otherwise, and the server still answers the catalogue. On a loaded
// machine a queued one may outlast the request's time limit: that is the 503 with Retry-After
// of a request out of time, a refusal too.
TEST(HardeningApi, SignInStormsAreRefusedNotQueuedWithoutEnd) {
    auto settings = TestStore::quiet_settings();
    // These make three places at most for twelve attempts, so the gate overflows when the attempts
    // arrive together.
    settings.hashing = HashingLimits{1, 2};
    settings.per_address = AddressLimits{1000, 1000, 60};
    TestStore store(settings);
    constexpr int attempt_count = 12;
    std::vector<int> statuses(attempt_count, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < attempt_count; ++i) {
        clients.emplace_back([&, i] {
            auto client = store.client();
            // None of these accounts exists, yet the test needs each attempt to pass the hashing
            // gate, so it relies on an unknown address costing a hash like a known one. Using a
            // different address each time keeps the per-account throttle out of the count.
            const auto result = sign_in(client, "nobody" + std::to_string(i) + "@example.test", "12345678");
            auto status = result ? result->status : -1;
            if (status == 503 && result->get_header_value("Retry-After").empty()) {
                status = -503; // a 503 that is not the time limit's counts as a failure
            }
            statuses[static_cast<std::size_t>(i)] = status;
        });
    }
    // Asked before the joins, while the sign-ins may still be running; afterwards it would say
    // nothing about the server under load.
    EXPECT_EQ(store.client().Get("/api/games.php")->status, 200);
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401) +
                  std::count(statuses.begin(), statuses.end(), 429) +
                  std::count(statuses.begin(), statuses.end(), 503),
              attempt_count);
    // How many are refused depends on timing, so only one is required. With none, the gate would
    // never have been full and the test would have shown nothing.
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), 429), 1);
}

TEST(HardeningApi, GetSignOutNeedsTheAllowedOrigin) {
    TestStore store;
    const auto cookie = store.signed_in("ada@example.test", false);
    auto client = store.client();
    struct Case {
        const char* origin; // "": no Origin header at all
        int status;
        bool still_signed_in;
    };
    // The accepted sign-out has to come last, because it ends the one session that all three cases
    // share.
    const Case cases[] = {
        {"", 403, true},                     // an <img> or a link on another page
        {"https://evil.example", 403, true}, // another site's fetch
        {interface_origin_text, 200, false}, // the interface
    };
    for (const auto& c : cases) {
        const auto result = client.Get("/api/auth.php?action=logout", with_cookie(cookie, c.origin));
        EXPECT_EQ(result->status, c.status) << c.origin;
        if (c.status == 403) {
            EXPECT_EQ(json_of(result)["error"], "Origine non autorisée");
            // A refused sign-out must not clear the browser's cookie either, or another site could
            // still sign the user out.
            EXPECT_TRUE(result->get_header_value("Set-Cookie").empty());
        }
        // Sends the same cookie again, so it checks the session on the server; a sign-out that
        // only told the browser to forget the cookie would still answer 200 here.
        EXPECT_EQ(client.Get("/api/auth.php?action=me", with_cookie(cookie))->status,
                  c.still_signed_in ? 200 : 401)
            << c.origin;
    }
}

TEST(HardeningApi, ChangingAPasswordEndsTheSessions) {
    TestStore store;
    const auto first = store.signed_in("ada@example.test", false);
    auto client = store.client();
    // A second session of the same account, so that the test can tell ending all of them from
    // ending just one.
    const auto second = cookie_from(sign_in(client, "ada@example.test", test_password));
    // The command reads the new password from its input. The line break is not part of it, as the
    // last sign-in of this test shows.
    std::istringstream in("a new password\n");
    std::ostringstream out;
    std::ostringstream err;
    // The command runs in this process but works on the database file, not through the server. The
    // running server must therefore find the sessions gone in the database and cannot rely on what
    // it remembers.
    ASSERT_EQ(run_command_line(
                  {"user", "password", "--db", store.database_path().string(), "--email", "ada@example.test"},
                  in, out, err),
              0)
        << err.str();
    for (const auto& cookie : {first, second}) {
        EXPECT_EQ(client.Get("/api/auth.php?action=me", with_cookie(cookie))->status, 401);
    }
    EXPECT_EQ(sign_in(client, "ada@example.test", test_password)->status, 401);
    EXPECT_EQ(sign_in(client, "ada@example.test", "a new password")->status, 200);
}

TEST(HardeningApi, GameRecordsKeepTheirNumbersInRange) {
    TestStore store;
    store.seed();
    const auto headers = with_cookie(store.signed_in_admin());
    auto client = store.client();
    const auto before = client.Get("/api/games.php")->body;
    // A complete, valid record with one member replaced, so a refusal can only be about that
    // member.
    const auto record = [](const char* member, double value) {
        auto game =
            Json::parse(R"({"id":0,"title":"T","genre":"G","tags":[],"price":5,"discount":0,"rating":70,)"
                        R"("size":1,"color":"c","emoji":"e","description":"d"})");
        game[member] = value;
        return game.dump();
    };
    struct Case {
        const char* member;
        double value;
        const char* error; // nullptr: accepted
    };
    const Case cases[] = {
        {"price", -50, "Champ « price » : nombre positif ou nul attendu"},
        {"price", -0.01, "Champ « price » : nombre positif ou nul attendu"},
        {"size", -1, "Champ « size » : nombre positif ou nul attendu"},
        {"discount", 3, "Champ « discount » : nombre entre 0 et 1 attendu"},
        {"discount", -0.1, "Champ « discount » : nombre entre 0 et 1 attendu"},
        {"rating", 101, "Champ « rating » : nombre entre 0 et 100 attendu"},
        {"rating", -1, "Champ « rating » : nombre entre 0 et 100 attendu"},
    };
    for (const auto& c : cases) {
        // Both requests are sent while the list is built, before the body runs for the first one.
        // Creating and changing a record must apply the same ranges and give the same message.
        for (const auto& result :
             {client.Post("/api/games.php", headers, record(c.member, c.value), "application/json"),
              client.Put("/api/games.php/1", headers, record(c.member, c.value), "application/json")}) {
            EXPECT_EQ(result->status, 400) << c.member << " " << c.value;
            EXPECT_EQ(json_of(result)["error"], c.error) << c.member << " " << c.value;
        }
    }
    // Compared as a whole, so a refused PUT that had changed even one field of game 1 would show.
    // It has to come before the accepted records below, which do change the catalogue.
    EXPECT_EQ(client.Get("/api/games.php")->body, before);
    // The ends of each range belong to it: a discount of 1 and a rating of 100 are accepted, while
    // 101 was refused above.
    const Case bounds[] = {{"price", 0, nullptr},
                           {"discount", 1, nullptr},
                           {"rating", 100, nullptr},
                           {"rating", 0, nullptr},
                           {"size", 0, nullptr}};
    for (const auto& c : bounds) {
        EXPECT_EQ(
            client.Post("/api/games.php", headers, record(c.member, c.value), "application/json")->status,
            201)
            << c.member;
    }
}

TEST(HardeningApi, CommitsAreSyncedToDisk) {
    if (on_postgresql()) {
        GTEST_SKIP() << "a SQLite setting; PostgreSQL syncs each commit by default";
    }
    TestStore store;
    // SQLite keeps this setting per connection and not in the file, so the value read is that of
    // the connection open_database returns.
    auto database = store.open_database();
    auto query = database.query("PRAGMA synchronous");
    ASSERT_TRUE(query.next());
    // At the next lower level, NORMAL, a database in WAL mode can lose its latest commits in a
    // power cut.
    EXPECT_EQ(query.integer(0), 2); // FULL
}

} // namespace
} // namespace brambledock::store::testing
