// What the next start does with an update a crash cut short: staging folders go (an
// unfinished new version or the old one switched out), the downloads stay for the update to
// resume, other games' and the package's partial files are left alone.
#include "games/updates/update_folders.h"
#include "test_support/scratch_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace brambledock::games {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(UpdateFolders, TheNextStartRemovesStagingAndKeepsTheDownloads) {
    test_support::ScratchDir scratch;
    const GameFolders folders(scratch / "games");
    const auto touch = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    };
    touch(folders.game(4) / "bin/game");
    touch(staging_folder(folders, 4, 0) / "level.dat");
    touch(staging_folder(folders, 4, 1) / "level.dat");
    touch(patch_download_folders(folders, 4, 0).partial_package(4));
    touch(folders.partial_package(5));
    touch(folders.partial_state(5));

    tidy_interrupted_updates(folders);
    EXPECT_EQ(names_in(folders.partial()), (std::set<std::string>{"4.update-0", "5.package", "5.json"}));
    EXPECT_TRUE(fs::exists(folders.game(4) / "bin/game"));

    remove_update_leftovers(folders, 4);
    EXPECT_EQ(names_in(folders.partial()), (std::set<std::string>{"5.package", "5.json"}));
}

} // namespace
} // namespace brambledock::games
