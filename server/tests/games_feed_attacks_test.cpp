// The games component held to the signed games feed, against the real store (which publishes
// and timestamps the feed) and the real minisign: a game file the feed does not list, a package
// and a patch each listed in a feed of its own, a replayed or expired feed, and a file longer than
// listed from a file server that sends no length (cut in the middle of the body); each refused
// with its own words, nothing installed. The files themselves come from a small loopback file
// server: the fault it plays is outside the store.
#include "commands/bridge_fixture.h"
#include "commands/games/games.h"
#include "commands/games/games_feed_gate.h"
#include "release/byte_text.h"
#include "server/releases/feed_files.h"
#include "server/tests/feed_publisher.h"
#include "server/tests/test_store.h"
#include "test_support/archive_writer.h"
#include "test_support/http_server.h"
#include "update/check/signed_feed.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace brambledock::store::testing {
namespace {

using bridge::Json;

constexpr std::int64_t game_id = 7;

std::string shell_word(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// A file the store's publisher made: its bytes, its signature (Base64, as the store's answer
// carries it) and its name on the file server.
struct GameFile {
    std::string name;
    std::string content;
    std::string signature;
    ListedFile listed() const { return {name, content, std::nullopt}; }
};

class GamesFeedAttacks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!publisher.ready()) {
            GTEST_SKIP() << "minisign is not installed";
        }
        files.routes().Get(R"(/files/(.+))",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               const auto found = served.find(request.matches[1].str());
                               if (found == served.end()) {
                                   response.status = 404;
                                   return;
                               }
                               response.set_content(found->second, "application/octet-stream");
                           });
        // Whatever is asked, more bytes than any listed size, in chunks: no Content-Length
        // tells the program in advance, so the cut can only come in the middle of the body.
        // Past `pace_after` each chunk waits a little, so that what the server counts as sent
        // is what reached the program rather than what the sockets' buffers held.
        files.routes().Get("/endless/(.+)", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                    const std::string piece(16 * 1024, 'z');
                    if (endless_sent >= pace_after) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    if (!sink.write(piece.data(), piece.size())) {
                        return false;
                    }
                    endless_sent += piece.size();
                    return endless_sent < (64u << 20);
                });
        });
        files.start();

        games::LibrarySettings settings;
        settings.root = folder.path() / "data" / "games";
        settings.games_pubkey = publisher.feed_key().setting;
        settings.transfer.policy.loopback_http = delivery::LoopbackHttp::Allowed;
        settings.transfer.policy.max_bytes = std::uint64_t{1} << 30;
        library = std::make_shared<games::GameLibrary>(
            settings,
            [](std::int64_t, const std::filesystem::path&, const std::filesystem::path&) -> Result<Ok> {
                return Ok{};
            });
        gate = std::make_shared<commands::GamesFeedGate>(
            commands::GamesFeedSettings{store.address() + "/api/feed.php?name=games",
                                        publisher.feed_key().setting, publisher.feed_key().setting,
                                        state_file(), "linux-x86_64"},
            settings.transfer);
        harness.bridge.register_component(commands::make_games_component(
            library, [](const std::filesystem::path&) -> Result<Ok> { return Ok{}; }, nullptr, gate));
    }

    std::filesystem::path state_file() const { return folder.path() / "data" / "games-feed.json"; }

    // Signs `file` with the games key and this trusted comment, as a publisher does.
    std::string sign(const std::filesystem::path& file, const std::string& comment) const {
        const auto command = "minisign -S -s " + shell_word(publisher.feed_key().secret_key) + " -m " +
                             shell_word(file) + " -x " + shell_word(file.string() + ".minisig") + " -t '" +
                             comment + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return release::to_base64(read_file(file.string() + ".minisig"));
    }

    // A package of the game at `version` whose program says `words`, with `data_bytes` of data
    // that does not compress, served by the file server.
    GameFile package(const std::string& version, const std::string& words, std::size_t data_bytes = 0) {
        const auto name = "game-" + version + ".tar.zst";
        std::string data(data_bytes, '\0');
        std::mt19937 random(static_cast<unsigned>(words.size()));
        for (auto& byte : data) {
            byte = static_cast<char>(random());
        }
        const auto file = test_support::write_archive(
            folder.path() / (words + "-" + name),
            {{"bin/game", "#!/bin/sh\necho " + words + "\n", 0100000, 0755}, {"data.bin", data}});
        GameFile made{name, read_file(file), ""};
        made.signature = sign(file, "game:7 version:" + version + " launch:bin/game installed_size:" +
                                        std::to_string(4096 + data_bytes) + " platform:linux-x86_64");
        served[name] = made.content;
        return made;
    }

    // A patch from `from` to `version` (the applier never sees it: the feed refuses it first).
    GameFile patch(const std::string& from, const std::string& version, const std::string& words) {
        const auto name = "game-" + from + "-" + version + ".patch";
        const auto file = folder.path() / (words + "-" + name);
        std::ofstream(file, std::ios::binary) << "patch bytes " << words;
        GameFile made{name, read_file(file), ""};
        made.signature = sign(file, "game:7 platform:linux-x86_64 from:" + from + " version:" + version +
                                        " launch:bin/game installed_size:4096");
        served[name] = made.content;
        return made;
    }

    // The store publishes a games feed listing the game at `version` with `listed`.
    void publish_feed(std::uint64_t sequence, const std::string& version,
                      const std::vector<ListedFile>& listed) {
        FeedContent content;
        content.sequence = sequence;
        content.products = {{"7/linux-x86_64", version, listed}};
        const auto imported = publisher.import(content, std::nullopt, "games");
        ASSERT_EQ(imported.code, 0) << imported.err;
        const auto stamped = publisher.timestamp(24, std::nullopt, "games");
        ASSERT_EQ(stamped.code, 0) << stamped.err;
    }

    release::SignedFeed served_feed() const { return *read_published_feed(store.release_folder(), "games"); }

    // What an attacker in front of the store serves instead.
    void serve_instead(const release::SignedFeed& feed) {
        const auto feeds = feed_folder(store.release_folder());
        std::ofstream(feeds / "games.json", std::ios::binary) << feed.feed;
        std::ofstream(feeds / "games.json.minisig", std::ios::binary) << feed.feed_signature;
        std::ofstream(feeds / "games.timestamp.json", std::ios::binary) << feed.timestamp;
        std::ofstream(feeds / "games.timestamp.json.minisig", std::ios::binary) << feed.timestamp_signature;
    }

    static Json offer_of(const std::string& version, const GameFile& file, const std::string& url) {
        return {{"version", version},
                {"size", file.content.size()},
                {"installed_size", 1 << 20},
                {"signature", file.signature},
                {"url", url},
                {"launch", "bin/game"}};
    }
    Json offer_of(const std::string& version, const GameFile& file) const {
        return offer_of(version, file, files.url("/files/" + file.name + "?user=1&sig=00"));
    }
    Json patch_step(const std::string& from, const std::string& version, const GameFile& file) const {
        return {{"from", from},
                {"version", version},
                {"size", file.content.size()},
                {"signature", file.signature},
                {"url", files.url("/files/" + file.name)}};
    }

    // The command's answer body, once it comes (the feed is fetched on a thread of its own).
    Json call(const std::string& command, Json args) {
        auto sent = harness.send("plugin:games|" + command, std::move(args));
        harness.loop.run_until([&] { return sent->answer.has_value(); }, std::chrono::seconds(30));
        if (!sent->answer) {
            return "no answer";
        }
        return sent->answer->ok ? sent->answer->body.json() : Json{{"error", sent->answer->body.json()}};
    }

    std::optional<std::string> installed_version() const {
        auto record = games::read_record(library->folders().game(game_id));
        return record ? std::optional(record->version) : std::nullopt;
    }

    TestStore store;
    TemporaryFolder folder;
    FeedPublisher publisher{store, folder.path()};
    test_support::TestServer files;
    std::map<std::string, std::string> served;
    std::atomic<std::uint64_t> endless_sent{0};
    std::atomic<std::uint64_t> pace_after{0};
    std::shared_ptr<games::GameLibrary> library;
    std::shared_ptr<commands::GamesFeedGate> gate;
    test_support::BridgeHarness harness;
};

constexpr std::string_view refused = "Le paquet ne peut pas être installé : ";

TEST_F(GamesFeedAttacks, EachAttackOnAGameIsRefusedForItsOwnReasonAndNothingIsInstalled) {
    // 1.0.0 listed and installed; then 1.1.0 published with a patch (sequence 2), and published
    // again, rebuilt under the same names and sizes (sequence 3).
    const auto first = package("1.0.0", "one");
    publish_feed(1, "1.0.0", {first.listed()});
    const auto installed = call("install", {{"id", game_id}, {"offer", offer_of("1.0.0", first)}});
    ASSERT_EQ(installed["status"], "installed") << installed.dump();
    EXPECT_EQ(update::load_feed_state(state_file(), "", "games").sequence, 1u);

    const auto package_2 = package("1.1.0", "feed-2");
    const auto patch_2 = patch("1.0.0", "1.1.0", "feed-2");
    publish_feed(2, "1.1.0", {package_2.listed(), patch_2.listed()});
    const auto kept = served_feed();
    const auto package_3 = package("1.1.0", "feed-3");
    const auto patch_3 = patch("1.0.0", "1.1.0", "feed-3");
    publish_feed(3, "1.1.0", {package_3.listed(), patch_3.listed()});
    const auto current = served_feed();

    const auto update_offer = [&](const GameFile& whole, const GameFile& step) {
        auto offer = offer_of("1.1.0", whole);
        offer["patches"] = Json::array({patch_step("1.0.0", "1.1.0", step)});
        return Json{{"id", game_id}, {"offer", offer}};
    };
    auto unlisted = package("1.1.0", "unlisted");
    unlisted.name = "game-1.1.0-unlisted.tar.zst";
    served[unlisted.name] = unlisted.content;
    served[package_3.name] = package_3.content;

    const struct {
        const char* what;
        std::function<void()> serve;
        std::string command;
        Json args;
        std::string reason; // the French words on screen
    } attacks[] = {
        {"a game file not listed", [&] { serve_instead(current); }, "install",
         Json{{"id", game_id}, {"offer", offer_of("1.1.0", unlisted)}},
         "il ne figure pas dans la liste signée des jeux"},
        {"the same, beside a chain of patches that does not read", [&] { serve_instead(current); }, "install",
         Json{{"id", game_id},
              {"offer",
               [&] {
                   auto offer = offer_of("1.1.0", unlisted);
                   offer["patches"] = "none";
                   return offer;
               }()}},
         "il ne figure pas dans la liste signée des jeux"},
        {"a package of this feed with a patch of the one before", [&] { serve_instead(current); }, "update",
         update_offer(package_3, patch_2),
         "il mêle des fichiers qui ne figurent pas ensemble dans la liste signée des jeux"},
        {"a patch of this feed with a package of the one before", [&] { serve_instead(current); }, "update",
         update_offer(package_2, patch_3),
         "il mêle des fichiers qui ne figurent pas ensemble dans la liste signée des jeux"},
        {"the games feed seen before, replayed", [&] { serve_instead(kept); }, "update",
         update_offer(package_2, patch_2),
         "la liste signée des jeux est plus ancienne qu'une liste déjà reçue"},
        {"no games feed at all",
         [&] { std::filesystem::remove(feed_folder(store.release_folder()) / "games.json"); }, "install",
         Json{{"id", game_id}, {"offer", offer_of("1.1.0", package_3)}},
         "la liste signée des jeux n'a pas pu être obtenue du magasin"},
    };
    for (const auto& attack : attacks) {
        attack.serve();
        const auto answer = call(attack.command, attack.args);
        EXPECT_EQ(answer["status"], "failed") << attack.what << ": " << answer.dump();
        EXPECT_EQ(answer["reason"], "feed") << attack.what;
        EXPECT_EQ(answer["message"], std::string(refused) + attack.reason) << attack.what;
        EXPECT_EQ(installed_version(), "1.0.0") << attack.what;
        EXPECT_EQ(update::load_feed_state(state_file(), "", "games").sequence, 3u) << attack.what;
    }
    EXPECT_TRUE(library->status()["downloads"].empty());

    // The combination the current feed lists goes through.
    serve_instead(current);
    const auto updated = call("update", update_offer(package_3, patch_3));
    EXPECT_NE(updated["reason"], "feed") << updated.dump();
    const auto whole = call("install", {{"id", game_id}, {"offer", offer_of("1.1.0", package_3)}});
    EXPECT_EQ(whole["status"], "installed") << whole.dump();
    EXPECT_EQ(installed_version(), "1.1.0");
}

TEST_F(GamesFeedAttacks, AFileLongerThanListedIsCutInTheMiddleOfTheBody) {
    // Large enough that the cut comes after many pieces of the body, not at its first.
    const auto listed = package("1.0.0", "one", 600 * 1024);
    publish_feed(1, "1.0.0", {listed.listed()});
    pace_after = listed.content.size();
    std::uint64_t received = 0;
    auto sent = harness.send("plugin:games|install",
                             {{"id", game_id},
                              {"offer", offer_of("1.0.0", listed, files.url("/endless/" + listed.name))},
                              {"onProgress", "__CHANNEL__:1"}});
    harness.loop.run_until([&] { return sent->answer.has_value(); }, std::chrono::seconds(30));
    ASSERT_TRUE(sent->answer);
    const auto answer = sent->answer->body.json();
    EXPECT_EQ(answer["status"], "failed") << answer.dump();
    EXPECT_EQ(answer["reason"], "package");
    EXPECT_EQ(answer["message"], "Le paquet est plus grand que la taille annoncée");
    for (const auto& script : harness.page_log) {
        const auto at = script.find("\"done\":");
        if (at != std::string::npos) {
            received = std::max<std::uint64_t>(received, std::stoull(script.substr(at + 7)));
        }
    }
    EXPECT_LE(received, listed.content.size());
    EXPECT_GT(endless_sent.load(), listed.content.size()) << "the server sent more than listed";
    EXPECT_LE(endless_sent.load(), listed.content.size() + 64 * 1024) << "the transfer went on past the cut";
    EXPECT_FALSE(installed_version());
    EXPECT_FALSE(std::filesystem::exists(library->folders().partial_package(game_id)));
}

} // namespace
} // namespace brambledock::store::testing
