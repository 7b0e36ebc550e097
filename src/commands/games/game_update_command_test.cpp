// games|update over the bridge: an installed game taken along its signed patch to the offered
// version, its save kept; refusals of what cannot be updated.
#include "commands/bridge_fixture.h"
#include "commands/games/games.h"
#include "release/content_digest.h"
#include "release/patch_format.h"
#include "test_support/http_server.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <zstd.h>

namespace brambledock::commands {
namespace {

using bridge::Json;
namespace fs = std::filesystem;

const std::string program = "#!/bin/sh\necho game\n";
const std::string level_1 = "level one\n";
const std::string level_2 = "level two, longer than the first\n";

std::string digest_of(const std::string& text) {
    return release::content_digest_hex({reinterpret_cast<const std::byte*>(text.data()), text.size()});
}

// 1.0.0 -> 1.1.0: the program kept, the level sent whole.
std::string patch_bytes() {
    std::string frame(ZSTD_compressBound(level_2.size()), '\0');
    frame.resize(ZSTD_compress(frame.data(), frame.size(), level_2.data(), level_2.size(), 3));
    release::PatchFile kept;
    kept.path = "bin/game";
    kept.size = program.size();
    kept.executable = true;
    kept.digest = digest_of(program);
    kept.source = release::PatchSource::Installed;
    kept.from = "bin/game";
    release::PatchFile level;
    level.path = "level.dat";
    level.size = level_2.size();
    level.digest = digest_of(level_2);
    level.source = release::PatchSource::Whole;
    level.payload_size = frame.size();
    release::PatchManifest manifest;
    manifest.files = {kept, level};
    const auto text = release::encode_patch_manifest(manifest);
    const auto header = release::encode_patch_header({text.size(), frame.size()});
    return std::string(reinterpret_cast<const char*>(header.data()), header.size()) + text + frame;
}

class GameUpdateCommandTest : public ::testing::Test {
protected:
    GameUpdateCommandTest() {
        games::LibrarySettings settings;
        settings.root = scratch / "games";
        settings.transfer.policy.max_bytes = 1 << 20;
        settings.transfer.policy.loopback_http = delivery::LoopbackHttp::Allowed;
        settings.games_pubkey = key.pubkey_setting();
        library = std::make_shared<games::GameLibrary>(
            settings, [](std::int64_t, const fs::path&, const fs::path&) -> Result<Ok> { return Ok{}; });
        h.bridge.register_component(
            make_games_component(library, [](const fs::path&) -> Result<Ok> { return Ok{}; }));
        const auto game = scratch / "games" / "4";
        fs::create_directories(game / "bin");
        fs::create_directories(game / "saves");
        test_support::write_file(game / "bin" / "game", program);
        fs::permissions(game / "bin" / "game", fs::perms::owner_all);
        test_support::write_file(game / "level.dat", level_1);
        test_support::write_file(game / "saves" / "slot1", "slot 1\n");
        EXPECT_TRUE(games::write_record(game, {4,
                                               "1.0.0",
                                               "bin/game",
                                               100,
                                               program.size() + level_1.size(),
                                               {{"bin/game", program.size(), digest_of(program)},
                                                {"level.dat", level_1.size(), digest_of(level_1)}}})
                        .ok());
        patch = patch_bytes();
        server.routes().Get("/patch", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(patch, "application/octet-stream");
        });
        server.start();
    }

    Json offer() {
        const auto file = scratch / "signed.patch";
        std::ofstream(file, std::ios::binary) << patch;
        const auto signature =
            key.sign(file, test_support::SignatureKind::Prehashed,
                     "game:4 platform:linux-x86_64 from:1.0.0 version:1.1.0 launch:bin/game "
                     "installed_size:4096");
        return {{"version", "1.1.0"},
                {"size", 1'000'000},
                {"installed_size", 4096},
                {"signature", signature},
                {"url", server.url("/package")},
                {"patches", Json::array({{{"from", "1.0.0"},
                                          {"version", "1.1.0"},
                                          {"size", patch.size()},
                                          {"signature", signature},
                                          {"url", server.url("/patch")}}})}};
    }

    Json call(const std::string& command, Json args) {
        auto sent = h.send(command, std::move(args));
        h.loop.run_until([&] { return sent->answer.has_value(); }, std::chrono::seconds(10));
        return sent->answer ? Json{{"ok", sent->answer->ok}, {"body", sent->answer->body.json()}}
                            : Json("no answer");
    }

    test_support::ScratchDir scratch;
    test_support::MinisignKey key{scratch.path(), "games"};
    test_support::TestServer server;
    std::string patch;
    std::shared_ptr<games::GameLibrary> library;
    test_support::BridgeHarness h;
};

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
        EXPECT_TRUE(answer["body"].get<std::string>().starts_with(c.error)) << answer.dump();
    }
    EXPECT_EQ(games::read_record(scratch / "games" / "4")->version, "1.0.0");
}

} // namespace
} // namespace brambledock::commands
