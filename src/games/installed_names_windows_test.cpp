// Game packages on Windows (run under Wine here): entry names beyond ASCII unpacked into a
// data folder beyond ASCII, then found again by the record, the check, the launch and the
// free-space question. The narrow path conversions of the C runtime are not UTF-8 here, so
// every join between our UTF-8 names and a wide path is exercised.
#include "common/utf8_path.h"
#include "delivery/signed_file.h"
#include "games/package_install.h"
#include "platform/os/random.h"

#include <archive.h>
#include <archive_entry.h>
#include <fstream>
#include <gtest/gtest.h>

namespace brambledock::games {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t game_id = 7;
// "bin/été/jeu жук.exe" and "données/niveau 1.dat", in UTF-8 as an archive names them.
const std::string program_name = "bin/\xc3\xa9t\xc3\xa9/jeu \xd0\xb6\xd1\x83\xd0\xba.exe";
// The literal is split after \xa9 because a hexadecimal escape takes as many digits as follow: the
// "e" of "es" would be read as part of it.
const std::string data_name = "donn\xc3\xa9"
                              "es/niveau 1.dat";

// Gives each test a folder of its own with accents and Cyrillic in its name, so that every path
// below it needs the wide form. The helpers write a package there and install it.
class GameNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::array<std::byte, 8> bytes{};
        platform::fill_random(bytes);
        std::wstring name = L"brambledock-jeux \u00e9t\u00e9 \u0436\u0443\u043a-";
        // Each random byte adds one digit from its low four bits, 0xab giving "b", so eight bytes
        // make a suffix of eight digits.
        for (auto b : bytes)
            name += L"0123456789abcdef"[std::to_integer<unsigned>(b) & 0xf];
        m_root = fs::temp_directory_path() / name;
        fs::create_directories(m_root);
        folders = GameFolders(m_root / "games");
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a file still held open cannot turn
        // the clean-up into a failure.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // A ZIP whose entries carry UTF-8 names, as the store's packages do.
    fs::path write_package(const std::vector<std::pair<std::string, std::string>>& entries) {
        const auto file = m_root / L"paquet \u0436.zip";
        auto* writer = archive_write_new();
        archive_write_set_format_zip(writer);
        // Without this option libarchive would convert the wide names to the character set of the
        // locale, which cannot be relied on to hold both é and ж.
        archive_write_set_options(writer, "zip:hdrcharset=UTF-8");
        EXPECT_EQ(archive_write_open_filename_w(writer, file.c_str()), ARCHIVE_OK);
        for (const auto& [name, content] : entries) {
            auto* header = archive_entry_new();
            archive_entry_copy_pathname_w(header, path_from_utf8(name).c_str());
            archive_entry_set_filetype(header, AE_IFREG);
            archive_entry_set_perm(header, 0755);
            // The size goes into the entry before its header is written, and libarchive's ZIP
            // writer cuts the data off at that size.
            archive_entry_set_size(header, static_cast<la_int64_t>(content.size()));
            archive_write_header(writer, header);
            archive_write_data(writer, content.data(), content.size());
            archive_entry_free(header);
        }
        archive_write_close(writer);
        archive_write_free(writer);
        return file;
    }

    GameResult<InstalledRecord> install(const fs::path& file, const std::string& launch) {
        // The digest is taken from the package just written, so the install is given a matching
        // one and a refusal has to come from the contents.
        auto digest = delivery::digest_file(file);
        EXPECT_TRUE(digest) << digest.error();
        return install_verified(folders, {file, digest.value()}, {game_id, "1.0.0", launch, 1 << 20});
    }

    fs::path m_root;
    // Holds an empty root only until SetUp puts the real one in place.
    GameFolders folders{{}};
};

TEST_F(GameNamesTest, NamesBeyondAsciiAreInstalledCheckedAndLaunchedUnderAWideFolder) {
    const auto package = write_package({{program_name, "MZ program"}, {data_name, "level one"}});
    const auto installed = install(package, program_name);
    ASSERT_TRUE(installed) << installed.error().text;

    const auto game = folders.game(game_id);
    // The expected names are wide literals, not conversions of the UTF-8 constants, so a mistake
    // in the conversion cannot cancel itself out.
    EXPECT_TRUE(fs::is_regular_file(game / L"bin" / L"\u00e9t\u00e9" / L"jeu \u0436\u0443\u043a.exe"));
    EXPECT_TRUE(fs::is_regular_file(game / L"donn\u00e9es" / L"niveau 1.dat"));
    std::vector<std::string> recorded;
    for (const auto& file : installed->files)
        recorded.push_back(file.path);
    // Sorted because the order of the record's files is not part of what is tested; "bin/" comes
    // before "donn".
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{program_name, data_name}));

    const auto program = launch_path(folders, game_id);
    ASSERT_TRUE(program) << program.error().text;
    // lexically_relative compares text without looking at the disk, so the game folder is made
    // canonical to share its beginning with the launch path.
    EXPECT_EQ(generic_utf8(program->lexically_relative(fs::canonical(game))), program_name);

    // Someone's own folder and file beside the games, named beyond ASCII, are passed over.
    fs::create_directories(folders.root() / L"\u0436\u0443\u043a");
    std::ofstream(folders.partial() / L"\u0436\u0443\u043a.json") << "{}";
    const auto games = installed_games(folders);
    ASSERT_EQ(games.size(), 1U);
    EXPECT_EQ(games.front().game_id, game_id);

    const auto unchanged = changed_files(folders, game_id);
    ASSERT_TRUE(unchanged) << unchanged.error().text;
    EXPECT_TRUE(unchanged->empty());
    // The temporary stream is closed at the end of this statement, so the added bytes are on disk
    // before the next check reads the file.
    std::ofstream(game / L"donn\u00e9es" / L"niveau 1.dat", std::ios::app) << "cheat";
    const auto changed = changed_files(folders, game_id);
    ASSERT_TRUE(changed) << changed.error().text;
    EXPECT_EQ(*changed, std::vector<std::string>{data_name});
}

// The four names are a device name with an extension, a drive letter, an alternate data stream and
// a trailing dot that Windows drops. Each is ordinary in an archive but means something else to
// Windows.
TEST_F(GameNamesTest, WindowsNamesInAPackageAreRefusedWithNothingInstalled) {
    for (const auto* name : {"bin/aux.dll", "C:/game.exe", "game.exe:stream", "bin/game.exe."}) {
        // The first entry is a valid program that matches the launch name, so the refusal can only
        // come from the second.
        const auto package = write_package({{"bin/game.exe", "MZ"}, {name, "x"}});
        const auto refused = install(package, "bin/game.exe");
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().kind, FailureKind::Package) << name;
        EXPECT_FALSE(fs::exists(folders.game(game_id))) << name;
        fs::remove(package);
    }
}

TEST_F(GameNamesTest, FreeSpaceIsAskedOfTheGamesFolder) {
    EXPECT_TRUE(check_free_space(folders, 1000, 1000));
    // 2 to the power of 60 bytes is one EiB, far more than a test machine has free.
    const auto refused = check_free_space(folders, 1000, std::uint64_t{1} << 60);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Space);
    EXPECT_TRUE(refused.error().text.starts_with("Espace disque insuffisant : ")) << refused.error().text;
}

} // namespace
} // namespace brambledock::games
