// Installing game packages from a loopback server: the whole path, resuming, and the table of
// packages that must be refused with nothing left behind.
#include "games/game_library.h"
#include "games/package_install.h"
#include "platform/os/process.h"
#include "test_support/archive_writer.h"
#include "test_support/http_server.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"

#include <algorithm>
#include <archive_entry.h>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

// The tables below leave the members they do not need at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace brambledock::games {
namespace {

using test_support::MinisignKey;
using test_support::ScratchDir;
using test_support::SignatureKind;
using test_support::TestServer;

// The offers and the default signed comment agree on this id. The case of another game breaks the
// match by signing for 8 instead.
constexpr std::int64_t game_id = 7;

using Entry = test_support::ArchiveEntry;
using test_support::incompressible;
using test_support::write_archive;

// Builds the text that is signed along with a package. With the defaults it reads "game:7
// version:1.2.0 launch:bin/game installed_size:1048576 platform:linux-x86_64"; an empty platform
// drops that field altogether rather than leaving it blank. The launch path is fixed, so a package
// that is to install needs an entry named bin/game.
std::string promise_comment(std::int64_t game = game_id, const std::string& version = "1.2.0",
                            std::uint64_t installed_size = 1 << 20,
                            const std::string& platform = "linux-x86_64") {
    return "game:" + std::to_string(game) + " version:" + version +
           " launch:bin/game installed_size:" + std::to_string(installed_size) +
           (platform.empty() ? "" : " platform:" + platform);
}

// Serves the one package file with ranges (If-Range against a fixed ETag), counting requests.
class PackageServer {
public:
    // The route captures `this`, and its handler runs on the server's side while the test goes on
    // calling serve, stall_after and ranges. Whatever both sides touch is therefore guarded by
    // m_mutex or atomic.
    PackageServer() {
        m_server.routes().Get("/package", [this](const httplib::Request& request,
                                                 httplib::Response& response) {
            std::string content;
            {
                // The content is copied out under the lock, so a later serve() changes what the
                // next request gets and never the bytes of a response already under way. A request
                // without a Range header is recorded too, as an empty string.
                const std::lock_guard lock(m_mutex);
                content = m_content;
                m_ranges.push_back(request.get_header_value("Range"));
            }
            std::size_t first = 0;
            const auto range = request.get_header_value("Range");
            // A range counts only when If-Range names the ETag given out below. Otherwise `first`
            // stays 0 and the whole file is sent with no 206, which tells a client to start over.
            if (!range.empty() && request.get_header_value("If-Range") == "\"v1\"") {
                // The 6 skips "bytes=", and from_chars stops at the dash, so "bytes=400000-" gives
                // 400000. An end after the dash is not read: the answer runs to the end of the
                // file in each case.
                std::from_chars(range.data() + 6, range.data() + range.size(), first);
                response.status = 206;
                // Both ends of a Content-Range are inclusive, hence the size minus one: a
                // 1,000-byte file resumed at 400 answers "bytes 400-999/1000".
                response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                         std::to_string(content.size() - 1) + "/" +
                                                         std::to_string(content.size()));
            }
            response.set_header("ETag", "\"v1\"");
            // Read once per request, so moving the stall point affects later requests and not the
            // one being answered.
            const auto stall_after = m_stall_after.load();
            // Chunked, so that the library does not apply the range a second time.
            response.set_chunked_content_provider("application/octet-stream", [this, content, first,
                                                                               stall_after](
                                                                                  std::size_t offset,
                                                                                  httplib::DataSink& sink) {
                // The offset counts from the start of this response, not of the file, so a resumed
                // download has to add where its range began.
                const auto at = first + offset;
                // The end is tested before the stall, so a stall point at or beyond the file's
                // size has no effect and the response finishes normally.
                if (at >= content.size()) {
                    sink.done();
                    return true;
                }
                // After the silence the provider gives up with false, which makes the library drop
                // the connection in mid-body. The client never gets the closing chunk and cannot
                // take the file for complete.
                if (at >= stall_after) {
                    wait_out_stall();
                    return false;
                }
                // Cutting the piece at the stall point makes the number of bytes sent exact. With
                // a stall at 400,000, six pieces of 65,536 make 393,216 and the last one has
                // 6,784. The two checks above keep the piece from being zero.
                const auto piece = std::min<std::size_t>({64 * 1024, content.size() - at, stall_after - at});
                return sink.write(content.data() + at, piece);
            });
        });
        m_server.start();
    }

    // A handler may still be asleep in wait_out_stall, for up to 30 s in some tests. The flag is
    // set under the mutex so that the wake-up cannot slip in between the handler's check and its
    // sleep.
    ~PackageServer() {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_release.notify_all();
    }
    PackageServer(const PackageServer&) = delete;
    PackageServer& operator=(const PackageServer&) = delete;

    // Replaces the package for the requests that follow. The ETag stays "v1" whatever the content,
    // so a client holding part of an earlier package would still be given a range of this one.
    void serve(std::string content) {
        const std::lock_guard lock(m_mutex);
        m_content = std::move(content);
    }
    void stall_after(std::size_t bytes) { m_stall_after = bytes; }
    // How long the server stays silent before it closes the connection.
    void stall_for(std::chrono::milliseconds duration) { m_stall_for = duration; }
    // Returns a copy taken under the lock, in the order the requests came. Tests look at back() to
    // see what the latest download asked for.
    std::vector<std::string> ranges() {
        const std::lock_guard lock(m_mutex);
        return m_ranges;
    }
    std::string url() const { return m_server.url("/package"); }

private:
    // Silent for the stall's length, or until the test ends.
    void wait_out_stall() {
        // The wait releases the mutex while it sleeps, so serve() and ranges() can still be called
        // during a stall. The predicate also covers a release that came before the wait began.
        std::unique_lock lock(m_mutex);
        m_release.wait_for(lock, m_stall_for.load(), [this] { return m_released; });
    }

    TestServer m_server;
    std::condition_variable m_release;
    bool m_released = false;
    // Longer than the 1,000 ms stall limit in the fixture's transfer settings, so by default the
    // client gives up on the silence before the server closes the connection.
    std::atomic<std::chrono::milliseconds> m_stall_for{std::chrono::seconds(3)};
    std::mutex m_mutex;
    std::string m_content;
    std::vector<std::string> m_ranges;
    // SIZE_MAX stands for no stall, as no position in a file reaches it.
    std::atomic<std::size_t> m_stall_after{SIZE_MAX};
};

class GameInstallTest : public ::testing::Test {
protected:
    // Declared first because the key and the folders are built from its path; members are
    // initialised in the order they are declared.
    ScratchDir scratch;
    MinisignKey key{scratch.path(), "games"};
    GameFolders folders{scratch / "games"};
    PackageServer server;
    // Plain HTTP is let through for loopback only, which the test server needs. The one-second
    // stall limit keeps the stall test short; publish_stalling raises it where a test must show
    // that something else ended the transfer.
    TransferSettings transfer{"BrambleDock test",
                              {.loopback_http = delivery::LoopbackHttp::Allowed,
                               .allow_insecure = false,
                               .max_bytes = std::uint64_t{1} << 30,
                               .stall_limit = std::chrono::milliseconds(1000)},
                              {}};

    // The package built from `entries`, signed with `signer` for `comment`, served, and the
    // offer the store would make for it.
    PackageOffer publish(const std::vector<Entry>& entries, const std::string& comment = promise_comment(),
                         const MinisignKey* signer = nullptr, const std::string& name = "package.tar.gz") {
        const auto file = scratch / name;
        write_archive(file, entries);
        // Without a signer the fixture's own key signs. install() verifies against that key
        // whatever was passed here, so naming another signer is enough to make a package with a
        // foreign signature.
        const auto signature = (signer ? *signer : key).sign(file, SignatureKind::Prehashed, comment);
        const auto bytes = test_support::read_file(file);
        server.serve(bytes);
        // The version and the installed size in the offer are fixed and do not follow `comment`.
        // That lets a test sign a promise that contradicts the offer, such as version 1.1.0 under
        // an offer for 1.2.0.
        return PackageOffer{game_id, "1.2.0", bytes.size(), 1 << 20, signature, server.url()};
    }

    // `entries` with a third file large enough that the server falls silent in the middle of
    // it (for 30 s at 400,000 bytes), past the 20 s stall limit the transfer is given.
    PackageOffer publish_stalling(std::vector<Entry> entries) {
        using namespace std::chrono_literals;
        transfer.policy.stall_limit = 20s;
        server.stall_for(30s);
        // Needs at least three entries, the third a regular file. Random-like content keeps its
        // size when compressed, so the package is sure to be longer than the 400,000 bytes at
        // which the server stops.
        entries[2].content = incompressible(1'000'000);
        const auto offer = publish(entries);
        server.stall_after(400'000);
        return offer;
    }

    // Runs the three steps in the order they depend on each other: install_verified needs the
    // promise that verify_package returns, so nothing is unpacked before the signature has been
    // checked. The first failure is handed back unchanged. `stop` and `sink` reach the download
    // only, so a pause or cancel asked for afterwards has no effect here.
    GameResult<InstalledRecord> install(const PackageOffer& offer, const StopFlag& stop = StopFlag{},
                                        const ProgressSink& sink = nullptr) {
        auto downloaded = download_package(folders, offer, transfer, stop, sink);
        if (!downloaded) {
            return Error(downloaded.error());
        }
        auto promise = verify_package(folders, offer, *downloaded, key.pubkey_setting());
        if (!promise) {
            return Error(promise.error());
        }
        return install_verified(folders, *downloaded, *promise);
    }

    // Nothing of the game anywhere: no folder, no download, no unpacking.
    void expect_nothing_left() {
        EXPECT_FALSE(std::filesystem::exists(folders.game(game_id)));
        // With an error code the iterator does not throw when the partial folder was never made;
        // it is then equal to the end and the loop does nothing. Anything found is reported by
        // name without stopping, so one run lists all the leftovers.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folders.partial(), ignored)) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
    }
};

// Tests rely on the positions: entry 1 is the program and entry 2 the large data file, whose
// content several of them replace with something longer. The data file takes the default mode,
// which the first test expects to carry no execute bit.
const std::vector<Entry> good_entries = {
    {"bin", "", AE_IFDIR, 0755},
    {"bin/game", "#!/bin/sh\necho star forge\n", AE_IFREG, 0755},
    {"data/level.dat", incompressible(300'000)},
    {"data/current", "", AE_IFLNK, 0777, "level.dat"},
};

TEST_F(GameInstallTest, InstallsEachArchiveFormatWithItsRecordAndExecuteBits) {
    // Nothing is uninstalled between the rounds, so the second and third formats install over the
    // copy before them and must still leave exactly one record.
    for (const auto* name : {"package.tar.gz", "package.tar.zst", "package.zip"}) {
        SCOPED_TRACE(name);
        const auto offer = publish(good_entries, promise_comment(), nullptr, name);
        const auto installed = install(offer);
        ASSERT_TRUE(installed.ok()) << installed.error().text;
        EXPECT_EQ(installed->version, "1.2.0");
        EXPECT_EQ(installed->launch, "bin/game");
        // Only the contents of regular files count: 26 bytes of script and 300,000 of data make
        // 300,026. The folder and the symlink add nothing, and the promised 1,048,576 is an upper
        // bound, not the figure recorded.
        EXPECT_EQ(installed->installed_size, good_entries[1].content.size() + 300'000);

        const auto folder = folders.game(game_id);
        EXPECT_EQ(test_support::read_file(folder / "data/level.dat"), good_entries[2].content);
        struct stat status {};
        ASSERT_EQ(::stat((folder / "bin/game").c_str(), &status), 0);
        EXPECT_NE(status.st_mode & S_IXUSR, 0u);
        ASSERT_EQ(::stat((folder / "data/level.dat").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IXUSR, 0u);
        EXPECT_EQ(read_record(folder).value(), *installed);
        EXPECT_EQ(installed_games(folders), std::vector<InstalledRecord>{*installed});
        // The expected path is made canonical because launch_path returns the resolved location,
        // which differs from the plain one if the scratch folder itself lies behind a link.
        EXPECT_EQ(launch_path(folders, game_id).value(), std::filesystem::canonical(folder / "bin/game"));
        EXPECT_TRUE(changed_files(folders, game_id).value().empty());
        EXPECT_FALSE(std::filesystem::exists(folders.partial_package(game_id)));
    }
    ASSERT_TRUE(uninstall(folders, game_id).ok());
    expect_nothing_left();
    EXPECT_TRUE(installed_games(folders).empty());
}

// Hard links to an earlier file, as `tar` makes them of a folder with a file linked twice: the
// same bytes under both names, one file on the disk, both in the record.
TEST_F(GameInstallTest, HardLinksToEarlierFilesInstallAsLinksOfThem) {
    const auto library = incompressible(50'000);
    // Packs with the real tar, since its archives may differ from those of the test's own writer.
    // The link is made on disk before packing, so tar finds one file under two names. Which name
    // it stores as the file and which as the link depends on the order in which it reads the
    // folder.
    const auto made_by_tar = [&] {
        const auto source = scratch / "source";
        std::filesystem::create_directories(source / "bin");
        std::filesystem::create_directories(source / "lib");
        test_support::write_file(source / "bin/game", "#!/bin/sh\n");
        test_support::write_file(source / "lib/libfoo.so.1", library);
        std::filesystem::create_hard_link(source / "lib/libfoo.so.1", source / "lib/libfoo.so");
        const auto command =
            "tar -czf '" + (scratch / "package.tar.gz").string() + "' -C '" + source.string() + "' bin lib";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const auto signature =
            key.sign(scratch / "package.tar.gz", SignatureKind::Prehashed, promise_comment());
        const auto bytes = test_support::read_file(scratch / "package.tar.gz");
        server.serve(bytes);
        return PackageOffer{game_id, "1.2.0", bytes.size(), 1 << 20, signature, server.url()};
    };
    // The same content through the test's writer. A regular entry with a link target is a hard
    // link, and here it comes after the file it names, as it must to be accepted.
    const std::vector<Entry> linked = {
        {"bin/game", "#!/bin/sh\n", AE_IFREG, 0755},
        {"lib/libfoo.so.1", library},
        {"lib/libfoo.so", "", AE_IFREG, 0644, "lib/libfoo.so.1"},
    };
    for (const auto* name : {"tar -czf", "package.tar.gz", "package.tar.zst"}) {
        SCOPED_TRACE(name);
        // The first name is only a marker for the lambda; that round writes package.tar.gz as
        // well. The string_view makes this a comparison of text, where two plain char pointers
        // would compare addresses.
        const auto offer = std::string_view(name) == "tar -czf"
                               ? made_by_tar()
                               : publish(linked, promise_comment(), nullptr, name);
        const auto installed = install(offer);
        ASSERT_TRUE(installed.ok()) << installed.error().text;
        const auto folder = folders.game(game_id);
        EXPECT_EQ(test_support::read_file(folder / "lib/libfoo.so"), library);
        EXPECT_EQ(test_support::read_file(folder / "lib/libfoo.so.1"), library);
        // Equal bytes would also pass if the file had been copied; a link count of 2 proves that
        // both names share one file.
        EXPECT_EQ(std::filesystem::hard_link_count(folder / "lib/libfoo.so"), 2u);
        std::vector<std::string> recorded;
        for (const auto& file : installed->files) {
            recorded.push_back(file.path);
        }
        // Sorted because the order of the two library names in a tar-made archive is not fixed.
        std::sort(recorded.begin(), recorded.end());
        EXPECT_EQ(recorded, (std::vector<std::string>{"bin/game", "lib/libfoo.so", "lib/libfoo.so.1"}));
        EXPECT_TRUE(changed_files(folders, game_id).value().empty());
        ASSERT_TRUE(uninstall(folders, game_id).ok());
    }
}

// Signed before the platform was promised: believed for the platform the store offered it for.
TEST_F(GameInstallTest, APackageSignedWithoutAPlatformInstalls) {
    const auto installed = install(publish(good_entries, promise_comment(game_id, "1.2.0", 1 << 20, "")));
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    EXPECT_EQ(installed->version, "1.2.0");
}

TEST_F(GameInstallTest, APausedDownloadResumesWhereItStopped) {
    auto entries = good_entries;
    entries[2].content = incompressible(3'000'000);
    // The larger promise is needed here: 3,000,000 bytes of data would break the default of
    // 1,048,576, while 4 << 20 allows 4,194,304.
    const auto offer = publish(entries, promise_comment(game_id, "1.2.0", 4 << 20));
    StopFlag stop;
    std::vector<Progress> seen;
    // The first progress report asks for the pause, so the transfer is stopped from within its own
    // callback, with some bytes already received.
    const auto paused = install(offer, stop, [&](const Progress& progress) {
        seen.push_back(progress);
        stop.request(StopRequest::Pause);
    });
    ASSERT_FALSE(paused.ok());
    EXPECT_EQ(paused.error().kind, FailureKind::Paused);
    const auto kept = partial_bytes(folders, offer);
    // Both bounds matter for the second half: with nothing kept there would be no range to ask
    // for, and with everything kept there would be nothing left to fetch.
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, offer.size);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().total, offer.size);

    seen.clear();
    const auto resumed =
        install(offer, StopFlag{}, [&](const Progress& progress) { seen.push_back(progress); });
    ASSERT_TRUE(resumed.ok()) << failure_name(resumed.error().kind) << ": " << resumed.error().text;
    EXPECT_EQ(server.ranges().back(), "bytes=" + std::to_string(kept) + "-");
    ASSERT_FALSE(seen.empty());
    // Progress after a resume counts the bytes already on the disk, so it ends at the full size
    // and not at the size of the remainder.
    EXPECT_EQ(seen.back().done, offer.size);
    // A wrong join between the kept part and the new one would show here as different content.
    EXPECT_EQ(test_support::read_file(folders.game(game_id) / "data/level.dat"), entries[2].content);
}

TEST_F(GameInstallTest, ACancelledDownloadLeavesNothing) {
    auto entries = good_entries;
    entries[2].content = incompressible(2'000'000);
    StopFlag stop;
    const auto cancelled = install(publish(entries, promise_comment(game_id, "1.2.0", 4 << 20)), stop,
                                   [&](const Progress&) { stop.request(StopRequest::Cancel); });
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().kind, FailureKind::Cancelled);
    // The stop comes at the same moment as in the pause test, but a cancel also throws away the
    // part that had arrived.
    expect_nothing_left();
}

TEST_F(GameInstallTest, HostilePackagesAreRefusedWithNothingLeftBehind) {
    // A valid program goes into every package except the one that tests its absence, so a refusal
    // can be put down to the entry beside it.
    const auto program = Entry{"bin/game", "#!/bin/sh\n", AE_IFREG, 0755};
    ScratchDir other_scratch;
    const MinisignKey other_key(other_scratch.path(), "other");
    // The defaults describe a correctly signed package that is refused for its contents, so such
    // rows give only a name and entries. Rows about the signature or the promise fill in the rest.
    const struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string comment = promise_comment();
        const MinisignKey* signer = nullptr;
        FailureKind expected = FailureKind::Package;
        // Runs once the package is signed and served, and may change the offer or the served
        // bytes. The signature is not made again, so the change is one the signer never saw.
        std::function<void(PackageOffer&, PackageServer&, const std::filesystem::path&)> tamper = nullptr;
    } cases[] = {
        {"a tampered byte",
         {program},
         promise_comment(),
         nullptr,
         FailureKind::Signature,
         [](PackageOffer&, PackageServer& served, const std::filesystem::path& file) {
             auto bytes = test_support::read_file(file);
             // Flipping a single bit keeps the length equal to the offer's size, so the size check
             // has nothing to object to and the signature must catch it.
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
             served.serve(bytes);
         }},
        {"another key", {program}, promise_comment(), &other_key, FailureKind::Signature},
        {"another game", {program}, promise_comment(8), nullptr, FailureKind::Signature},
        {"another version", {program}, promise_comment(game_id, "1.1.0"), nullptr, FailureKind::Signature},
        {"another platform",
         {program},
         promise_comment(game_id, "1.2.0", 1 << 20, "windows-x86_64"),
         nullptr,
         FailureKind::Signature},
        {"a .. entry", {program, {"../escape", "x"}}},
        {"an absolute entry", {program, {"/tmp/brambledock-escape", "x"}}},
        {"a backslash entry", {program, {"bin\\..\\..\\escape", "x"}}},
        {"a symlink out of the folder", {program, {"data/out", "", AE_IFLNK, 0777, "../../outside"}}},
        {"an absolute symlink", {program, {"data/out", "", AE_IFLNK, 0777, "/etc/passwd"}}},
        {"a hard link out of the folder", {program, {"data/out", "", AE_IFREG, 0644, "../outside"}}},
        {"an absolute hard link", {program, {"data/out", "", AE_IFREG, 0644, "/etc/passwd"}}},
        {"a hard link to a later entry",
         {program, {"data/out", "", AE_IFREG, 0644, "data/later"}, {"data/later", "x"}}},
        // Each link alone stays inside; followed through the first, the second leads out.
        {"a chain of links out of the folder",
         {program,
          {"a/b/c/d", "", AE_IFLNK, 0777, "../../.."},
          {"e", "", AE_IFLNK, 0777, "a/b/c/d/../../.."}}},
        // "x" is no folder yet: it could still become a link, so ".." cannot be judged.
        {"a link climbing out of a name not yet made",
         {program, {"e", "", AE_IFLNK, 0777, "a/b/x/../../.."}, {"a/b/x", "", AE_IFLNK, 0777, ".."}}},
        {"an entry written through a link", {program, {"lib", "", AE_IFLNK, 0777, "bin"}, {"lib/x", "x"}}},
        {"a device entry", {program, {"dev/null", "", AE_IFCHR, 0666}}},
        {"a FIFO entry", {program, {"pipe", "", AE_IFIFO, 0666}}},
        {"more bytes than installed_size",
         {program, {"data/big", incompressible(200'000)}},
         promise_comment(game_id, "1.2.0", 1000)},
        {"no program", {{"bin/other", "x"}}},
        {"a package larger than announced",
         {program, {"data/x", incompressible(100'000)}},
         promise_comment(),
         nullptr,
         FailureKind::Package,
         [](PackageOffer& offer, PackageServer&, const std::filesystem::path&) { offer.size -= 1000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The promise and the contents can disagree by design. In the installed_size row the
        // signed limit is 1,000 bytes, the entries unpack to 200,010, and the offer still says
        // 1,048,576.
        auto offer = publish(c.entries, c.comment, c.signer);
        if (c.tamper) {
            // The offer is passed by reference, so the row that takes 1,000 bytes off its size
            // changes what install() is given while the server still sends the whole file.
            c.tamper(offer, server, scratch / "package.tar.gz");
        }
        const auto result = install(offer);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.expected) << result.error().text;
        // The screen's words never carry what the archive reader said, nor a path.
        EXPECT_EQ(result.error().text.find('/'), std::string::npos) << result.error().text;
        EXPECT_EQ(result.error().text.find("archive"), std::string::npos) << result.error().text;
        expect_nothing_left();
        // expect_nothing_left looks at the game's folder and the partial folder only. These two
        // checks cover places outside them that the entries' paths and link targets name.
        EXPECT_FALSE(std::filesystem::exists(scratch / "outside"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/brambledock-escape"));
    }
}

TEST_F(GameInstallTest, AStalledServerFailsAndKeepsWhatArrivedForLater) {
    auto entries = good_entries;
    entries[2].content = incompressible(1'000'000);
    const auto offer = publish(entries);
    // The data cannot be compressed away, so the server falls silent with more than half of the
    // package unsent.
    server.stall_after(400'000);
    const auto stalled = install(offer);
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().kind, FailureKind::Stall) << stalled.error().text;
    EXPECT_FALSE(std::filesystem::exists(folders.game(game_id)));
    // A stall is treated like a pause as far as the file goes: all that was sent is kept, to the
    // byte.
    EXPECT_EQ(partial_bytes(folders, offer), 400'000u);

    // Lifting the stall lets the second attempt finish, and its Range header shows that it fetched
    // only what was missing.
    server.stall_after(SIZE_MAX);
    ASSERT_TRUE(install(offer).ok());
    EXPECT_EQ(server.ranges().back(), "bytes=400000-");
}

TEST_F(GameInstallTest, APauseOrCancelDuringAStallEndsTheTransferAtOnce) {
    using namespace std::chrono_literals;
    const auto offer = publish_stalling(good_entries);
    const struct {
        StopRequest why;
        FailureKind expected;
        std::uint64_t kept;
    } cases[] = {
        {StopRequest::Pause, FailureKind::Paused, 400'000},
        {StopRequest::Cancel, FailureKind::Cancelled, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(failure_name(c.expected));
        StopFlag stop;
        std::chrono::steady_clock::time_point asked;
        // download_package blocks the test's thread until the transfer ends, so the request to
        // stop has to come from another one.
        std::thread player([&] {
            // Loopback sends the bytes before the stall within milliseconds; what is left
            // unflushed of them in the file's buffer is smaller than the margin.
            const auto give_up = std::chrono::steady_clock::now() + 10s;
            std::error_code ignored;
            while (std::filesystem::file_size(folders.partial_package(game_id), ignored) < 300'000 &&
                   std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(10ms);
            }
            std::this_thread::sleep_for(300ms);
            asked = std::chrono::steady_clock::now();
            stop.request(c.why);
        });
        const auto result = download_package(folders, offer, transfer, stop, nullptr);
        const auto ended = std::chrono::steady_clock::now();
        // Joined before the first assertion, because an ASSERT that returned with the thread still
        // joinable would terminate the program. The join also makes it correct to read `asked`,
        // which the other thread wrote. The end time is taken earlier, so it does not include the
        // join.
        player.join();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.expected) << result.error().text;
        // Five seconds is far below both the 20 s limit and the server's 30 s of silence, so a
        // transfer that ends in time can only have been ended by the request.
        EXPECT_LT(ended - asked, 5s) << "the stop waited for the 20 s stall limit";
        EXPECT_EQ(partial_bytes(folders, offer), c.kept);
    }
    expect_nothing_left();
}

// The library's pause reaches a transfer that waits on a silent server, and the download is
// then listed as paused with what arrived.
TEST_F(GameInstallTest, TheLibrarysPauseEndsAStalledInstallationAndListsItAsPaused) {
    using namespace std::chrono_literals;
    const auto offer = publish_stalling(good_entries);
    // Uses the fixture's root folder and key, so the library's download lies where
    // folders.partial_package points and the package verifies against the same key.
    const auto library =
        std::make_shared<GameLibrary>(LibrarySettings{folders.root(), transfer, key.pubkey_setting()},
                                      [](std::int64_t, const std::filesystem::path&,
                                         const std::filesystem::path&) -> Result<Ok> { return Ok{}; });

    std::mutex mutex;
    std::condition_variable ended;
    std::optional<Outcome> outcome;
    // A successful return means only that the installation was accepted. Its result arrives later
    // through the callback, which is why the outcome is guarded by a mutex and waited for.
    ASSERT_TRUE(library
                    ->install(offer, nullptr,
                              [&](const Outcome& result) {
                                  const std::lock_guard lock(mutex);
                                  outcome = result;
                                  ended.notify_all();
                              })
                    .ok());
    std::error_code ignored;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (std::filesystem::file_size(folders.partial_package(game_id), ignored) < 300'000 &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(library->pause(game_id).ok());
    std::unique_lock lock(mutex);
    // The predicate makes an outcome that arrived before this wait count as well; waiting for the
    // notification alone could miss it.
    ASSERT_TRUE(ended.wait_for(lock, 5s, [&] { return outcome.has_value(); }))
        << "the pause waited for the 20 s stall limit";
    EXPECT_EQ(outcome->status, OutcomeStatus::Paused) << outcome->reason;
    lock.unlock();

    // The job ends just after its outcome is handed over.
    nlohmann::ordered_json::array_t downloads;
    for (int tries = 0; tries < 100; ++tries) {
        downloads = library->status()["downloads"].get<nlohmann::ordered_json::array_t>();
        // The size is tested before the first element is read. The loop gives up after 100 tries
        // of 10 ms, about a second, and the assertions below then report the last state seen.
        if (downloads.size() == 1 && downloads[0]["state"] == "paused") {
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0]["state"], "paused");
    EXPECT_EQ(downloads[0]["done"], 400'000);
    EXPECT_EQ(downloads[0]["total"], offer.size);
}

TEST_F(GameInstallTest, ChangedFilesAreRepairedAndTheGamesOwnFilesKept) {
    const auto offer = publish(good_entries);
    ASSERT_TRUE(install(offer).ok());
    const auto folder = folders.game(game_id);
    test_support::write_file(folder / "data/level.dat", "changed");
    std::filesystem::remove(folder / "bin/game");
    // This file is not part of the package, so changed_files must not list it and the repair must
    // not touch it.
    test_support::write_file(folder / "save.dat", "the player's progress");

    const auto changed = changed_files(folders, game_id);
    ASSERT_TRUE(changed.ok());
    // An altered file and a missing one are reported alike, by their paths within the game's
    // folder.
    EXPECT_EQ(*changed, (std::vector<std::string>{"bin/game", "data/level.dat"}));

    // The first installation used up its download, so the repair has to fetch and verify the
    // package again before it can take files from it.
    auto downloaded = download_package(folders, offer, transfer, StopFlag{}, nullptr);
    ASSERT_TRUE(downloaded.ok());
    const auto promise = verify_package(folders, offer, *downloaded, key.pubkey_setting());
    ASSERT_TRUE(promise.ok());
    ASSERT_TRUE(repair_from(folders, *downloaded, *promise, *changed).ok());
    EXPECT_TRUE(changed_files(folders, game_id).value().empty());
    EXPECT_EQ(test_support::read_file(folder / "save.dat"), "the player's progress");
    EXPECT_FALSE(std::filesystem::exists(folders.unpacking(game_id)));
}

// A package installed over the installed copy (a new version, or a copy whose record is
// lost) keeps what the game wrote in its folder, and drops what only the old version had.
TEST_F(GameInstallTest, InstallingOverAnInstalledCopyKeepsThePlayersFiles) {
    for (const bool record_lost : {false, true}) {
        SCOPED_TRACE(record_lost ? "record lost" : "record kept");
        auto old_entries = good_entries;
        // Only the first of the two packages has this file, so what becomes of it shows how the
        // second installation treats leftovers.
        old_entries.push_back({"data/old-only.dat", "gone in the new version"});
        ASSERT_TRUE(install(publish(old_entries)).ok());
        const auto folder = folders.game(game_id);
        std::filesystem::create_directories(folder / "saves");
        test_support::write_file(folder / "saves/slot1.sav", "the player's progress");
        if (record_lost) {
            std::filesystem::remove(folder / std::string(record_file_name));
        }

        const auto installed = install(publish(good_entries));
        ASSERT_TRUE(installed.ok()) << installed.error().text;
        EXPECT_EQ(test_support::read_file(folder / "saves/slot1.sav"), "the player's progress");
        // The record tells which files came from the old package. With it the file is known to be
        // outdated and is removed; without it the file looks like one the game wrote, and it
        // stays.
        EXPECT_EQ(std::filesystem::exists(folder / "data/old-only.dat"), record_lost);
        EXPECT_TRUE(changed_files(folders, game_id).value().empty());
        ASSERT_TRUE(uninstall(folders, game_id).ok());
    }
}

TEST_F(GameInstallTest, NotEnoughSpaceSaysHowMuchIsNeededAndFree) {
    // 2^50 bytes is a pebibyte, more than a test machine has free. The figures in the message
    // depend on the disk, so only the words around them are compared.
    const auto refused = check_free_space(folders, 1000, std::uint64_t{1} << 50);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, FailureKind::Space);
    EXPECT_TRUE(refused.error().text.starts_with("Espace disque insuffisant : "));
    EXPECT_NE(refused.error().text.find(" nécessaires, "), std::string::npos) << refused.error().text;
    EXPECT_TRUE(check_free_space(folders, 1000, 1000).ok());
}

TEST_F(GameInstallTest, ALaunchPathThatLeavesTheFolderIsRefused) {
    ASSERT_TRUE(install(publish(good_entries)).ok());
    const auto folder = folders.game(game_id);
    std::filesystem::remove(folder / "bin/game");
    // The swap is made after a good installation, so the check under test is the one at launch.
    // The target is a real program: the refusal is about where it lies, not about a missing file.
    std::filesystem::create_symlink("/bin/sh", folder / "bin/game");
    EXPECT_FALSE(launch_path(folders, game_id).ok());
}

// A small tmpfs mounted as the games folder, so the disk fills up for real.
class FullDisk {
public:
    FullDisk(const std::filesystem::path& folder, const char* size) : m_folder(folder) {
        // mount needs an existing folder as its mount point.
        std::filesystem::create_directories(folder);
        const auto mounted = platform::run_to_end(
            {"/bin/mount", "-t", "tmpfs", "-o", std::string("size=") + size, "tmpfs", folder.string()});
        m_mounted = mounted && mounted->exit_code == 0;
    }
    // Unmounts only what this object mounted. As a local of the test it is destroyed before the
    // fixture and its scratch folder, also when an assertion ends the test early.
    ~FullDisk() {
        if (m_mounted) {
            (void)platform::run_to_end({"/bin/umount", m_folder.string()});
        }
    }
    // A copy would unmount the same folder a second time.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    [[nodiscard]] bool mounted() const { return m_mounted; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

TEST_F(GameInstallTest, AFullDiskFailsCleanlyDuringDownloadAndDuringUnpacking) {
    if (!platform::running_as_root()) {
        GTEST_SKIP()
            << "mounting a small tmpfs as the games folder needs root; the full-disk cases were not run";
    }
    const FullDisk disk(folders.root(), "512k");
    // Must stop the test: without the mount the cases would write to the real disk, which has no
    // reason to fill up.
    ASSERT_TRUE(disk.mounted()) << "cannot mount a tmpfs on " << folders.root();
    // The tmpfs holds 524,288 bytes. A package of some 800,000 runs out while it is being
    // downloaded; one of some 300,000 fits, but with its unpacked copy beside it needs about
    // 600,000.
    const struct {
        const char* what;
        std::size_t data_size;
    } cases[] = {
        {"during the download", 800'000}, // the package alone does not fit
        {"during unpacking", 300'000},    // the package fits, not the package and the game
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto offer =
            publish({{"bin/game", "#!/bin/sh\n", AE_IFREG, 0755}, {"data", incompressible(c.data_size)}});
        const auto result = install(offer);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, FailureKind::Disk) << result.error().text;
        // The clean-up is also what the second case depends on, since leftovers of the first would
        // take up the same small disk.
        expect_nothing_left();
    }
}

} // namespace
} // namespace brambledock::games
