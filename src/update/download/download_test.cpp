/*
 * Runs download_release against a local HTTP server whose routes each stand for one kind of
 * response: sized, chunked, empty, missing, stalled, endless or over the limit. The fixture
 * collects the events of a download and gives it a scratch directory as temporary root, so a test
 * can compare events, file content and what is left on disk. The sweep of leftover directories is
 * tested apart from the fixture, on folders made by hand. Handlers run on the server's side while
 * the test thread waits in the download, which is why they share a mutex with the fixture.
 */
#include "test_support/expected_text.h"
#include "test_support/http_server.h"
#include "test_support/scratch_dir.h"
#include "update/download/download.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <set>

namespace brambledock::update {
namespace {

using Kind = DownloadEvent::Kind;

// Bytes that repeat only every 251 places (0, 138, 25, ...). As 251 is prime and does not divide
// the 40000-byte pieces of the chunked route, a piece that is lost, doubled or out of order
// changes the content and not just the length.
std::string release_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& routes = server.routes();
        // set_content sends a Content-Length, so Started is expected to carry the body's size.
        routes.Get("/sized", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.set_content(body, "application/octet-stream");
        });
        routes.Get("/chunked", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                    // The provider is called again with the next offset until it reports the end.
                    // For 300000 bytes that is seven pieces of 40000 and one of 20000; no length
                    // is announced.
                    if (offset >= body.size()) {
                        sink.done();
                        return true;
                    }
                    const auto piece = std::min<std::size_t>(40000, body.size() - offset);
                    return sink.write(body.data() + offset, piece);
                });
        });
        routes.Get("/empty", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("", "application/octet-stream");
        });
        routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("no such release", "text/plain");
        });
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            // Holds the response back until TearDown or for ten seconds, far longer than the 300
            // ms the test allows the request.
            released.wait_for(lock, std::chrono::seconds(10), [this] { return release_stall; });
            response.set_content("late", "application/octet-stream");
        });
        routes.Get("/endless", [](const httplib::Request&, httplib::Response& response) {
            // Never calls done(), so only the client can end this response; it has no announced
            // length, which leaves the running count in on_body to stop it.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t, httplib::DataSink& sink) {
                                                      static const std::string piece(64 * 1024, 'x');
                                                      return sink.write(piece.data(), piece.size());
                                                  });
        });
        routes.Get("/announced-huge", [](const httplib::Request&, httplib::Response& response) {
            // Small in fact, but its announced 4096 bytes exceed the 1000 the test allows, so it
            // is refused at the head.
            response.set_content(std::string(4096, 'x'), "application/octet-stream");
        });
        server.start();
    }

    void TearDown() override {
        {
            // Set under the mutex the stalled handler waits with, so the wake-up cannot fall
            // between its check and its wait. Without it, stopping the server could have to wait
            // out the handler's ten seconds.
            std::lock_guard lock(mutex);
            release_stall = true;
        }
        released.notify_all();
    }

    // Called from the server's handlers, hence the lock. Only the sized and chunked routes record
    // the header.
    void remember(const httplib::Request& request) {
        std::lock_guard lock(mutex);
        seen_accept = request.get_header_value("Accept");
    }

    PendingUpdate update_at(const std::string& path) const {
        PendingUpdate update;
        update.version = "0.2.0";
        update.product_name = "BrambleDock";
        update.download_url = server.url(path);
        return update;
    }

    // Clears the events first, so after each call they belong to that download alone, even when a
    // test makes several. The default limit is 1 GiB, well above the 300000-byte body.
    Result<ReleaseFile> download(const PendingUpdate& update, std::uint64_t max_bytes = 1 << 30) {
        events.clear();
        return download_release(update, "brambledock-updater/0.1.1", {temp_root.path(), max_bytes},
                                [this](const DownloadEvent& event) { events.push_back(event); });
    }

    // No filter by kind is needed: Started and Finished carry a chunk length of 0.
    std::uint64_t progress_sum() const {
        return std::accumulate(
            events.begin(), events.end(), std::uint64_t{0},
            [](std::uint64_t sum, const DownloadEvent& event) { return sum + event.chunk_length; });
    }

    bool temp_root_is_empty() const { return std::filesystem::is_empty(temp_root.path()); }

    std::string body = release_bytes(300'000);
    std::vector<DownloadEvent> events;
    test_support::ScratchDir temp_root;
    std::mutex mutex;
    std::condition_variable released;
    bool release_stall = false;
    std::string seen_accept;
    test_support::TestServer server; // last: stopped (and its handlers joined) first
};

TEST_F(DownloadTest, EventsSumToTheFileWithAndWithoutContentLength) {
    for (const auto* path : {"/sized", "/chunked"}) {
        // Lives for one round of the loop, so its directory must be gone by the check after the
        // loop.
        auto release = download(update_at(path));
        ASSERT_TRUE(release.ok()) << path << ": " << release.error();
        // The least a body with data can yield: Started, one Progress, Finished. The number of
        // Progress events depends on how the transport cuts the body.
        ASSERT_GE(events.size(), 3u) << path;
        EXPECT_EQ(events.front().kind, Kind::Started);
        EXPECT_EQ(events.front().content_length, std::string_view(path) == "/sized"
                                                     ? std::optional<std::uint64_t>(body.size())
                                                     : std::nullopt);
        // Skips the first and last event, which are checked on their own.
        for (std::size_t i = 1; i + 1 < events.size(); ++i)
            EXPECT_EQ(events[i].kind, Kind::Progress);
        EXPECT_EQ(events.back().kind, Kind::Finished);
        EXPECT_EQ(progress_sum(), body.size()) << path;

        EXPECT_EQ(release->size(), body.size());
        EXPECT_EQ(test_support::read_file(release->file()), body);
        EXPECT_EQ(release->file().filename(), "BrambleDock-0.2.0-installer");
        EXPECT_EQ(release->directory().parent_path(), temp_root.path());
        EXPECT_TRUE(release->directory().filename().string().starts_with("BrambleDock-0.2.0-updater-"));
        EXPECT_EQ(seen_accept, "application/octet-stream");
    }
    // The release file's directory goes with it unless an installation kept it.
    EXPECT_TRUE(temp_root_is_empty());
}

// What a program ended during a download leaves behind goes at the next start; what a
// running program holds, and what is not ours, stays.
TEST(LeftoverReleaseDirectories, OnlyUnheldDirectoriesOfThisProgramGo) {
    test_support::ScratchDir temp;
    // One name to be removed and three to stay: a held one, another product's, and one without
    // "-updater-". The inner folder makes each non-empty, so the removal has to be recursive.
    for (const char* name : {"BrambleDock-0.2.0-updater-aB3dE9", "BrambleDock-0.2.0-updater-held01",
                             "Other-0.2.0-updater-aB3dE9", "BrambleDock-notes"})
        std::filesystem::create_directories(temp / name / "inner");
    // Both names match the pattern in full, so only the checks on the entry's type can spare the
    // file and the link.
    test_support::write_file(temp / "BrambleDock-0.2.0-updater-file", "x");
    std::filesystem::create_directory_symlink(temp / "BrambleDock-notes",
                                              temp / "BrambleDock-0.3.0-updater-link");
    // Held by this same process, which must keep the sweep off just as another program's lock
    // would.
    auto held = platform::FolderLock::hold(temp / "BrambleDock-0.2.0-updater-held01");
    ASSERT_TRUE(held.ok()) << held.error();

    remove_leftover_release_directories(temp.path(), "BrambleDock");

    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        left.insert(entry.path().filename().string());
    // A set, because directory iteration has no fixed order. Only
    // "BrambleDock-0.2.0-updater-aB3dE9" is missing from it.
    EXPECT_EQ(left, (std::set<std::string>{"BrambleDock-0.2.0-updater-held01", "Other-0.2.0-updater-aB3dE9",
                                           "BrambleDock-notes", "BrambleDock-0.2.0-updater-file",
                                           "BrambleDock-0.3.0-updater-link"}));
    // The link's target must be whole too: the sweep may not reach through the link and empty the
    // folder behind it.
    EXPECT_TRUE(std::filesystem::exists(temp / "BrambleDock-notes" / "inner"));
}

TEST_F(DownloadTest, EmptyBodyYieldsOnlyTheEndEvent) {
    auto release = download(update_at("/empty"));
    ASSERT_TRUE(release.ok()) << release.error();
    // Finished comes from download_release itself, not from the receiver, so it is sent even when
    // no piece arrived.
    EXPECT_EQ(events, (std::vector<DownloadEvent>{{Kind::Finished, std::nullopt, 0}}));
    EXPECT_EQ(release->size(), 0u);
}

TEST_F(DownloadTest, FailuresSendNoEventsAfterTheFailureAndLeaveNothing) {
    struct Case {
        const char* path;
        std::optional<std::chrono::milliseconds> timeout;
        std::uint64_t max_bytes;
        const char* error; // a prefix when it ends in "…"
        // True where data may arrive before the failure, as with the endless body; the others fail
        // before the first piece.
        bool events_allowed;
    };
    const Case cases[] = {
        {"/missing", std::nullopt, 1 << 30, "`Download request failed with status: 404 Not Found`", false},
        {"/stall", std::chrono::milliseconds(300), 1 << 30, "error sending request for url …", false},
        {"/endless", std::nullopt, 1 << 20,
         "The update file is larger than the largest download this program accepts (1048576 bytes)", true},
        {"/announced-huge", std::nullopt, 1000,
         "The update file is larger than the largest download this program accepts (1000 bytes)", false},
    };
    // A refused status, a timeout, a limit passed while reading and a limit passed by the
    // announced length: each takes a different way out of the download.
    for (const auto& test : cases) {
        auto update = update_at(test.path);
        update.timeout = test.timeout;
        auto release = download(update, test.max_bytes);
        ASSERT_FALSE(release.ok()) << test.path;
        EXPECT_TRUE(test_support::matches_expected_text(release.error(), test.error)) << test.path;
        if (!test.events_allowed) {
            EXPECT_TRUE(events.empty()) << test.path;
        }
        // The piece that would pass the limit is refused before it is reported, so even the
        // endless body never counts above 1048576.
        EXPECT_LE(progress_sum(), test.max_bytes) << test.path;
        // Finished stands for success, so a failed download may not send it, whatever came before.
        for (const auto& event : events)
            EXPECT_NE(event.kind, Kind::Finished) << test.path;
        // The failed download has already returned, so its directory must be gone by now.
        EXPECT_TRUE(temp_root_is_empty()) << test.path;
    }
}

TEST_F(DownloadTest, HeadersOfTheCopyAndAnUnreliableSink) {
    auto update = update_at("/sized");
    // An Accept header of the update's own must win over the default application/octet-stream.
    update.headers = {{"Accept", "application/x-elf"}};
    int delivered = 0;
    // Calls download_release directly, since the fixture's helper brings its own sink. This one
    // throws on every event, and the file must still arrive whole.
    auto release = download_release(update, "brambledock-updater/0.1.1", {temp_root.path(), 1 << 30},
                                    [&](const DownloadEvent&) {
                                        ++delivered;
                                        throw std::runtime_error("the page went away");
                                    });
    ASSERT_TRUE(release.ok()) << release.error();
    EXPECT_EQ(seen_accept, "application/x-elf");
    // At least Started, one Progress and Finished: a throw must not keep later events from being
    // offered.
    EXPECT_GE(delivered, 3);
    EXPECT_EQ(test_support::read_file(release->file()), body);

    // A space is not allowed in a header name, so the download is refused by the header check,
    // before a directory or a request is made.
    update.headers = {{"Bad Name", "x"}};
    auto refused = download(update);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "invalid HTTP header name");
}

} // namespace
} // namespace brambledock::update
