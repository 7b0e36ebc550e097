// The library folders over the bridge: a folder added after its checks (and kept in the
// settings file), a game moved into it and found there by the next start, a folder that still
// holds games kept, one without removed.
#include "commands/bridge_fixture.h"
#include "commands/games/download_commands.h"
#include "commands/games/games.h"
#include "games/game_move.h"
#include "test_support/scratch_dir.h"

#include <gtest/gtest.h>

namespace brambledock::commands {
namespace {

using bridge::Json;

// One run of the program over a data folder. A second Host on the same folder shares no memory
// with the first, so what it knows comes from the files. The library is built first because the
// downloads and the component both take it.
struct Host {
    explicit Host(const std::filesystem::path& data) {
        games::LibrarySettings settings;
        settings.root = data / "games";
        settings.move_record = games::move_record_file(data);
        library = std::make_shared<games::GameLibrary>(settings, nullptr);
        downloads = start_downloads(library, data);
        h.bridge.register_component(make_games_component(
            library, [](const std::filesystem::path&) -> Result<Ok> { return Ok{}; }, downloads));
    }
    // Puts the result and the body in one value to compare. When nothing came back the value is a
    // plain string, which equals none of the expected objects.
    Json call(const std::string& command, Json args = Json::object()) {
        auto answer = h.call(command, std::move(args));
        return answer ? Json{{"ok", answer->ok}, {"body", answer->body.json()}} : Json("no answer");
    }
    std::shared_ptr<games::GameLibrary> library;
    std::shared_ptr<GameDownloads> downloads;
    test_support::BridgeHarness h;
};

// Game 7 travels from `data/games` to `disk/games` in a first run, and a second run has to find it
// there, uninstall it and give the folder up.
TEST(FolderCommands, AFolderIsAddedAGameMovedIntoItAndTheNextStartFindsItThere) {
    test_support::ScratchDir scratch;
    const auto data = scratch / "data";
    const auto disk = scratch / "disk";
    std::filesystem::create_directories(disk);
    const auto game = data / "games" / "7";
    std::filesystem::create_directories(game);
    test_support::write_file(game / "run", "#!/bin/sh\n");
    // The record has to match the file: "#!/bin/sh\n" is 10 bytes, and the digest is taken from
    // the file just written.
    ASSERT_TRUE(games::write_record(
        game, {7, "1.0.0", "run", 10, 10, {{"run", 10, *games::file_digest(game / "run")}}}));

    {
        // The block ends the first run before the second Host opens the same data folder.
        Host host(data);
        // A relative path, a folder that does not exist, and the data folder, which contains the
        // library `data/games`. Each refusal is compared word for word.
        for (const auto& [path, refusal] : std::vector<std::pair<std::string, std::string>>{
                 {"disque", "Indiquez le chemin complet du dossier (absolu)"},
                 {(scratch / "absent").generic_string(), "Ce dossier n'existe pas"},
                 {data.generic_string(),
                  "Ce dossier est déjà une bibliothèque, ou se trouve dans une autre ou en contient une"}}) {
            EXPECT_EQ(host.call("plugin:games|add_library_folder", {{"path", path}}),
                      (Json{{"ok", false}, {"body", refusal}}));
        }
        const auto added = host.call("plugin:games|add_library_folder", {{"path", disk.generic_string()}});
        ASSERT_EQ(added["ok"], true) << added;
        const auto& folders = added["body"]["libraryFolders"];
        // The data folder's games come first although the settings do not list them, then the
        // added folder.
        ASSERT_EQ(folders.size(), 2u);
        EXPECT_EQ(folders[0]["path"], (data / "games").generic_string());
        EXPECT_EQ(folders[0]["games"], Json::array({7}));
        EXPECT_EQ(folders[0]["removable"], false);
        EXPECT_EQ(folders[1]["path"], disk.generic_string());
        EXPECT_TRUE(folders[1]["free"].is_number());
        // A folder that is already on the list is refused a second time.
        EXPECT_EQ(host.call("plugin:games|add_library_folder", {{"path", disk.generic_string()}})["ok"],
                  false);

        const auto moved = host.call("plugin:games|move_game", {{"id", 7}, {"path", disk.generic_string()}});
        EXPECT_EQ(moved["body"]["status"], "moved") << moved;
        // Game 7 now lies in this folder, so the removal is refused and the folder stays on the
        // list for the steps below.
        EXPECT_EQ(host.call("plugin:games|remove_library_folder", {{"path", disk.generic_string()}}),
                  (Json{{"ok", false},
                        {"body",
                         "Ce dossier contient encore des jeux : déplacez-les ou désinstallez-les d'abord"}}));
        // Makes the added folder the install folder, so that the end of the test can see this
        // setting cleared along with it.
        ASSERT_EQ(host.call("plugin:games|set_settings",
                            {{"settings", {{"installFolder", disk.generic_string()}}}})["ok"],
                  true);
    }
    // The files are in the new place and the old game folder is gone: a move, not a copy.
    EXPECT_TRUE(std::filesystem::exists(disk / "games" / "7" / "run"));
    EXPECT_FALSE(std::filesystem::exists(game));

    Host again(data);
    const auto status = again.call("plugin:games|status");
    ASSERT_EQ(status["body"]["installed"].size(), 1u);
    // The status names the games root, `disk/games`, and not the folder the player added.
    EXPECT_EQ(status["body"]["installed"][0]["folder"], (disk / "games").generic_string());
    // Without this the removal that follows would be refused, as it was in the first run.
    EXPECT_EQ(again.call("plugin:games|uninstall", {{"id", 7}})["ok"], true);
    const auto removed = again.call("plugin:games|remove_library_folder", {{"path", disk.generic_string()}});
    ASSERT_EQ(removed["ok"], true) << removed;
    EXPECT_EQ(removed["body"]["libraryFolders"].size(), 1u);
    EXPECT_EQ(removed["body"]["installFolder"], nullptr); // it went with its folder
    EXPECT_TRUE(std::filesystem::exists(disk));           // the player's folder stays
}

} // namespace
} // namespace brambledock::commands
