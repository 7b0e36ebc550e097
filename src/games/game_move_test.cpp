// Library folders and moving a game between them: the folders a player may add, a move ended
// at each of its steps and then finished or undone by the next start (one complete copy,
// listed once), a copy that does not match its record, and the library finding its games in
// every folder.
#include "games/folders/library_folders.h"
#include "games/game_library.h"
#include "games/game_move.h"
#include "test_support/scratch_dir.h"

#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brambledock::games {
namespace {

using test_support::read_file;
using test_support::write_file;

// The same id is spelled out as 7 in the paths and the JSON written by hand below ("7.moving",
// settings.root / "7"), so a new value has to be changed there too.
constexpr std::int64_t game_id = 7;

// An installed game as install_verified leaves it: its files and their record.
void install_fixture(const GameFolders& folders) {
    // The files are written first and measured afterwards, so the record holds the size and digest
    // of what is really on disk.
    const auto folder = folders.game(game_id);
    std::filesystem::create_directories(folder / "bin");
    write_file(folder / "bin" / "game", "#!/bin/sh\necho jeu\n");
    write_file(folder / "data.pak", std::string(100'000, 'd'));
    // The installed size starts at 0 and is summed in the loop: 19 bytes for bin/game and 100000
    // for data.pak give 100019. The package size 1234 is a filler with no archive behind it.
    InstalledRecord record{game_id, "1.0.0", "bin/game", 1234, 0, {}};
    for (const auto* name : {"bin/game", "data.pak"}) {
        const auto path = folder / name;
        record.files.push_back({name, std::filesystem::file_size(path), *file_digest(path)});
        record.installed_size += record.files.back().size;
    }
    // A fatal assertion in a helper ends the helper alone; the test that called it is marked
    // failed but runs on.
    ASSERT_TRUE(write_record(folder, record));
}

// Where the game is listed, and that copy complete; nothing of the move left behind.
std::vector<std::filesystem::path> listed_in(const std::vector<GameFolders>& roots) {
    // Roots are returned in the order they were passed. A game complete in both places therefore
    // gives two entries, which fails a comparison with a one-element vector.
    std::vector<std::filesystem::path> found;
    for (const auto& folders : roots) {
        if (!installed_games(folders).empty()) {
            found.push_back(folders.root());
            // Being listed needs only a readable record, so the files are also compared with it.
            // The check itself must succeed and name no file.
            const auto changed = changed_files(folders, game_id);
            EXPECT_TRUE(changed && changed->empty()) << folders.root();
        }
        std::error_code ignored;
        // Both suffixes are looked for under each root, listed or not, since a move works in the
        // partial folders of its source and its destination.
        for (const auto* left : {".moving", ".moved"}) {
            EXPECT_FALSE(
                std::filesystem::exists(folders.partial() / (std::to_string(game_id) + left), ignored))
                << folders.root() << left;
        }
    }
    return found;
}

// Thrown by the hook in place of the program ending. It has no base class, so a handler for
// std::exception on the way would not catch it, and EXPECT_THROW accepts this type alone.
struct Interrupted {};

// Ends one move at each step, then calls what start-up calls and looks at what is left. Switched
// is the turning point: a move ended before it must be undone with the game in the old root, and
// from it onwards finished with the game in the new one.
TEST(GameMove, EndedAtAnyStepTheNextStartLeavesOneCompleteCopy) {
    const struct {
        MoveStep step;
        MoveEnding ending;
        bool in_new_place;
    } cases[] = {
        {MoveStep::Recorded, MoveEnding::Undone, false},     {MoveStep::Copied, MoveEnding::Undone, false},
        {MoveStep::Verified, MoveEnding::Undone, false},     {MoveStep::Switched, MoveEnding::Finished, true},
        {MoveStep::OldSetAside, MoveEnding::Finished, true}, {MoveStep::Removed, MoveEnding::Finished, true},
    };
    // Each step gets its own scratch folder, so nothing left by one interrupted move can help or
    // hinder the next.
    for (const auto& c : cases) {
        test_support::ScratchDir scratch;
        const GameFolders from(scratch / "data" / "games");
        const GameFolders to(scratch / "disk" / "games");
        install_fixture(from);
        std::filesystem::create_directories(to.root());
        const auto record = move_record_file(scratch / "data");
        EXPECT_THROW((void)move_game(record, from, to, game_id,
                                     [&c, &to](MoveStep reached) {
                                         // Steps before the wanted one pass through without
                                         // effect, so the move has really done its work up to that
                                         // point.
                                         if (reached == c.step) {
                                             // At Recorded no copy has been reported yet, so the
                                             // test makes a partial one itself: a data.pak of 2
                                             // bytes instead of 100000. Undoing must remove it
                                             // although it was never complete.
                                             if (reached == MoveStep::Recorded) {
                                                 // As if the copy had been cut half way.
                                                 std::filesystem::create_directories(to.partial() /
                                                                                     "7.moving");
                                                 write_file(to.partial() / "7.moving" / "data.pak", "dd");
                                             }
                                             throw Interrupted{};
                                         }
                                     }),
                     Interrupted);
        // The record must outlive even the Removed step. If it went earlier, the next start would
        // have nothing to tell it which move to finish or undo.
        ASSERT_TRUE(std::filesystem::exists(record)) << static_cast<int>(c.step);
        EXPECT_EQ(finish_interrupted_move(record), c.ending) << static_cast<int>(c.step);
        EXPECT_FALSE(std::filesystem::exists(record));
        // A one-element vector is expected, so this fails when the game is in neither root as well
        // as when it is in both.
        EXPECT_EQ(listed_in({from, to}), std::vector{c.in_new_place ? to.root() : from.root()})
            << static_cast<int>(c.step);
        EXPECT_EQ(finish_interrupted_move(record), MoveEnding::None); // nothing more to do
    }
}

// One move is spoiled and refused, the same move then succeeds, and two more are refused for where
// the game already is. The parts build on each other's folders, so their order matters.
TEST(GameMove, MovesTheWholeFolderAndRefusesACopyUnlikeItsRecord) {
    test_support::ScratchDir scratch;
    const GameFolders from(scratch / "games");
    const GameFolders to(scratch / "disk" / "games");
    install_fixture(from);
    // A saved game the record does not know, and a file the game changed itself: both go along.
    write_file(from.game(game_id) / "save.dat", "partie");
    // After this, bin/game no longer matches the digest in the record, yet the later move must
    // succeed. The check of the copy therefore has to tell a file already changed in the source
    // from one spoiled on the way, as data.pak is below.
    write_file(from.game(game_id) / "bin" / "game", "#!/bin/sh\necho réglé\n");
    const auto record = move_record_file(scratch.path());

    // This hook returns normally, so the move goes on and has to find the damage itself. It acts
    // at Copied, the last point before the copy is checked.
    const auto corrupting = [&to](MoveStep reached) {
        if (reached == MoveStep::Copied) {
            write_file(to.partial() / "7.moving" / "data.pak", "abîmé");
        }
    };
    const auto refused = move_game(record, from, to, game_id, corrupting);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "La copie du jeu ne correspond pas à son enregistrement : le jeu reste où il était");
    // A refused move must leave things as they were: the source keeps its record, and neither the
    // new place, the partial copy nor the move's record exists.
    EXPECT_TRUE(read_record(from.game(game_id)));
    EXPECT_FALSE(std::filesystem::exists(to.game(game_id)));
    EXPECT_FALSE(std::filesystem::exists(to.partial() / "7.moving"));
    EXPECT_FALSE(std::filesystem::exists(record));

    ASSERT_TRUE(move_game(record, from, to, game_id));
    EXPECT_FALSE(std::filesystem::exists(from.game(game_id)));
    EXPECT_EQ(read_file(to.game(game_id) / "save.dat"), "partie");
    EXPECT_EQ(read_file(to.game(game_id) / "bin" / "game"), "#!/bin/sh\necho réglé\n");
    EXPECT_FALSE(std::filesystem::exists(record));

    // Now the game is missing from the source and present in the destination, so both refusals
    // would apply. The expected text shows that the source is looked at first.
    const auto again = move_game(record, from, to, game_id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "Ce jeu n'est pas installé dans ce dossier");
    // With the game back in the source, only its presence in the destination is left to refuse the
    // move.
    install_fixture(from);
    const auto twice = move_game(record, from, to, game_id);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text, "Ce jeu est déjà dans ce dossier");
}

TEST(LibraryFolders, AnAddedFolderIsAbsoluteExistingWritableAndApartFromTheOthers) {
    test_support::ScratchDir scratch;
    std::filesystem::create_directories(scratch / "data" / "games");
    std::filesystem::create_directories(scratch / "disk" / "inner");
    std::filesystem::create_directories(scratch / "free");
    write_file(scratch / "file", "x");
    // The cases below stand in each relation to these two: scratch/disk is the second itself,
    // disk/inner lies inside it, and scratch/data contains the first. Paths with ".." must be
    // resolved before comparing, since free/.. is the scratch folder that holds both.
    const std::vector<std::filesystem::path> existing{scratch / "data" / "games", scratch / "disk"};
    const auto apart = "Ce dossier est déjà une bibliothèque, ou se trouve dans une autre ou en contient une";
    const struct {
        std::filesystem::path folder;
        // Null marks a folder that must be accepted.
        const char* refusal;
    } cases[] = {
        {scratch / "free", nullptr},
        {scratch / "free" / "..",
         "Ce dossier est déjà une bibliothèque, ou se trouve dans une autre ou en contient une"},
        {"relative/folder", "Indiquez le chemin complet du dossier (absolu)"},
        {"", "Indiquez le chemin complet du dossier (absolu)"},
        {scratch / "missing", "Ce dossier n'existe pas"},
        {scratch / "file", "Ce dossier n'existe pas"},
        {scratch / "disk", apart},
        {scratch / "disk" / "inner", apart},
        {scratch / "data", apart}, // holds the default games folder
        {scratch / "free" / ".." / "disk" / "", apart},
    };
    for (const auto& c : cases) {
        const auto checked = check_added_folder(c.folder, existing);
        if (c.refusal) {
            // Fatal, because reading the error below makes sense only when the check has refused.
            ASSERT_FALSE(checked) << c.folder;
            EXPECT_EQ(checked.error(), c.refusal) << c.folder;
        } else {
            ASSERT_TRUE(checked) << c.folder << ": " << checked.error();
            EXPECT_TRUE(std::filesystem::is_empty(*checked)); // the probe is gone
        }
    }
    if (geteuid() != 0) { // root writes anywhere
        // Reading and entering stay allowed, so the folder still exists and can be listed;
        // creating a file in it is what must fail.
        std::filesystem::permissions(scratch / "free",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(check_added_folder(scratch / "free", existing).error(),
                  "Impossible d'écrire dans ce dossier");
        std::filesystem::permissions(scratch / "free", std::filesystem::perms::owner_all);
    }
}

TEST(GameLibraryFolders, GamesAreFoundInEveryFolderAndUninstallTakesOnlyTheirOwn) {
    test_support::ScratchDir scratch;
    LibrarySettings settings;
    settings.root = scratch / "data" / "games";
    settings.move_record = move_record_file(scratch / "data");
    const auto disk = games_root_of_added(scratch / "disk");
    std::filesystem::create_directories(settings.root);
    // The complete copy in the new place is what makes the move below count as switched, to be
    // finished rather than undone.
    install_fixture(GameFolders(disk));
    write_file(disk / "notes.txt", "à moi"); // the player's own file beside the games
    {
        // A move the last run left between its switch and the old copy's removal.
        install_fixture(GameFolders(settings.root));
        write_file(settings.move_record, R"({"game": 7, "from": ")" + settings.root.generic_string() +
                                             R"(", "to": ")" + disk.generic_string() + R"("})");
    }
    // Constructing the library is enough to finish the move: the old copy and the record are gone
    // before any other call.
    auto library = std::make_shared<GameLibrary>(settings, nullptr);
    EXPECT_FALSE(std::filesystem::exists(settings.root / "7"));
    EXPECT_FALSE(std::filesystem::exists(settings.move_record));
    EXPECT_TRUE(library->status()["installed"].empty()); // that folder is not added yet

    // The added folder becomes a listed root and the target of new installs. The default root
    // stays in use, since the move below goes back to it.
    library->set_roots({disk}, disk);
    const auto installed = library->status()["installed"];
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0]["folder"], disk.generic_string());
    EXPECT_EQ(library->folder_of(game_id).value(), disk / "7");
    EXPECT_EQ(library->folders_for(99).root(), disk); // new installs go there

    // Moved back to the default folder through the library, then uninstalled from there.
    std::promise<Outcome> moved;
    // The return value says only that the move was accepted; its result comes through the
    // callback. The promise carries it here, and the bounded wait keeps a lost callback from
    // hanging the test.
    ASSERT_TRUE(library->move(game_id, settings.root,
                              [&moved](const Outcome& outcome) { moved.set_value(outcome); }));
    auto outcome = moved.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(outcome.get().status, OutcomeStatus::Moved);
    EXPECT_EQ(library->folder_of(game_id).value(), settings.root / "7");
    // A folder that is not one of the library's roots is refused at once through the return value.
    EXPECT_FALSE(library->move(game_id, scratch / "elsewhere", nullptr));

    install_fixture(GameFolders(disk)); // another copy, which the default folder's listing hides
    // With the game in both folders, uninstalling must take the copy the library lists, in the
    // default folder, and leave the other one and the player's notes alone.
    ASSERT_TRUE(library->uninstall(game_id));
    EXPECT_FALSE(std::filesystem::exists(settings.root / "7"));
    EXPECT_TRUE(std::filesystem::exists(disk / "7"));
    EXPECT_EQ(read_file(disk / "notes.txt"), "à moi");
}

} // namespace
} // namespace brambledock::games
