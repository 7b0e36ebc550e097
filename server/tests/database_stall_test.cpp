// Two store instances on one PostgreSQL server that stalls for 10 s under 40 clients, frozen
// (every one of its processes stopped, as a hung host or a paused VM leaves it) or cut off
// (its packets dropped, as a partition does): every request is answered within 5 s (2xx, or
// 503 with Retry-After and the JSON error), liveness stays quick and readiness says 503
// quickly, both instances recover on their own once the server is back, and every purchase
// that was acknowledged is there. On a cluster of its own.
#include "server/tests/test_store.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace brambledock::store::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The two counts fix how work is shared: 40 clients over 10 users gives each user 4 clients, which
// is also the step between one client's games. Client count must stay a multiple of user count, or
// two clients of one user could buy the same game.
constexpr int client_count = 40;
constexpr int user_count = 10;
constexpr int game_count = 14; // the seed catalogue
// Twice the 5 s allowed for an answer, so a request that simply waited for the server to come back
// would fail the test.
constexpr auto freeze_time = 10s;
// A client has three or four games, so its purchases start near 0, 4, 8 and 12 s or later. The
// stall runs from about 2 s to 12 s.
constexpr auto purchase_interval = 4s;

// A PostgreSQL cluster of this test only (server/tests/postgresql.sh), which it may stop.
class PrivateCluster {
public:
    // tcp_port 0: on a Unix socket only.
    explicit PrivateCluster(int tcp_port = 0)
        : m_folder(std::filesystem::path("/tmp") /
                   ("brambledock-store-pg-stall-" + std::to_string(::getpid()))),
          m_tcp_port(tcp_port) {
        // A failed start is only recorded here, so the test has to check started() before it uses
        // the uri.
        m_started = shell("start") == 0;
    }
    ~PrivateCluster() {
        // A stopped process cannot act on a shutdown request, so everything is resumed first, in
        // case the test ended while the cluster was still frozen. Resuming a running process
        // changes nothing.
        signal_all(SIGCONT);
        (void)shell("stop");
    }
    // A copy would stop the same cluster a second time from its own destructor.
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    [[nodiscard]] bool started() const { return m_started; }
    // The partition test needs the TCP form, because its rules match a TCP port and traffic on a
    // Unix socket never meets them. In the socket form the port only selects the socket file
    // inside the folder.
    [[nodiscard]] std::string uri() const {
        if (m_tcp_port > 0) {
            return "postgresql://postgres@127.0.0.1:" + std::to_string(m_tcp_port) + "/postgres";
        }
        return "postgresql:///postgres?host=" + m_folder.string() + "&port=5432&user=postgres";
    }

    // The postmaster first, so that it starts no new process meanwhile, then its children.
    // Returns how many processes were signalled.
    int signal_all(int signal) const {
        // Zero or less must never reach kill(): 0 would signal the test's own process group, and a
        // negative number a whole group or every process it may signal.
        const auto server = postmaster();
        if (server <= 0) {
            return 0;
        }
        int count = ::kill(server, signal) == 0 ? 1 : 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            // Only the all-digit names in /proc are processes; the rest are files and folders
            // about the system.
            if (!std::all_of(name.begin(), name.end(), ::isdigit)) {
                continue;
            }
            // A process can end between the listing and this read. The line then stays empty, no
            // ')' is found and the entry is skipped.
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
            const auto close = line.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            char state = 0;
            int parent = 0;
            // For "812 (postgres: a b) S 640 ..." this reads state S and parent 640, so process
            // 812 is signalled when the postmaster is 640. Only direct children match. Both fields
            // must be read, or the entry is passed over.
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == server) {
                // A child that has gone since its stat was read makes kill() fail and is not
                // counted.
                count += ::kill(std::stoi(name), signal) == 0 ? 1 : 0;
            }
        }
        return count;
    }

private:
    [[nodiscard]] pid_t postmaster() const {
        // The first line of this file is the postmaster's process id. It is read afresh at each
        // call, and a missing file leaves the 0 that signal_all() refuses.
        std::ifstream file(m_folder / "data" / "postmaster.pid");
        pid_t pid = 0;
        file >> pid;
        return pid;
    }
    int shell(const std::string& action) const {
        const std::string script = BRAMBLEDOCK_POSTGRESQL_SCRIPT;
        // The port goes in front of the command as a shell variable assignment, so the script sees
        // it in its environment for this one run. Without a port the variable is not set here.
        const auto port = m_tcp_port > 0 ? "TCP_PORT=" + std::to_string(m_tcp_port) + " " : std::string();
        // Only standard output is discarded, so the script's errors still show in the test log.
        // The result is 0 only when the script ran and succeeded.
        return std::system((port + script + " " + action + " " + m_folder.string() + " >/dev/null").c_str());
    }

    std::filesystem::path m_folder;
    int m_tcp_port;
    bool m_started = false;
};

// Every packet to or from a loopback TCP port dropped while it lives, with nftables.
class Partition {
public:
    explicit Partition(int port) : m_table("brambledock_partition_" + std::to_string(::getpid())) {
        // The steps build on one another, table then chain then rules, and the first failure ends
        // them. m_cut is true only if both directions are dropped. The single quotes keep the
        // shell from taking the semicolon and braces as its own.
        const auto port_text = std::to_string(port);
        m_cut = nft("add table inet " + m_table) &&
                nft("add chain inet " + m_table + " output '{ type filter hook output priority 0; }'") &&
                nft("add rule inet " + m_table + " output tcp dport " + port_text + " drop") &&
                nft("add rule inet " + m_table + " output tcp sport " + port_text + " drop");
    }
    // Deleting the table takes its chain and rules with it, so packets flow again; this also
    // clears a table that was only partly set up.
    ~Partition() { (void)nft("delete table inet " + m_table); }
    Partition(const Partition&) = delete;
    Partition& operator=(const Partition&) = delete;

    [[nodiscard]] bool cut() const { return m_cut; }
    // Root alone is not enough: listing the tables also shows that the nft command exists and can
    // reach the kernel.
    static bool available() { return ::geteuid() == 0 && nft("list tables"); }

private:
    static bool nft(const std::string& command) {
        return std::system(("nft " + command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string m_table;
    bool m_cut = false;
};

// A loopback TCP port free now.
int free_port() {
    // Binding to port 0 makes the kernel choose a free port, and getsockname() reads back which
    // one. A failure of either returns 0, which the caller must check.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(socket);
    return bound ? ntohs(address.sin_port) : 0;
}

// Used for client requests and health probes alike; probes leave `what` and `well_formed` at their
// defaults. `sent` is what later places an answer before, during or after the stall.
struct Answer {
    Clock::time_point sent;
    std::chrono::milliseconds took{};
    int status = 0; // 0: no answer at all
    bool well_formed = true;
    std::string what;
};

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// A 2xx, or a 503 the client can act on: Retry-After and the JSON error.
bool well_formed(const httplib::Result& result) {
    // The result must hold a response, since it is dereferenced at once; the caller tests that
    // first. The body of a 2xx is not looked at.
    if (result->status >= 200 && result->status < 300) {
        return true;
    }
    if (result->status != 503 || result->get_header_value("Retry-After").empty()) {
        return false;
    }
    // With exceptions turned off, a body that is not JSON gives a discarded value, which is no
    // object, so it counts as badly formed instead of ending the client thread.
    const auto body = Json::parse(result->body, nullptr, false);
    return body.is_object() && body.contains("error");
}

// The stall: `begin` starts it (false: it could not), `end` ends it.
struct Stall {
    const char* name;
    // Called once from the main thread while clients and prober are running. A false return is
    // reported only after those threads have been joined.
    std::function<bool()> begin;
    std::function<void()> end;
};

// Runs load and probes on their own threads while the main thread times the stall: 2 s of normal
// service, 10 s stalled, 5 s to recover. The threads only record what they saw; the judging comes
// after they are joined, when the records can be read without the lock. `cluster` must outlive the
// call, as both stores work in it.
void expect_served_through(const Stall& stall, const PrivateCluster& cluster) {
    // The stores below make their schema in this cluster instead of the shared one.
    ::setenv("BRAMBLEDOCK_TEST_POSTGRESQL", cluster.uri().c_str(), 1);
    TestStore first;
    first.seed();
    const TestStore second(first, TestStore::quiet_settings());
    const std::vector<const TestStore*> instances{&first, &second};
    std::vector<std::string> cookies;
    for (int user = 0; user < user_count; ++user) {
        // All users sign in through the first instance, yet odd-numbered ones send their requests
        // to the second, so a session has to be valid on both.
        cookies.push_back(first.signed_in("client" + std::to_string(user) + "@example.test", false));
    }

    // Read by every client and the prober without the mutex, hence atomic. A thread notices the
    // change only between requests, so the last one in flight is still finished and recorded.
    std::atomic<bool> running{true};
    std::mutex mutex; // guards what follows
    std::vector<Answer> answers;
    std::set<std::pair<int, int>> acknowledged; // (user, game) bought with a 2xx
    std::vector<std::pair<int, Answer>> probes; // (instance * 2 + 0: healthz, 1: readyz)

    std::vector<std::thread> clients;
    for (int index = 0; index < client_count; ++index) {
        clients.emplace_back([&, index] {
            // Even clients use the first instance and odd ones the second. As user_count is even
            // too, all four clients of a user, such as 3, 13, 23 and 33, share one instance.
            auto client = instances[static_cast<std::size_t>(index % 2)]->client();
            client.set_keep_alive(true);
            // Longer than the 5 s limit checked below, so an answer that comes too late is
            // recorded with its real time instead of being cut off as no answer.
            client.set_read_timeout(10, 0);
            const int user = index % user_count;
            const auto& cookie = cookies[static_cast<std::size_t>(user)];
            // This client's games (the clients of one user share none), each bought once, one
            // every few seconds: purchases fall before, during and after the stall.
            std::vector<int> games;
            // Client 0 gets games 1, 5, 9 and 13; client 10, the same user, gets 2, 6, 10 and 14;
            // client 20 gets 3, 7 and 11; client 30 gets 4, 8 and 12.
            for (int game = index / user_count + 1; game <= game_count; game += client_count / user_count) {
                games.push_back(game);
            }
            // Spreads the first purchases over 0 to 975 ms, so the 40 clients do not all write at
            // the same moment.
            auto next_purchase = Clock::now() + std::chrono::milliseconds(25 * index);
            std::size_t bought = 0;
            for (int round = 0; running; ++round) {
                Answer answer;
                answer.sent = Clock::now();
                const bool buying = bought < games.size() && answer.sent >= next_purchase;
                // The game is used up when the request is sent, not when it succeeds, so a
                // purchase that got a 503 is never tried again. Game 0 marks a round without a
                // purchase.
                const int game = buying ? games[bought++] : 0;
                if (buying) {
                    next_purchase = answer.sent + purchase_interval;
                }
                const auto result = [&] {
                    // A due purchase takes the place of the round's read; otherwise even rounds
                    // read the catalogue without a cookie and odd rounds read the user's library.
                    switch (buying ? 2 : round % 2) {
                    case 0:
                        answer.what = "GET /api/games.php";
                        return client.Get("/api/games.php");
                    case 1:
                        answer.what = "GET /api/library.php";
                        return client.Get("/api/library.php?action=list", with_cookie(cookie));
                    default:
                        answer.what = "POST buy";
                        return client.Post("/api/library.php?action=buy", with_cookie(cookie),
                                           "{\"game_ids\":[" + std::to_string(game) + "]}",
                                           "application/json");
                    }
                }();
                // Taken before the lock, so time spent waiting for other threads to record is not
                // counted against the server.
                answer.took = since(answer.sent);
                answer.status = result ? result->status : 0;
                answer.well_formed = result && well_formed(result);
                const std::lock_guard lock(mutex);
                // Only a 2xx is a promise. A purchase that ended in a 503 or without an answer may
                // or may not be stored, and nothing is checked about it.
                if (game > 0 && answer.status >= 200 && answer.status < 300) {
                    acknowledged.insert({user, game});
                }
                answers.push_back(std::move(answer));
            }
        });
    }
    std::thread prober([&] {
        std::vector<httplib::Client> health;
        for (const auto* instance : instances) {
            health.push_back(instance->client());
            health.back().set_read_timeout(10, 0);
        }
        // One thread asks both instances in turn, so a slow probe delays the next ones, and the 50
        // ms pause comes after each full round of four.
        while (running) {
            for (std::size_t i = 0; i < health.size(); ++i) {
                for (int kind = 0; kind < 2; ++kind) {
                    Answer answer;
                    answer.sent = Clock::now();
                    const auto result = health[i].Get(kind == 0 ? "/healthz" : "/readyz");
                    answer.took = since(answer.sent);
                    answer.status = result ? result->status : 0;
                    const std::lock_guard lock(mutex);
                    // The second instance's /readyz is stored as 1 * 2 + 1 = 3; the checks undo
                    // this with 3 / 2 = 1 and 3 % 2 = 1.
                    probes.emplace_back(static_cast<int>(i) * 2 + kind, answer);
                }
            }
            std::this_thread::sleep_for(50ms);
        }
    });

    std::this_thread::sleep_for(2s);
    // Both times are taken just before the action they mark. A probe that was answered before
    // `thawed` therefore ended before the server was released.
    const auto frozen = Clock::now();
    const bool stalled = stall.begin();
    std::this_thread::sleep_for(freeze_time);
    const auto thawed = Clock::now();
    stall.end();
    // Longer than the 4 s in which each instance must be ready again, so a late recovery is still
    // seen and measured.
    std::this_thread::sleep_for(5s);
    running = false;
    for (auto& client : clients) {
        client.join();
    }
    prober.join();
    // Checked only now because a failed ASSERT returns from the function, and destroying threads
    // that were not joined would end the whole process.
    ASSERT_TRUE(stalled) << stall.name;

    // Every request answered in time, and in a form the client can act on.
    std::chrono::milliseconds slowest{0};
    int during = 0;
    int unavailable = 0;
    for (const auto& answer : answers) {
        EXPECT_NE(answer.status, 0) << answer.what << " got no answer";
        EXPECT_TRUE(answer.well_formed) << answer.what << ": " << answer.status;
        EXPECT_LT(answer.took, 5s) << answer.what << " took " << answer.took.count() << " ms";
        slowest = std::max(slowest, answer.took);
        // Requests sent before the stall but caught in it are held to the same limits above,
        // though not counted here.
        if (answer.sent >= frozen && answer.sent < thawed) {
            ++during;
            unavailable += answer.status == 503 ? 1 : 0;
        }
    }
    EXPECT_GT(unavailable, 0); // the freeze was felt

    // Liveness quick throughout; readiness quick, and failing from a second into the freeze.
    std::chrono::milliseconds slowest_health{0};
    std::chrono::milliseconds slowest_ready{0};
    // The largest time point stands for "never ready again", so std::min can take the first
    // success and the check below can recognise an instance that had none.
    std::vector<Clock::time_point> ready_again(instances.size(), Clock::time_point::max());
    for (const auto& [probe, answer] : probes) {
        const auto instance = static_cast<std::size_t>(probe / 2);
        if (probe % 2 == 0) {
            EXPECT_EQ(answer.status, 200) << "/healthz";
            EXPECT_LT(answer.took, 500ms) << "/healthz";
            slowest_health = std::max(slowest_health, answer.took);
            continue;
        }
        EXPECT_LT(answer.took, 1s) << "/readyz";
        slowest_ready = std::max(slowest_ready, answer.took);
        // The first second is left out to give readiness time to notice, and so is a probe still
        // open at the thaw, which may rightly get a 200. With the stall from 0 to 10 s, one sent
        // at 0.9 s or answered at 10.1 s is not judged.
        if (answer.sent >= frozen + 1s && answer.sent + answer.took < thawed) {
            EXPECT_EQ(answer.status, 503)
                << "/readyz " << since(frozen).count() - since(answer.sent).count() << " ms into the freeze";
        }
        // The time of the answer counts, not of the question, and only the earliest 200 is kept
        // for each instance.
        if (answer.sent >= thawed && answer.status == 200) {
            ready_again[instance] = std::min(ready_again[instance], answer.sent + answer.took);
        }
    }
    for (const auto& at : ready_again) {
        // The sentinel must be ruled out before the subtraction below, which would otherwise work
        // on a meaningless time.
        ASSERT_NE(at, Clock::time_point::max()) << "an instance never became ready again";
        EXPECT_LT(at - thawed, 4s);
    }

    // Both instances serve again, and hold every purchase they acknowledged.
    for (const auto* instance : instances) {
        // Each user's library is read through both instances, so a purchase made through one must
        // also be visible through the other.
        auto client = instance->client();
        for (int user = 0; user < user_count; ++user) {
            const auto result = client.Get("/api/library.php?action=list",
                                           with_cookie(cookies[static_cast<std::size_t>(user)]));
            ASSERT_TRUE(result);
            ASSERT_EQ(result->status, 200);
            const auto owned = json_of(result)["owned"].get<std::set<int>>();
            for (const auto& [buyer, game] : acknowledged) {
                if (buyer == user) {
                    EXPECT_TRUE(owned.contains(game)) << "user " << user << " lost game " << game;
                }
            }
        }
    }
    std::printf("%s %lld s: %zu requests, %d sent during the freeze (%d answered 503); slowest %lld ms; "
                "/healthz slowest %lld ms; /readyz slowest %lld ms; ready again after %lld and %lld ms; "
                "%zu purchases acknowledged\n",
                stall.name, static_cast<long long>(freeze_time.count()), answers.size(), during, unavailable,
                static_cast<long long>(slowest.count()), static_cast<long long>(slowest_health.count()),
                static_cast<long long>(slowest_ready.count()),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(ready_again[0] - thawed).count()),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(ready_again[1] - thawed).count()),
                acknowledged.size());
}

TEST(DatabaseStall, AFrozenPostgresqlServerFailsRequestsQuicklyAndEveryInstanceRecovers) {
    if (!on_postgresql()) {
        GTEST_SKIP() << "freezes a PostgreSQL server";
    }
    const PrivateCluster cluster;
    ASSERT_TRUE(cluster.started());
    // More than one signalled process means the postmaster and at least one child were stopped.
    // SIGSTOP cannot be caught or ignored, and the kernel keeps the sockets open, so clients see
    // silence instead of a closed connection.
    expect_served_through({.name = "frozen",
                           .begin = [&] { return cluster.signal_all(SIGSTOP) > 1; },
                           .end = [&] { cluster.signal_all(SIGCONT); }},
                          cluster);
}

TEST(DatabaseStall, APartitionFromThePostgresqlServerFailsRequestsQuicklyAndEveryInstanceRecovers) {
    if (!on_postgresql()) {
        GTEST_SKIP() << "cuts the network to a PostgreSQL server";
    }
    if (!Partition::available()) {
        GTEST_SKIP() << "drops packets with nftables, which needs root and the nft command";
    }
    // The port is chosen before the cluster starts because the server has to listen on the very
    // port that the partition will cut.
    const int port = free_port();
    ASSERT_GT(port, 0);
    const PrivateCluster cluster(port);
    ASSERT_TRUE(cluster.started());
    // Declared after the cluster and so destroyed before it: if the test ends early, packets flow
    // again before the cluster is stopped.
    std::unique_ptr<Partition> partition;
    expect_served_through({.name = "partitioned",
                           .begin =
                               [&] {
                                   // Building the object makes the cut and resetting the pointer
                                   // undoes it, so the stall lasts exactly as long as the object
                                   // lives.
                                   partition = std::make_unique<Partition>(port);
                                   return partition->cut();
                               },
                           .end = [&] { partition.reset(); }},
                          cluster);
}

} // namespace
} // namespace brambledock::store::testing
