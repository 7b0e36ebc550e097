// An update of an installed game ended by SIGKILL at moments spread over it (while each patch
// arrives, once downloaded, while and once staged, the record written, just before and after
// the switch, the old version removed, the leftovers removed): right after each kill the
// game's folder is exactly the old version or exactly the new one with the save kept, and the
// program started again completes the update from the queue it left, resuming a patch cut
// short from its partial file.
#include "games/installed_record.h"
#include "release/content_digest.h"
#include "release/patch_format.h"
#include "test_support/http_server.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zstd.h>

namespace brambledock::patching {
namespace {

namespace fs = std::filesystem;
using release::PatchSource;
using Tree = std::map<std::string, std::string>;

// Names both the game's folder, games/7, and the folder a patch arrives in,
// games/.partial/7.update-0 for the first step.
constexpr std::int64_t game_id = 7;
const std::string program = "#!/bin/sh\necho game\n";
const std::string save_name = "saves/slot1";
// No Version lists this file: expected_tree() adds it to either version, so an update that drops
// or changes the save matches neither.
const std::string save = "slot 1, written by 1.0.0\n";

std::string digest_of(const std::string& text) {
    return release::content_digest_hex({reinterpret_cast<const std::byte*>(text.data()), text.size()});
}

// Bytes that do not compress, so that each patch is large enough to arrive in pieces.
std::string noise(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on every call. version() is called anew for the patches,
    // the offer, the installed copy and the expected trees, and these must agree.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

// With a prefix, the old text serves as a dictionary for this one frame, so the frame holds little
// more than what changed and can be decoded only with the same old text at hand.
std::string frame(const std::string& data, const std::string& prefix = {}) {
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    // The frame ends with a checksum of the contents, so decoding against the wrong old text is
    // noticed.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    if (!prefix.empty()) {
        ZSTD_CCtx_refPrefix(context.get(), prefix.data(), prefix.size());
    }
    // The bound is the largest size a frame of this input can take, so the output cannot run out
    // of room; the string is then cut to the real size.
    std::string out(ZSTD_compressBound(data.size()), '\0');
    out.resize(ZSTD_compress2(context.get(), out.data(), out.size(), data.data(), data.size()));
    return out;
}

// Three versions: 1.1.0 replaces the music, edits the level, drops a file and adds one;
// 1.2.0 edits the level again and replaces the music once more.
struct Version {
    std::string name;
    Tree files; // path -> contents, the program executable
};

// `n` counts from 1 while the middle number of the name counts from 0: version(3) is "1.2.0".
// Version 3 puts text before the level as well, which shifts all of its old contents.
Version version(int n) {
    const std::string level_1 = "level: " + std::string(4000, 'a') + " end of version 1\n";
    Version v{"1." + std::to_string(n - 1) + ".0", {{"bin/game", program}}};
    switch (n) {
    case 1:
        v.files["level.dat"] = level_1;
        v.files["music.ogg"] = noise(300'000, 1);
        v.files["old.dat"] = "dropped in 1.1.0\n";
        break;
    case 2:
        v.files["level.dat"] = level_1 + "more of version 2\n";
        v.files["music.ogg"] = noise(300'000, 2);
        v.files["new.dat"] = "new in 1.1.0\n";
        break;
    default:
        v.files["level.dat"] = "version 3 first " + level_1 + "more of version 2\n";
        v.files["music.ogg"] = noise(300'000, 3);
        v.files["new.dat"] = "new in 1.1.0\n";
        break;
    }
    return v;
}

// From `from` to `to`: equal files from the installed copy, the level as a delta, others whole.
std::string patch_between(const Version& from, const Version& to) {
    release::PatchManifest manifest;
    // Payloads are appended in the order of the manifest's entries, and an entry gives only its
    // payload's size, so the two orders must stay the same.
    std::string payloads;
    for (const auto& [path, contents] : to.files) {
        release::PatchFile file;
        file.path = path;
        file.size = contents.size();
        file.executable = path == "bin/game";
        file.digest = digest_of(contents);
        const auto old = from.files.find(path);
        // Equal files carry no payload. From 1.1.0 to 1.2.0 these are bin/game and new.dat; the
        // level goes as a delta and the music whole.
        if (old != from.files.end() && old->second == contents) {
            file.source = PatchSource::Installed;
            file.from = path;
        } else if (path == "level.dat") {
            file.source = PatchSource::Delta;
            file.from = path;
            // `old` is valid here because each version has a level.dat; a version without one
            // would need another branch.
            file.from_size = old->second.size();
            file.from_digest = digest_of(old->second);
            const auto made = frame(contents, old->second);
            file.payload_size = made.size();
            payloads += made;
        } else {
            file.source = PatchSource::Whole;
            const auto made = frame(contents);
            file.payload_size = made.size();
            payloads += made;
        }
        manifest.files.push_back(file);
    }
    // Goes by the files of the version, not by the folder, so the save is never listed as removed.
    // From 1.0.0 to 1.1.0 the list is just old.dat.
    for (const auto& [path, contents] : from.files) {
        if (!to.files.contains(path)) {
            manifest.removed.push_back(path);
        }
    }
    const auto text = release::encode_patch_manifest(manifest);
    // The header holds the lengths of the manifest text and of the payloads, so it is made last
    // although it goes first.
    const auto header = release::encode_patch_header({text.size(), payloads.size()});
    return std::string(reinterpret_cast<const char*>(header.data()), header.size()) + text + payloads;
}

// What a folder holds, but the record: files by contents, executables marked.
Tree tree_of(const fs::path& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const auto name = entry.path().lexically_relative(folder).generic_string();
        // The record differs from version to version and is checked by itself in version_in().
        if (name == games::record_file_name) {
            continue;
        }
        // The mark goes in front of the contents, so a program that lost its executable bit makes
        // the trees differ.
        const bool executable = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        tree[name] = (executable ? "x " : "") + test_support::read_file(entry.path());
    }
    return tree;
}

// Builds the map tree_of() would give for an intact folder, with the same "x " mark; the two must
// change together.
Tree expected_tree(const Version& v) {
    Tree tree;
    for (const auto& [path, contents] : v.files) {
        tree[path] = (path == "bin/game" ? "x " : "") + contents;
    }
    tree[save_name] = save;
    return tree;
}

// The one version the folder is exactly ("" when none), its record agreeing.
std::string version_in(const fs::path& game, const std::vector<Version>& versions) {
    // Whole maps are compared, so one missing, extra or half-written file gives "". A record that
    // is unreadable or names another version gives "" too.
    const auto tree = tree_of(game);
    const auto record = games::read_record(game);
    for (const auto& v : versions) {
        if (tree == expected_tree(v) && record && record->version == v.name) {
            return v.name;
        }
    }
    return "";
}

// Just one of the two says something: after SIGKILL `exit_code` stays -1, and after a normal exit
// `killed` is false.
struct ChildEnd {
    bool killed = false;
    int exit_code = -1;
};

// The test process plays the server and starts the updating program as a child. For each case the
// order is install_first_version(), write_offer(), then run_child() twice, first with a kill and
// then without. The kill comes either from a checkpoint named in the child's environment or from
// serve(), which runs on a server thread while run_child() waits; hence the atomic members.
class UpdateKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<Version> chain{version(1), version(2), version(3)};
        // patches[0] leads from 1.0.0 to 1.1.0 and patches[1] from 1.1.0 to 1.2.0. They are built
        // before the server starts and not changed later, so its threads read them without a lock.
        for (int step = 0; step < 2; ++step) {
            patches[step] = patch_between(chain[step], chain[step + 1]);
        }
        for (int step = 0; step < 2; ++step) {
            server.routes().Get("/patch-" + std::to_string(step),
                                [this, step](const httplib::Request& request, httplib::Response& response) {
                                    serve(step, request, response);
                                });
        }
        server.start();
    }

    // Serves the patch from the asked offset; when armed for this step, sends half of it, waits
    // until the program has some of it on disk, and ends the program there.
    void serve(int step, const httplib::Request& request, httplib::Response& response) {
        std::size_t from = 0;
        if (request.has_header("Range")) {
            // Skips the six characters of "bytes="; the number ends at the dash, so "bytes=1000-"
            // gives 1000.
            from = std::stoull(request.get_header_value("Range").substr(6));
            resumed_from[step] = from;
        }
        const auto& body = patches[step];
        const bool kill_here = kill_while_receiving == step;
        // Disarmed at the first request, so that the program started again gets the rest of the
        // patch.
        if (kill_here) {
            kill_while_receiving = -1;
        }
        // httplib answers a Range itself, asking the provider from that offset.
        response.set_content_provider(
            body.size(), "application/octet-stream",
            [this, &body, kill_here, step](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (!kill_here) {
                    sink.write(body.data() + offset, length);
                    return true;
                }
                // The other half is never sent, so the patch cannot be complete when the kill
                // comes.
                sink.write(body.data() + offset, length / 2);
                const auto partial = data() / "games/.partial" /
                                     (std::to_string(game_id) + ".update-" + std::to_string(step)) /
                                     ".partial" / (std::to_string(game_id) + ".package");
                // Waits up to 500 times 10 ms, five seconds. Killed while the bytes were still on
                // their way, the program would leave nothing to resume from, and the check of
                // `resumed_from` at the end would fail.
                for (int i = 0; i < 500; ++i) {
                    std::error_code error;
                    // On failure file_size() returns the largest value, which is also above 0, so
                    // `error` must be looked at too while the file does not exist yet.
                    if (fs::file_size(partial, error) > 0 && !error) {
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ::kill(child.load(), SIGKILL);
                // Ends the answer here, short of the announced length.
                return false;
            });
    }

    fs::path data() const { return scratch / "data"; }

    void install_first_version() {
        // Clears the queue and partial files of the case before, so each case starts from a plain
        // 1.0.0.
        fs::remove_all(data());
        const auto game = data() / "games" / std::to_string(game_id);
        const auto first = version(1);
        std::vector<games::InstalledFile> files;
        std::uint64_t size = 0;
        for (const auto& [path, contents] : first.files) {
            test_support::write_file(game / path, contents);
            files.push_back({path, contents.size(), digest_of(contents)});
            size += contents.size();
        }
        // The patches and expected_tree() both take the program as executable, so the installed
        // copy has to be.
        fs::permissions(game / "bin/game", fs::perms::owner_all);
        // Written after the loop, so the record does not know the save, as with a file the game
        // made itself.
        test_support::write_file(game / save_name, save);
        ASSERT_TRUE(games::write_record(game, {game_id, first.name, "bin/game", 100, size, files}).ok());
        // An offset left from an earlier case could otherwise pass for a resumed download in this
        // one.
        resumed_from[0] = 0;
        resumed_from[1] = 0;
    }

    fs::path write_offer() {
        nlohmann::json steps = nlohmann::json::array();
        const std::vector<Version> chain{version(1), version(2), version(3)};
        for (int step = 0; step < 2; ++step) {
            const auto file = scratch / ("patch-" + std::to_string(step));
            // The signature is made over a file, so the patch is written out first; the bytes
            // signed are the ones serve() sends.
            test_support::write_file(file, patches[step]);
            // The signed comment ties a patch to its step. For step 0 it reads "game:7
            // platform:linux-x86_64 from:1.0.0 version:1.1.0 launch:bin/game
            // installed_size:700000".
            const auto comment =
                "game:" + std::to_string(game_id) + " platform:linux-x86_64 from:" + chain[step].name +
                " version:" + chain[step + 1].name + " launch:bin/game installed_size:700000";
            steps.push_back({{"from", chain[step].name},
                             {"version", chain[step + 1].name},
                             {"size", patches[step].size()},
                             {"signature", key.sign(file, test_support::SignatureKind::Prehashed, comment)},
                             {"url", server.url("/patch-" + std::to_string(step))}});
        }
        // SetUp() adds no route for /package, so the update is meant to go through the two patches
        // of about 300 KB each, against a stated 100 MB for the package.
        const nlohmann::json offer = {{"id", game_id},
                                      {"version", chain[2].name},
                                      {"size", 100'000'000},
                                      {"installed_size", 700'000},
                                      {"signature", steps[1]["signature"]},
                                      {"url", server.url("/package")},
                                      {"patches", steps}};
        const auto path = scratch / "offer.json";
        test_support::write_file(path, offer.dump());
        return path;
    }

    ChildEnd run_child(const fs::path& offer, const std::string& kill_at) {
        const auto pid = ::fork();
        if (pid == 0) {
            // Set after the fork, so the test's own environment stays as it was. Without a point
            // the variable is removed, so that an inherited one cannot kill the second run.
            if (!kill_at.empty()) {
                ::setenv("BRAMBLEDOCK_KILL_AT", kill_at.c_str(), 1);
            } else {
                ::unsetenv("BRAMBLEDOCK_KILL_AT");
            }
            // Named strings, because execl() needs the characters to be alive when it is called.
            const std::string data_text = data().string();
            const std::string offer_text = offer.string();
            ::execl(BRAMBLEDOCK_UPDATE_KILL_CHILD, BRAMBLEDOCK_UPDATE_KILL_CHILD, data_text.c_str(),
                    offer_text.c_str(), key.pubkey_setting().c_str(), nullptr);
            ::_exit(127);
        }
        // Tells serve() which process to end.
        child = pid;
        int status = 0;
        ::waitpid(pid, &status, 0);
        child = 0;
        // A program that could not be started shows as exit code 127 and not as killed, so the
        // test does not take it for a kill.
        return {WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    // A missing .partial folder sets `error` and gives an empty list, which counts as nothing left
    // over.
    std::vector<std::string> update_leftovers() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data() / "games/.partial", error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Declared before `key`, which is built from its path; members are initialized in the order of
    // declaration.
    test_support::ScratchDir scratch;
    test_support::MinisignKey key{scratch.path(), "games"};
    test_support::TestServer server;
    std::array<std::string, 2> patches;
    // The step whose next request ends the program, or -1 for none.
    std::atomic<int> kill_while_receiving{-1};
    std::atomic<pid_t> child{0};
    // The offset last asked for with a Range header, by step; 0 when there was none.
    std::array<std::atomic<std::size_t>, 2> resumed_from{};
};

TEST_F(UpdateKillTest, AKillAnywhereLeavesOneWholeVersionAndTheNextStartCompletesTheUpdate) {
    // 1.1.0 is left out on purpose: both patches are staged before the one switch, so a folder
    // holding the middle version gives "" and fails.
    const std::vector<Version> both{version(1), version(3)};
    // The cases follow the course of the update. A checkpoint passed once per patch carries a
    // count: "files-staged:2" is the second patch. The expected version changes once, between
    // "switching:1" and "switched:1".
    const struct {
        const char* kill_at; // a checkpoint and its n-th time, or "receiving-<step>"
        const char* left;    // the version the folder must be right after the kill
    } cases[] = {
        {"receiving-0", "1.0.0"},     {"downloaded:1", "1.0.0"}, {"files-staged:1", "1.0.0"},
        {"staged:1", "1.0.0"},        {"receiving-1", "1.0.0"},  {"files-staged:2", "1.0.0"},
        {"record-staged:1", "1.0.0"}, {"switching:1", "1.0.0"},  {"switched:1", "1.2.0"},
        {"old-removed:1", "1.2.0"},   {"tidied:1", "1.2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kill_at);
        install_first_version();
        const auto offer = write_offer();
        const std::string point = c.kill_at;
        const bool while_receiving = point.starts_with("receiving-");
        // "receiving-1" arms step 1; checkpoint cases set -1, so the server sends everything.
        kill_while_receiving = while_receiving ? point.back() - '0' : -1;

        const auto killed = run_child(offer, while_receiving ? "" : point);
        // A run that got past its point would prove nothing about the kill, so the test stops
        // here.
        ASSERT_TRUE(killed.killed) << "ended with " << killed.exit_code << " before reaching the point";
        const auto game = data() / "games" / std::to_string(game_id);
        EXPECT_EQ(version_in(game, both), c.left);

        // The same offer and data folder, now without a kill: it has to go on from what the first
        // run left.
        const auto resumed = run_child(offer, "");
        ASSERT_EQ(resumed.exit_code, 0);
        EXPECT_EQ(version_in(game, both), "1.2.0");
        EXPECT_TRUE(update_leftovers().empty()) << testing::PrintToString(update_leftovers());
        const auto queue = nlohmann::json::parse(test_support::read_file(data() / "downloads.json"));
        EXPECT_TRUE(queue["items"].empty()) << queue.dump();
        if (while_receiving) {
            // The patch cut short went on from its partial file, not from its start.
            EXPECT_GT(resumed_from[point.back() - '0'].load(), 0U);
        }
    }
}

} // namespace
} // namespace brambledock::patching
