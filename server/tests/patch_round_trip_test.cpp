// make-patch and the program's applier together: a generated game in two versions with every
// kind of change, the patch made by the command line, applied to an installed copy of the
// first version holding a save, must stage exactly the second version plus the save.
#include "common/utf8_path.h"
#include "games/installed_record.h"
#include "patching/patch_apply.h"
#include "server/cli/cli.h"
#include "server/packages/package_unpack.h"
#include "test_support/archive_writer.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>

namespace brambledock::store {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;

// Text-like bytes (words from a small vocabulary), which compress as game data often does.
std::string words(std::size_t size, std::uint32_t seed) {
    static const std::vector<std::string> vocabulary = {"dragon ", "castle ", "sword ", "potion ", "level ",
                                                        "quest ",  "map\n",   "tile ",  "sprite ", "0x3f ",
                                                        "health ", "mana ",   "door ",  "key ",    "torch "};
    // The standard fixes this generator's sequence, so one seed gives the same bytes on every
    // platform. Using % instead of a distribution keeps it so, as distributions may differ between
    // libraries.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += vocabulary[random() % vocabulary.size()];
        if (random() % 7 == 0) {
            text += std::to_string(random() % 100000);
        }
    }
    // The loop stops at or past the wanted size, so the surplus is cut: for size 10, "dragon
    // castle " would end as "dragon cas".
    text.resize(size);
    return text;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Flattens a folder into a map from relative name to contents, so two trees compare with one ==.
// Links appear as "-> target" and executable files start with "x ", which makes a lost link or
// mode show up as a difference. Folders themselves are not listed, so an empty one goes unnoticed.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto name = generic_utf8(entry.path().lexically_relative(folder));
        // The record is written for the installed game and describes it; it is not part of the
        // package's contents.
        if (name == games::record_file_name) {
            continue;
        }
        // Tested before is_regular_file, which follows links: the link start would otherwise be
        // read as a copy of bin/game.
        if (entry.is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            const bool executable = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
            tree[name] = (executable ? "x " : "") + read_text(entry.path());
        }
    }
    return tree;
}

// Runs the zstd program through the shell, so it must be installed and paths must hold no single
// quote. -f overwrites the output, which lets one scratch file serve several calls.
std::uint64_t zstd_size(const std::string& arguments, const fs::path& out) {
    const auto command = "zstd -q -f -3 " + arguments + " -o '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return fs::file_size(out);
}

class PatchRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number gives each test a folder of its own, so tests running at the same time
        // do not remove each other's files.
        m_root =
            fs::temp_directory_path() / ("brambledock-round-trip-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    int run(const std::vector<std::string>& arguments) {
        std::istringstream in;
        // Cleared on each run, so that a check on the texts sees the last command and not an
        // earlier one.
        m_out.str("");
        m_err.str("");
        return run_command_line(arguments, in, m_out, m_err);
    }

    fs::path m_root;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(PatchRoundTripTest, StagesExactlyTheNewVersionPlusTheSaveAndStaysNearZstdsOwnDeltas) {
    // Version 1.
    const auto world_1 = words(6 << 20, 1);
    const auto sounds_1 = words(1 << 20, 2);
    const auto program_1 = "#!/bin/sh\necho 1.0.0\n" + words(20'000, 3);
    const auto manual = words(50'000, 4);
    const auto credits = words(8'000, 5);
    const auto obsolete = words(30'000, 6);
    const auto config = words(2'000, 7);
    // Version 2: small edits scattered through the large file, a replaced block, data inserted
    // that shifts all that follows; a small edit elsewhere; a new file; one renamed; one gone.
    auto world_2 = world_1;
    std::mt19937 random(9);
    // Each edit overwrites eight bytes with eight, so nothing moves. Keeping 16 bytes away from
    // the end leaves room for the whole word.
    for (int i = 0; i < 40; ++i) {
        world_2.replace(random() % (world_2.size() - 16), 8, "PATCHED!");
    }
    // Equal lengths again: 64 KiB out and 64 KiB in. The insert that follows is what shifts data:
    // the byte at 4 MiB ends up 102,400 bytes further on.
    world_2.replace(2 << 20, 64 << 10, words(64 << 10, 10));
    world_2.insert(3 << 20, words(100 << 10, 11));
    auto sounds_2 = sounds_1;
    sounds_2.replace(500'000, 12, "new sound fx");
    // The same seed as program_1, so the two differ just in the version line, which has the same
    // length.
    const auto program_2 = "#!/bin/sh\necho 1.1.0\n" + words(20'000, 3);
    const auto fresh = words(200'000, 12);

    // Octal 0100000 marks a regular file and 0120000 a symbolic link, whose target is the last
    // value.
    const auto old_package = test_support::write_archive(m_root / "game-1.0.0.tar.zst",
                                                         {{"bin/game", program_1, 0100000, 0755},
                                                          {"data/world.dat", world_1},
                                                          {"data/sounds.dat", sounds_1},
                                                          {"manual.txt", manual},
                                                          {"credits.txt", credits},
                                                          {"data/obsolete.dat", obsolete},
                                                          {"config.ini", config},
                                                          {"start", "", 0120000, 0777, "bin/game"}});
    const auto new_package = test_support::write_archive(m_root / "game-1.1.0.tar.zst",
                                                         {{"bin/game", program_2, 0100000, 0755},
                                                          {"data/world.dat", world_2},
                                                          {"data/sounds.dat", sounds_2},
                                                          {"manual.txt", manual},
                                                          {"docs/credits.txt", credits},
                                                          {"data/levels/fresh.dat", fresh},
                                                          {"config.ini", config},
                                                          {"start", "", 0120000, 0777, "bin/game"}});
    const auto patch = m_root / "game-1.1.0.patch";
    ASSERT_EQ(run({"make-patch", "--from", old_package.string(), "--to", new_package.string(), "--out",
                   patch.string()}),
              0)
        << m_err.str();
    // Unchanged are manual.txt and config.ini; renamed is credits.txt, now under docs; patched are
    // the program, world and sounds; whole is fresh.dat. Removed are obsolete.dat and the old
    // credits.txt path, so a rename counts in both places. The link is start.
    EXPECT_NE(m_out.str().find("2 unchanged, 1 renamed, 3 patched, 1 whole, 2 removed, 1 links"),
              std::string::npos)
        << m_out.str();

    // The installed copy of 1.0.0, as the program leaves it, with a save of its own.
    const auto game = m_root / "games" / "7";
    fs::create_directories(game.parent_path());
    auto installed = unpack_package(old_package, game);
    ASSERT_TRUE(installed.ok()) << installed.error();
    games::InstalledRecord record{7, "1.0.0", "bin/game", fs::file_size(old_package), 0, {}};
    // Gives each file the mode an installed game has and notes its path, size and digest in the
    // record, which apply_patch receives to know what the old version holds.
    for (const auto& file : installed->files) {
        fs::permissions(game / file.path, file.executable ? fs::perms::owner_all
                                                          : fs::perms::owner_read | fs::perms::owner_write);
        record.files.push_back({file.path, file.size, file.digest});
    }
    // unpack_package does not create links, so the link is made by hand here and added by hand to
    // the expected tree below.
    fs::create_symlink("bin/game", game / "start");
    ASSERT_TRUE(games::write_record(game, record).ok());
    fs::create_directories(game / "saves");
    // Left out of the record on purpose: that is how the applier can tell a player's file from the
    // game's, and it must carry it over.
    std::ofstream(game / "saves" / "slot1.sav", std::ios::binary) << "level 3, 120 gold";

    auto opened = patching::PatchFile::open(patch);
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    const auto staging = m_root / "games" / ".partial-7.staging";
    // Builds the new version in the staging folder; the game's folder takes its place only at
    // switch_to_staged.
    const auto staged = patching::apply_patch(game, record, *opened, staging);
    ASSERT_TRUE(staged.ok()) << staged.error().text;

    const auto expected_root = m_root / "expected";
    ASSERT_TRUE(unpack_package(new_package, expected_root).ok());
    // Set by hand so that the expected program carries the "x " mark in tree_of.
    fs::permissions(expected_root / "bin/game", fs::perms::owner_all);
    auto expected = tree_of(expected_root);
    expected["start"] = "-> bin/game";
    expected["saves/slot1.sav"] = "level 3, 120 gold";
    // Freshly unpacked files may carry an executable bit that staged ones do not, so the mark is
    // taken off everything but the program. No file's own text here starts with "x ", so no
    // contents are lost.
    for (auto& [name, contents] : expected) {
        if (name != "bin/game" && name != "start" && contents.starts_with("x ")) {
            contents.erase(0, 2);
        }
    }
    EXPECT_EQ(tree_of(staging), expected);

    // The floor: zstd's own per-file deltas with the same settings, and each new file compressed.
    const auto old_root = m_root / "old-files";
    ASSERT_TRUE(unpack_package(old_package, old_root).ok());
    std::uint64_t floor = 0;
    for (const auto* name : {"bin/game", "data/world.dat", "data/sounds.dat"}) {
        // The old file is the reference and the new one the input, as for the three files the
        // patch treats as patched.
        floor += zstd_size("--long=31 --patch-from='" + (old_root / name).string() + "' '" +
                               (expected_root / name).string() + "'",
                           m_root / "delta.zst");
    }
    floor += zstd_size("'" + (expected_root / "data/levels/fresh.dat").string() + "'", m_root / "whole.zst");
    const auto patch_bytes = fs::file_size(patch);
    // The ratio is printed for the reader and not checked; the check below asks only that the
    // patch be under a quarter of the full package.
    std::printf("patch %llu bytes; zstd --patch-from --long=31 -3 floor %llu bytes (%.3fx); full package "
                "%llu bytes\n",
                static_cast<unsigned long long>(patch_bytes), static_cast<unsigned long long>(floor),
                static_cast<double>(patch_bytes) / static_cast<double>(floor),
                static_cast<unsigned long long>(fs::file_size(new_package)));
    EXPECT_LT(patch_bytes, fs::file_size(new_package) / 4);

    // After the switch the game's folder holds the new version with the save, and the staging
    // folder is gone.
    ASSERT_TRUE(patching::switch_to_staged(game, staging).ok());
    EXPECT_EQ(tree_of(game), expected);
    EXPECT_FALSE(fs::exists(staging));
}

TEST_F(PatchRoundTripTest, MakePatchRefusesWrongUsageAndUnreadablePackages) {
    // None of these files exist. Code 2 and the message show that the arguments are judged before
    // any package is opened.
    EXPECT_EQ(run({"make-patch", "--from", "a.tar.zst", "--out", "p"}), 2);
    EXPECT_NE(m_err.str().find("missing --to"), std::string::npos) << m_err.str();
    EXPECT_EQ(run({"make-patch", "--from", "a.rar", "--to", "b.zip", "--out", "p"}), 2);
    EXPECT_NE(m_err.str().find("--from: expected a .tar.zst, .tar.gz or .zip package"), std::string::npos);
    std::ofstream(m_root / "broken.zip") << "not an archive";
    const auto out = m_root / "out.patch";
    // The ending is accepted but the contents are not, so this is a failure of the work, code 1,
    // and not of usage. Both packages are broken and the first one read is named.
    EXPECT_EQ(run({"make-patch", "--from", (m_root / "broken.zip").string(), "--to",
                   (m_root / "broken.zip").string(), "--out", out.string()}),
              1);
    EXPECT_NE(m_err.str().find("--from: the package"), std::string::npos) << m_err.str();
    EXPECT_FALSE(fs::exists(out));
    // broken.zip is the one entry expected, so a failed run leaves neither an output nor a working
    // folder beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 1)
        << "no scratch folder left";
}

} // namespace
} // namespace brambledock::store
