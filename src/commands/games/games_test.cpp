// The games component over the bridge: its answers, its argument errors, and launch handing
// the installed program and its folder to the platform.
#include "commands/bridge_fixture.h"
#include "commands/games/games.h"
#include "test_support/scratch_dir.h"

#include <gtest/gtest.h>

namespace brambledock::commands {
namespace {

using bridge::Json;

// Runs the component through a real bridge, on a library in a scratch folder and with a launcher
// that only records what it was asked to start. No download queue or feed gate is passed, so
// install goes straight to the library and "retry" is not registered.
class GamesComponentTest : public ::testing::Test {
protected:
    GamesComponentTest() {
        games::LibrarySettings settings;
        settings.root = scratch / "games";
        // Caps a transfer at 1 << 20, that is 1,048,576 bytes.
        settings.transfer.policy.max_bytes = 1 << 20;
        h.bridge.register_component(make_games_component(
            std::make_shared<games::GameLibrary>(settings,
                                                 [this](std::int64_t, const std::filesystem::path& program,
                                                        const std::filesystem::path& folder) -> Result<Ok> {
                                                     launched.emplace_back(program, folder);
                                                     return Ok{};
                                                 }),
            [](const std::filesystem::path&) -> Result<Ok> { return Ok{}; }));
    }

    // Folds an answer into one JSON value so that a test can compare success and body together. A
    // call that gets no answer yields the plain string "no answer", which equals none of the
    // expected objects.
    Json call(const std::string& command, Json args = Json::object()) {
        auto answer = h.call(command, std::move(args));
        return answer ? Json{{"ok", answer->ok}, {"body", answer->body.json()}} : Json("no answer");
    }

    // Declared first, so it is ready when the constructor builds the library's root from it, and
    // it is destroyed after the harness.
    test_support::ScratchDir scratch;
    test_support::BridgeHarness h;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> launched;
};

// Installs game 7 by hand, by writing its program and its record, then follows it through status,
// an update offer and a launch.
TEST_F(GamesComponentTest, StatusListsInstalledGamesAndLaunchStartsTheirProgramInTheirFolder) {
    EXPECT_EQ(call("plugin:games|status"),
              (Json{{"ok", true}, {"body", {{"installed", Json::array()}, {"downloads", Json::array()}}}}));

    const auto folder = scratch / "games" / "7";
    std::filesystem::create_directories(folder / "bin");
    test_support::write_file(folder / "bin" / "game", "#!/bin/sh\n");
    ASSERT_TRUE(
        games::write_record(folder, {7, "1.2.0", "bin/game", 100, 10, {{"bin/game", 10, "00"}}}).ok());
    const auto status = call("plugin:games|status");
    // The size reported is the record's 10, not its 100, and the folder is the games root rather
    // than the game's own "7" folder.
    EXPECT_EQ(status["body"]["installed"], Json::array({{{"id", 7},
                                                         {"version", "1.2.0"},
                                                         {"size", 10},
                                                         {"launch", "bin/game"},
                                                         {"folder", (scratch / "games").generic_string()}}}));

    // Without offers in the call, the member is left out altogether rather than sent as an empty
    // list.
    EXPECT_FALSE(status["body"].contains("updates"));
    const Json offer = {{"version", "1.3.0"},
                        {"size", 500},
                        {"installed_size", 10},
                        {"signature", "c2ln"},
                        {"url", "https://s/g"},
                        {"patches", Json::array({{{"from", "1.2.0"},
                                                  {"version", "1.3.0"},
                                                  {"size", 20},
                                                  {"signature", "c2ln"},
                                                  {"url", "https://s/p"}}})}};
    // The same offer is given under three keys, and only "7" yields an entry: "x" is not an id and
    // game 8 is not installed. The patch starts at the installed 1.2.0, so the route is "patches"
    // and the size is the patch's 20, not the package's 500.
    const auto offered =
        call("plugin:games|status", {{"offers", {{"7", offer}, {"x", offer}, {"8", offer}}}});
    EXPECT_EQ(
        offered["body"]["updates"],
        Json::array(
            {{{"id", 7}, {"installed", "1.2.0"}, {"offered", "1.3.0"}, {"route", "patches"}, {"size", 20}}}));

    EXPECT_EQ(call("plugin:games|launch", {{"id", 7}}), (Json{{"ok", true}, {"body", nullptr}}));
    ASSERT_EQ(launched.size(), 1u);
    // The program is expected as a canonical path, with links resolved, while the folder keeps the
    // form the scratch path gave it.
    EXPECT_EQ(launched[0].first, std::filesystem::canonical(folder / "bin" / "game"));
    EXPECT_EQ(launched[0].second, folder);
}

// Covers both kinds of refusal: arguments rejected before the library is asked, such as id 0 or an
// offer lacking three of its members, and requests the library itself turns down because game 7 is
// neither installed nor downloading.
TEST_F(GamesComponentTest, RefusesWhatItCannotDo) {
    const Json incomplete = {{"version", "1.0.0"}, {"size", 10}};
    const struct {
        const char* command;
        Json args;
        const char* error;
    } cases[] = {
        {"plugin:games|launch", {{"id", 0}}, "invalid args `id` for command `launch`: a game id is expected"},
        {"plugin:games|launch", {{"id", 7}}, "Ce jeu n'est pas installé"},
        {"plugin:games|uninstall", {{"id", "7"}}, "invalid args `id` for command `uninstall`: …"},
        {"plugin:games|install", {{"id", 7}}, "invalid args `offer` for command `install`: missing"},
        {"plugin:games|install",
         {{"id", 7}, {"offer", incomplete}},
         "invalid args `offer` for command `install`: the package offer needs version, size, installed_size, "
         "signature and url"},
        {"plugin:games|pause", {{"id", 7}}, "no download of this game is under way"},
        {"plugin:games|open_folder", {{"id", 7}}, "Ce jeu n'est pas installé"},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.command, c.args);
        // Asserts rather than expects, because the next line needs the body to be an error text.
        ASSERT_EQ(answer["ok"], false) << c.command << " " << answer.dump();
        const auto text = answer["body"].get<std::string>();
        const std::string expected = c.error;
        // A trailing "…" in a case means that only the start is compared. That character takes
        // three bytes in UTF-8, which is why three are cut from the end.
        if (expected.ends_with("…")) {
            EXPECT_TRUE(text.starts_with(expected.substr(0, expected.size() - 3))) << text;
        } else {
            EXPECT_EQ(text, expected);
        }
    }
}

} // namespace
} // namespace brambledock::commands
