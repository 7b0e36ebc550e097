// Package files as they go out: byte for byte, whole and by range, over plain TCP (sendfile)
// and TLS (large pieces), many at once, and a client that stops reading let go after the
// write deadline while a slow one that keeps reading gets the whole file.
#include "server/packages/package_store.h"
#include "server/tests/signature_text.h"
#include "server/tests/test_store.h"
#include "test_support/archive_writer.h"

#include <archive_entry.h>
#include <arpa/inet.h>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brambledock::store::testing {
namespace {

using namespace std::chrono_literals;

// Larger than a turn of the loop and than several pieces of either kind, and than what the
// socket buffers of a client reading nothing can hold.
constexpr std::size_t game_bytes = std::size_t{12} * 1024 * 1024;

std::optional<TlsFiles> self_signed(const std::filesystem::path& folder) {
    const auto certificate = folder / "cert.pem";
    const auto key = folder / "key.pem";
    const auto command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                         "-subj /CN=127.0.0.1 -keyout " +
                         key.string() + " -out " + certificate.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return TlsFiles{certificate, key};
}

// A store whose buyer owns game 1, of which a package of about game_bytes is published.
struct DownloadStore {
    TemporaryFolder folder;
    std::unique_ptr<TestStore> store;
    std::string bytes;
    std::string path; // the download address, from the store's root

    explicit DownloadStore(ServerSettings settings) {
        store = std::make_unique<TestStore>(std::move(settings));
        store->seed();
        const auto buyer = store->signed_in("ada@example.test", false);
        auto api = client();
        EXPECT_EQ(api.Post("/api/library.php?action=buy", with_cookie(buyer), R"({"game_ids":[1]})",
                           "application/json")
                      ->status,
                  200);
        const auto archive = test_support::write_archive(
            folder.path() / "game.tar.zst",
            {{"bin", "", AE_IFDIR}, {"bin/game", test_support::incompressible(game_bytes)}});
        bytes = read_file(archive);
        auto database = store->open_database();
        const auto promise =
            std::string("timestamp:1\tgame:1 version:1.0.0 launch:bin/game installed_size:4096 "
                        "platform:linux-x86_64");
        EXPECT_TRUE(publish_game_package(
                        database, store->release_folder(),
                        PackageToPublish{1, "linux-x86_64", archive, well_formed_signature_text(promise)},
                        1'700'000'000)
                        .ok());
        const auto offer =
            api.Get("/api/library.php?action=package&id=1&platform=linux-x86_64", with_cookie(buyer));
        EXPECT_EQ(offer->status, 200);
        path = json_of(offer)["url"].get<std::string>().substr(store->address().size());
    }

    [[nodiscard]] httplib::Client client() const {
        httplib::Client made(store->address());
        made.enable_server_certificate_verification(false);
        made.set_read_timeout(20s);
        return made;
    }
    [[nodiscard]] int port() const {
        return std::stoi(store->address().substr(store->address().rfind(':') + 1));
    }
};

TEST(FileDownloads, WholeAndRangedAnswersAreTheFileByteForByteOverPlainTcpAndTls) {
    TemporaryFolder keys;
    const auto tls = self_signed(keys.path());
    if (!tls) {
        GTEST_SKIP() << "openssl is needed to make a test certificate";
    }
    for (const bool over_tls : {false, true}) {
        auto settings = TestStore::quiet_settings();
        if (over_tls) {
            settings.tls = tls;
        }
        DownloadStore downloads(settings);
        const auto& bytes = downloads.bytes;
        auto client = downloads.client();
        const auto size = bytes.size();
        struct Case {
            std::string range; // empty: the whole file
            std::size_t first;
            std::size_t length;
        };
        const Case cases[] = {
            {"", 0, size},
            {"bytes=0-0", 0, 1},
            {"bytes=1-", 1, size - 1},
            // across a 2 MiB sendfile piece and many 256 KiB TLS pieces, ending mid-piece
            {"bytes=2097000-6292000", 2097000, 6292000 - 2097000 + 1},
            {"bytes=-1000", size - 1000, 1000},
        };
        for (const auto& c : cases) {
            const auto what =
                std::string(over_tls ? "TLS " : "plain ") + (c.range.empty() ? "whole" : c.range);
            httplib::Headers headers;
            if (!c.range.empty()) {
                headers.emplace("Range", c.range);
            }
            const auto answer = client.Get(downloads.path, headers);
            ASSERT_TRUE(answer) << what << ": " << httplib::to_string(answer.error());
            EXPECT_EQ(answer->status, c.range.empty() ? 200 : 206) << what;
            EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(c.length)) << what;
            EXPECT_TRUE(answer->body == bytes.substr(c.first, c.length)) << what << ": the bytes differ";
        }
        // The connection carries on after a file: the next answer on it is whole too.
        const auto again = client.Get(downloads.path, {{"Range", "bytes=5-9"}});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->body, bytes.substr(5, 5));
    }
}

TEST(FileDownloads, ManyConcurrentDownloadsEachGetTheWholeFile) {
    DownloadStore downloads(TestStore::quiet_settings());
    std::vector<std::future<bool>> done;
    for (int i = 0; i < 16; ++i) {
        done.push_back(std::async(std::launch::async, [&downloads, i] {
            auto client = downloads.client();
            const auto first = static_cast<std::size_t>(i) * 100'000;
            const auto ranged =
                client.Get(downloads.path, {{"Range", "bytes=" + std::to_string(first) + "-"}});
            const auto whole = client.Get(downloads.path);
            return ranged && ranged->body == downloads.bytes.substr(first) && whole &&
                   whole->body == downloads.bytes;
        }));
    }
    for (auto& download : done) {
        EXPECT_TRUE(download.get());
    }
}

// A raw client with a small receive window, which reads only when told to.
class ReadingClient {
public:
    explicit ReadingClient(int port) : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        const int window = 64 * 1024;
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ReadingClient() { ::close(m_socket); }
    ReadingClient(const ReadingClient&) = delete;
    ReadingClient& operator=(const ReadingClient&) = delete;

    [[nodiscard]] bool connected() const { return m_connected; }
    void send(const std::string& bytes) const { ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Reads up to `most` bytes, waiting at most `limit` for each read; false once closed.
    bool read(std::size_t most, std::chrono::milliseconds limit = 2s) {
        std::size_t got_now = 0;
        while (got_now < most) {
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) {
                return true;
            }
            char buffer[64 * 1024];
            const auto got = ::recv(m_socket, buffer, std::min(sizeof buffer, most - got_now), 0);
            if (got <= 0) {
                return false;
            }
            got_now += static_cast<std::size_t>(got);
            received += static_cast<std::size_t>(got);
        }
        return true;
    }

    std::size_t received = 0;

private:
    int m_socket;
    bool m_connected = false;
};

TEST(FileDownloads, AClientThatStopsReadingIsLetGoOneThatReadsSlowlyGetsItAll) {
    auto settings = TestStore::quiet_settings();
    settings.http.write_timeout = 400ms;
    DownloadStore downloads(settings);
    const auto request = "GET " + downloads.path + " HTTP/1.1\r\nHost: x\r\n\r\n";

    ReadingClient stalled(downloads.port());
    ASSERT_TRUE(stalled.connected());
    stalled.send(request);
    std::this_thread::sleep_for(1500ms); // well past the deadline, reading nothing
    while (stalled.read(std::size_t{1} << 20, 1s)) {
        if (stalled.received > downloads.bytes.size()) {
            break;
        }
    }
    EXPECT_LT(stalled.received, downloads.bytes.size()) << "the stalled client was not let go";

    // About 5 MB/s, slower than the socket buffers would ever fill, but always moving on.
    ReadingClient slow(downloads.port());
    ASSERT_TRUE(slow.connected());
    slow.send(request);
    bool open = true;
    while (open && slow.received < downloads.bytes.size()) {
        open = slow.read(512 * 1024);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(slow.received, downloads.bytes.size()) << "the head and the whole file";
}

} // namespace
} // namespace brambledock::store::testing
