// make-patch's unpacking judges each entry as the program's installation does: a link that
// leads out of the folder only through an earlier link, or an entry written through a link,
// is refused, not listed in a patch every player's program would then refuse.
#include "server/packages/package_unpack.h"
#include "test_support/archive_writer.h"

#include <gtest/gtest.h>
#include <random>

namespace brambledock::store {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;

constexpr unsigned folder = 0040000;
constexpr unsigned symlink = 0120000;

TEST(PackageUnpack, JudgesEachEntryAsTheInstallationDoes) {
    const struct {
        const char* name;
        std::vector<ArchiveEntry> entries;
        const char* refusal; // nullptr: unpacked
    } cases[] = {
        {"links that stay inside, one through another",
         {{"bin/game", "#!/bin/sh\n", 0100000, 0755},
          {"bin/start", "", symlink, 0777, "game"},
          {"start", "", symlink, 0777, "bin/start"},
          {"data", "", folder, 0755},
          {"data/up", "", symlink, 0777, "../bin"}},
         nullptr},
        // Each link alone reads as staying inside: only followed through the first does the
        // second climb above the folder.
        {"a link out through an earlier link",
         {{"d/e/file", "x"}, {"d/e/up", "", symlink, 0777, ".."}, {"d/out", "", symlink, 0777, "e/up/../.."}},
         "a link out of the game's folder: d/out"},
        {"a link out of the folder",
         {{"game", "x"}, {"escape", "", symlink, 0777, "../../etc/passwd"}},
         "a link out of the game's folder: escape"},
        {"a file written through a link",
         {{"data/file", "x"}, {"alias", "", symlink, 0777, "data"}, {"alias/other", "y"}},
         "an entry inside a link: alias/other"},
        {"a link climbing out of a folder the archive has not made",
         {{"later", "", symlink, 0777, "x/../.."}},
         "a link out of the game's folder: later"},
        {"one name twice", {{"a.txt", "1"}, {"a.txt", "2"}}, "two entries in one place: a.txt"},
        {"a hard link to no earlier file",
         {{"copy", "", 0100000, 0644, "missing"}},
         "a hard link to no earlier file of the package: copy"},
    };
    for (const auto& test : cases) {
        const auto scratch =
            fs::temp_directory_path() / ("brambledock-unpack-" + std::to_string(std::random_device{}()));
        fs::create_directories(scratch);
        const auto package = test_support::write_archive(scratch / "game.tar.zst", test.entries);
        const auto unpacked = unpack_package(package, scratch / "out");
        fs::remove_all(scratch);
        if (test.refusal == nullptr) {
            ASSERT_TRUE(unpacked.ok()) << test.name << ": " << unpacked.error();
            EXPECT_EQ(unpacked->files.size(), 1U) << test.name;
            EXPECT_EQ(unpacked->links.size(), 3U) << test.name;
            continue;
        }
        ASSERT_FALSE(unpacked.ok()) << test.name;
        EXPECT_NE(unpacked.error().find(test.refusal), std::string::npos)
            << test.name << ": " << unpacked.error();
    }
}

} // namespace
} // namespace brambledock::store
