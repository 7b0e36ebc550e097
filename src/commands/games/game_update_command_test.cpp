// games|update over the bridge: an installed game taken along its signed patch to the offered
// version, its save kept; refusals of what cannot be updated.
#include "commands/bridge_fixture.h"
#include "commands/games/games.h"
#include "commands/games/update_test_game.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace brambledock::commands {
namespace {

using bridge::Json;
namespace fs = std::filesystem;

// Differs from the installed level in both content and length, so a file that was not replaced, or
// only in part, does not compare equal.
const std::string level_2 = "level two, longer than the first\n";

// The bare component without a download queue, so an update starts at once. Game 4 is installed as
// 1.0.0, and a local server holds the patch that leads to 1.1.0.
class GameUpdateCommandTest : public ::testing::Test {
protected:
    GameUpdateCommandTest() {
        games::LibrarySettings settings;
        settings.root = scratch / "games";
        settings.transfer.policy.max_bytes = 1 << 20;
        // The test server speaks plain HTTP on this machine, which the transfer policy has to
        // allow explicitly.
        settings.transfer.policy.loopback_http = delivery::LoopbackHttp::Allowed;
        // The library gets the public half of the key that signs the offers below; with another
        // key they would not verify.
        settings.games_pubkey = key.pubkey_setting();
        library = std::make_shared<games::GameLibrary>(
            settings, [](std::int64_t, const fs::path&, const fs::path&) -> Result<Ok> { return Ok{}; });
        h.bridge.register_component(
            make_games_component(library, [](const fs::path&) -> Result<Ok> { return Ok{}; }));
        test_game::install_update_game(scratch / "games" / "4", "slot 1\n");
        patch = test_game::whole_level_patch(level_2, level_2.size());
        // The handler reads `patch` when a request comes in, so it sends what the member holds at
        // that moment.
        server.routes().Get("/patch", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(patch, "application/octet-stream");
        });
        server.start();
    }

    // Signs the current content of `patch`, so the patch has to be complete before this is called.
    Json offer() { return test_game::signed_update_offer(scratch.path(), key, server, patch, 1'000'000); }

    // The update is answered after its handler has returned, so the loop runs until the answer is
    // there, for 10 seconds at most.
    Json call(const std::string& command, Json args) {
        auto sent = h.send(command, std::move(args));
        h.loop.run_until([&] { return sent->answer.has_value(); }, std::chrono::seconds(10));
        return sent->answer ? Json{{"ok", sent->answer->ok}, {"body", sent->answer->body.json()}}
                            : Json("no answer");
    }

    test_support::ScratchDir scratch;
    // The key is made inside the scratch folder, so `scratch` has to stay declared above it.
    test_support::MinisignKey key{scratch.path(), "games"};
    test_support::TestServer server;
    std::string patch;
    std::shared_ptr<games::GameLibrary> library;
    // Declared last and so destroyed first: the bridge goes before the library its component works
    // on.
    test_support::BridgeHarness h;
};

// The answer alone would not prove the update, so the files are read too: the level is the new
// one, the save is untouched and the record names the new version.
TEST_F(GameUpdateCommandTest, TakesTheInstalledGameAlongItsPatchAndKeepsTheSave) {
    const auto answer = call("plugin:games|update", {{"id", 4}, {"offer", offer()}});
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    EXPECT_EQ(answer["body"]["status"], "updated") << answer.dump();
    EXPECT_EQ(answer["body"]["route"], "patches");
    EXPECT_EQ(answer["body"]["version"], "1.1.0");
    const auto game = scratch / "games" / "4";
    EXPECT_EQ(test_support::read_file(game / "level.dat"), level_2);
    EXPECT_EQ(test_support::read_file(game / "saves" / "slot1"), "slot 1\n");
    EXPECT_EQ(games::read_record(game)->version, "1.1.0");
}

// Each case breaks one condition in the order in which the command checks them: no offer, a game
// without a record, and a chain that starts at 0.9.0 while 1.0.0 is installed.
TEST_F(GameUpdateCommandTest, RefusesAGameThatIsNotInstalledOrAnOfferWithoutAChainFromIt) {
    auto other_chain = offer();
    other_chain["patches"][0]["from"] = "0.9.0";
    const struct {
        Json args;
        const char* error;
    } cases[] = {
        {{{"id", 4}}, "invalid args `offer` for command `update`: missing"},
        {{{"id", 5}, {"offer", offer()}}, "Ce jeu n'est pas installé"},
        {{{"id", 4}, {"offer", other_chain}},
         "invalid args `offer` for command `update`: the offered patches"},
    };
    for (const auto& c : cases) {
        const auto answer = call("plugin:games|update", c.args);
        EXPECT_EQ(answer["ok"], false) << c.args.dump();
        // Only the beginning is compared, since the end of the last message comes from the code
        // that reads the offer.
        EXPECT_TRUE(answer["body"].get<std::string>().starts_with(c.error)) << answer.dump();
    }
    // A refused update leaves the installed version as it was.
    EXPECT_EQ(games::read_record(scratch / "games" / "4")->version, "1.0.0");
}

} // namespace
} // namespace brambledock::commands
