// games|update through the download queue, as the program runs it: the update waits for the
// slot an install holds and is listed as an update; paused, it keeps its partial patch and the
// next games|update goes on from it; cancelled, nothing of it is left and the installed
// version is as it was; a game that runs holds the switch until it ends; a staged copy the
// disk cannot hold is refused in French before anything is staged.
#include "commands/bridge_fixture.h"
#include "commands/games/download_commands.h"
#include "commands/games/games.h"
#include "commands/games/update_test_game.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace brambledock::commands {
namespace {

using bridge::Json;
namespace fs = std::filesystem;

const std::string& old_level = test_game::update_level_1;
const std::string slot_save = "slot 1\n";

// Read in binary mode, so no line ending is changed. A file that cannot be opened gives an empty
// text, which matches neither the level nor the save.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Random bytes do not compress: the patch is large enough to be caught half sent.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    // The fixed start value gives the same bytes in each run. The arithmetic wraps at 32 bits, and
    // the top byte is taken because the low bits of such a generator repeat quickly. The first
    // step gives 87628868, whose top byte is 5.
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Runs updates through the bridge, the download queue and a local server, and can stop them at two
// points: `released` holds back the server's answers and `game_running` holds back the switch to
// the new version. Both flags are guarded by `mutex` and announced through `changed`.
class GameUpdateQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        games::LibrarySettings settings;
        settings.root = data() / "games";
        // 16 MiB, well above the patch, which carries a level of 600,000 bytes that do not
        // compress.
        settings.transfer.policy.max_bytes = 1 << 24;
        settings.transfer.policy.loopback_http = delivery::LoopbackHttp::Allowed;
        settings.games_pubkey = key.pubkey_setting();
        library = std::make_shared<games::GameLibrary>(
            settings, [](std::int64_t, const fs::path&, const fs::path&) -> Result<Ok> { return Ok{}; });
        // The gate plays the running game: it reports that the switch has been reached, waits
        // until the game has ended, then does the work and returns true. It holds `mutex` during
        // the work, so `work` must not lock it.
        downloads = start_downloads(
            library, data(), [this](std::int64_t, const games::StopFlag&, const std::function<void()>& work) {
                std::unique_lock lock(mutex);
                switch_waiting = true;
                changed.wait(lock, [this] { return !game_running; });
                work();
                return true;
            });
        h.bridge.register_component(make_games_component(
            library, [](const fs::path&) -> Result<Ok> { return Ok{}; }, downloads));
        test_game::install_update_game(data() / "games" / "4", slot_save);
        patch = test_game::whole_level_patch(new_level, new_level.size());
        server.routes().Get("/patch", [this](const httplib::Request& request, httplib::Response& response) {
            // A transfer that goes on from a partial file asks for a range. Keeping the header
            // lets the tests tell a resumed download from a new one.
            if (request.has_header("Range")) {
                ranges.push_back(request.get_header_value("Range"));
            }
            // Takes the flag and clears it in one step, so one request is held and the next, from
            // the resumed update, is served in full.
            const bool hold_this = hold.exchange(false);
            response.set_content_provider(
                patch.size(), "application/octet-stream",
                [this, hold_this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (!hold_this) {
                        sink.write(patch.data() + offset, length);
                        return true;
                    }
                    // Half, then nothing until the test lets go: the transfer is under way.
                    sink.write(patch.data() + offset, length / 2);
                    // Waits until the test lets go, or 10 seconds. Returning false then breaks the
                    // transfer off, which the client sees as a lost connection.
                    std::unique_lock lock(mutex);
                    changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
                    return false;
                });
        });
        // Another game's package that the server keeps to itself until let go: an install that
        // holds the one transfer slot.
        server.routes().Get("/held-package", [this](const httplib::Request&, httplib::Response& response) {
            // When let go it answers 404, so this install ends as failed and gives its slot back.
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
            response.status = 404;
        });
        server.start();
    }

    // A server handler or the gate may still be waiting when a test ends early. They are released
    // before the members they use are destroyed.
    void TearDown() override { let_go(); }

    // The flags change under the lock, so a thread about to wait cannot miss them. Handlers and
    // gate wait on the same condition variable for different flags, hence notify_all.
    void let_go() {
        {
            const std::lock_guard lock(mutex);
            released = true;
            game_running = false;
        }
        changed.notify_all();
    }

    fs::path data() const { return scratch / "data"; }

    // Describes and signs `patch` as it is now; a test that wants another patch has to replace it
    // first.
    Json offer() { return test_game::signed_update_offer(scratch.path(), key, server, patch, 10'000'000); }

    Json call(const std::string& command, Json args) {
        auto answer = h.call(command, std::move(args));
        return answer ? Json{{"ok", answer->ok}, {"body", answer->body.json()}} : Json("no answer");
    }

    // For commands that were sent earlier and are answered when their download ends. It runs the
    // loop for 10 seconds at most.
    Json wait_for(const std::shared_ptr<test_support::BridgeHarness::Outcome>& sent) {
        h.loop.run_until([&] { return sent->answer.has_value(); }, std::chrono::seconds(10));
        return sent->answer ? Json{{"ok", sent->answer->ok}, {"body", sent->answer->body.json()}}
                            : Json("no answer");
    }

    // Gives null when the game is not in the queue, which is how the tests see that an update has
    // left it.
    Json queue_item(std::int64_t id) {
        const auto queue = call("plugin:games|queue", Json::object());
        for (const auto& item : queue["body"]["items"]) {
            if (item["id"] == id) {
                return item;
            }
        }
        return nullptr;
    }

    // Until the update's patch is half on disk.
    bool update_under_way() {
        // Asks up to 500 times, 10 ms apart, so about 5 seconds at least before giving up.
        // "running" alone is not enough: `done` above 0 shows that bytes of the patch have
        // arrived.
        for (int i = 0; i < 500; ++i) {
            const auto item = queue_item(4);
            if (item.is_object() && item["state"] == "running" && item["done"].get<std::uint64_t>() > 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // When there is no `.partial` folder the error code is set and the list stays empty, which the
    // tests count as nothing left.
    std::vector<std::string> partial_entries() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data() / "games" / ".partial", error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Record, level and save are checked together, because an update stopped halfway could leave
    // the files and the record in disagreement.
    void expect_old_version_intact() {
        const auto game = data() / "games" / "4";
        EXPECT_EQ(games::read_record(game)->version, "1.0.0");
        EXPECT_EQ(file_text(game / "level.dat"), old_level);
        EXPECT_EQ(file_text(game / "saves" / "slot1"), slot_save);
    }

    const std::string new_level = noise(600'000);
    test_support::ScratchDir scratch;
    test_support::MinisignKey key{scratch.path(), "games"};
    test_support::TestServer server;
    std::string patch;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool game_running = false;
    bool switch_waiting = false;
    // Set by the test and taken by a server thread without `mutex`, hence atomic.
    std::atomic<bool> hold{false};
    // The Range headers received for the patch, in order of arrival. The tests read them once the
    // resumed update has answered.
    std::vector<std::string> ranges;
    std::shared_ptr<games::GameLibrary> library;
    std::shared_ptr<GameDownloads> downloads;
    // Declared last, so the bridge is destroyed before the downloads, the library and the server.
    test_support::BridgeHarness h;
};

TEST_F(GameUpdateQueueTest, WaitsForTheSlotOfAnInstallAndIsListedAsAnUpdate) {
    // An offer whose package the server holds back, so that game 5 occupies the transfer slot for
    // as long as the test wants.
    const Json held = {{"version", "2.0.0"},
                       {"size", 1000},
                       {"installed_size", 1000},
                       {"signature", "c2ln"},
                       {"url", server.url("/held-package")}};
    auto install = h.send("plugin:games|install", {{"id", 5}, {"offer", held}});
    auto update = h.send("plugin:games|update", {{"id", 4}, {"offer", offer()}});
    // The condition is never true, so the loop runs its full 200 ms. An update that did not wait
    // for the slot would have time to start.
    h.loop.run_until([] { return false; }, std::chrono::milliseconds(200));
    const auto waiting = queue_item(4);
    EXPECT_EQ(waiting["kind"], "update");
    EXPECT_EQ(waiting["state"], "waiting") << waiting.dump();
    EXPECT_EQ(waiting["total"], patch.size()); // the cheaper route's bytes, not the package's
    EXPECT_EQ(queue_item(5)["kind"], "install");
    let_go(); // the install fails; its slot goes to the update
    const auto answer = wait_for(update);
    EXPECT_EQ(answer["body"]["status"], "updated") << answer.dump();
    EXPECT_EQ(answer["body"]["route"], "patches");
    // The update succeeds although the install before it in the queue failed.
    EXPECT_EQ(wait_for(install)["body"]["status"], "failed");
    EXPECT_EQ(file_text(data() / "games" / "4" / "level.dat"), new_level);
    EXPECT_EQ(file_text(data() / "games" / "4" / "saves" / "slot1"), slot_save);
    // A finished update leaves the queue, unlike a paused or failed one.
    EXPECT_TRUE(queue_item(4).is_null());
}

TEST_F(GameUpdateQueueTest, APausedUpdateKeepsItsPartialPatchAndTheNextUpdateGoesOnFromIt) {
    // Set before the update is sent; otherwise the first request would get the whole patch and
    // there would be nothing to pause.
    hold = true;
    auto first = h.send("plugin:games|update", {{"id", 4}, {"offer", offer()}});
    ASSERT_TRUE(update_under_way());
    EXPECT_EQ(call("plugin:games|pause", {{"id", 4}})["ok"], true);
    // Pausing also answers the `update` command that is still open, with the status "paused".
    EXPECT_EQ(wait_for(first)["body"]["status"], "paused");
    expect_old_version_intact();
    const auto paused = queue_item(4);
    EXPECT_EQ(paused["state"], "paused");
    EXPECT_GT(paused["done"].get<std::uint64_t>(), 0U);

    // The same command with the same offer resumes the paused update. The first request has used
    // up `hold`, so this one runs to its end.
    const auto answer = wait_for(h.send("plugin:games|update", {{"id", 4}, {"offer", offer()}}));
    EXPECT_EQ(answer["body"]["status"], "updated") << answer.dump();
    // The first request had no Range header, so the single entry is the second one's. A start
    // other than 0 shows that the partial patch was used.
    ASSERT_EQ(ranges.size(), 1U);
    EXPECT_NE(ranges[0], "bytes=0-");
    EXPECT_EQ(file_text(data() / "games" / "4" / "level.dat"), new_level);
    // Once the update is done, the partial patch it went on from is cleared away.
    EXPECT_TRUE(partial_entries().empty());
}

// Like the pause above, but the server ends the transfer. The update fails with the reason
// "network" and stays in the queue as failed, and its partial patch serves the next attempt.
TEST_F(GameUpdateQueueTest, AConnectionLostMidPatchFailsWithItsReasonAndTheRetryGoesOnFromThePartialPatch) {
    hold = true;
    auto first = h.send("plugin:games|update", {{"id", 4}, {"offer", offer()}});
    ASSERT_TRUE(update_under_way());
    let_go(); // the server drops the connection
    const auto failed = wait_for(first);
    EXPECT_EQ(failed["body"]["status"], "failed") << failed.dump();
    EXPECT_EQ(failed["body"]["reason"], "network");
    expect_old_version_intact();
    EXPECT_EQ(queue_item(4)["state"], "failed");

    const auto answer = wait_for(h.send("plugin:games|update", {{"id", 4}, {"offer", offer()}}));
    EXPECT_EQ(answer["body"]["status"], "updated") << answer.dump();
    ASSERT_EQ(ranges.size(), 1U);
    EXPECT_NE(ranges[0], "bytes=0-");
}

// Unlike a pause or a lost connection, cancelling removes the partial patch and the queue entry as
// well.
TEST_F(GameUpdateQueueTest, ACancelledUpdateLeavesNothingButTheInstalledVersion) {
    hold = true;
    auto first = h.send("plugin:games|update", {{"id", 4}, {"offer", offer()}});
    ASSERT_TRUE(update_under_way());
    EXPECT_EQ(call("plugin:games|cancel", {{"id", 4}})["ok"], true);
    EXPECT_EQ(wait_for(first)["body"]["status"], "cancelled");
    expect_old_version_intact();
    EXPECT_TRUE(partial_entries().empty()) << testing::PrintToString(partial_entries());
    EXPECT_TRUE(queue_item(4).is_null());
}

TEST_F(GameUpdateQueueTest, ARunningGameHoldsTheSwitchUntilItEnds) {
    // Set before the update is sent, so the gate finds the game running when it is reached.
    game_running = true;
    auto update = h.send("plugin:games|update", {{"id", 4}, {"offer", offer()}});
    for (int i = 0; i < 500; ++i) {
        // The lock lasts for this `if` statement only. It is released before the sleep, so the
        // gate can take it and set the flag.
        if (const std::lock_guard lock(mutex); switch_waiting) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        // In a block of its own, so that the mutex is free again while the loop runs below.
        const std::lock_guard lock(mutex);
        ASSERT_TRUE(switch_waiting);
    }
    // Everything is staged, and the game still plays its installed version.
    h.loop.run_until([] { return false; }, std::chrono::milliseconds(100));
    // The command stays unanswered as long as the gate waits, and the installed files are still
    // the old ones.
    EXPECT_FALSE(update->answer.has_value());
    expect_old_version_intact();
    let_go();
    EXPECT_EQ(wait_for(update)["body"]["status"], "updated");
    EXPECT_EQ(games::read_record(data() / "games" / "4")->version, "1.1.0");
}

TEST_F(GameUpdateQueueTest, AStagedCopyTheDiskCannotHoldIsRefusedBeforeAnythingIsStaged) {
    // The level's size is stated as 2^52 bytes, 4 PiB, in place of its real 600,000, which is more
    // than the test's disk has free. The patch is replaced before offer() signs it.
    patch = test_game::whole_level_patch(new_level, std::uint64_t{1} << 52);
    const auto answer = wait_for(h.send("plugin:games|update", {{"id", 4}, {"offer", offer()}}));
    EXPECT_EQ(answer["body"]["status"], "failed") << answer.dump();
    EXPECT_EQ(answer["body"]["reason"], "space");
    // Only the beginning is compared; what follows the colon is left open.
    EXPECT_TRUE(answer["body"]["message"].get<std::string>().starts_with("Espace disque insuffisant : "))
        << answer.dump();
    expect_old_version_intact();
    // Nothing remains in the partial folder, neither staged files nor the patch itself.
    EXPECT_TRUE(partial_entries().empty()) << testing::PrintToString(partial_entries());
}

} // namespace
} // namespace brambledock::commands
