/*
 * Runs the data folder functions on real folders below a fresh temporary one and reads the
 * resulting permission bits back. The fixture makes that root before each test and removes it
 * afterwards. The last test changes the umask, which belongs to the whole process, and so has to
 * put it back.
 */
#include "platform/files/data_folder_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brambledock::platform {
namespace {

unsigned mode_of(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    // Keeps the set-id and sticky bits too, so a stray one fails the comparison.
    return status.st_mode & 07777;
}

class DataFolderMode : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/brambledock-data-folder-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

TEST_F(DataFolderMode, NewAndOlderOpenFoldersEndPrivate) {
    const auto fresh = root / "share" / "com.ashgrove.tidelark";
    ASSERT_TRUE(prepare_private_data_folder(fresh).ok());
    EXPECT_EQ(mode_of(fresh), 0700u);

    const auto older = root / "older";
    std::filesystem::create_directory(older);
    ::chmod(older.c_str(), 0755);
    ASSERT_TRUE(prepare_private_data_folder(older).ok());
    EXPECT_EQ(mode_of(older), 0700u);
}

TEST_F(DataFolderMode, RefusesWhatIsNotAFolder) {
    const auto file = root / "file";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    const auto link = root / "link";
    // The link leads to a real folder and must still be refused, since the link itself is what
    // gets inspected.
    std::filesystem::create_directory_symlink(root, link);
    for (const auto& path : {file, link}) {
        auto prepared = prepare_private_data_folder(path);
        ASSERT_FALSE(prepared.ok()) << path;
        EXPECT_NE(prepared.error().find("is not a folder"), std::string::npos) << prepared.error();
    }
    // The refusal has to come before any change of permissions.
    EXPECT_EQ(mode_of(file), 0644u);
}

// What the web view's processes write under the data folder after the switch: a database
// created with the usual 0644 and a folder with 0755 end up private.
TEST_F(DataFolderMode, FilesCreatedAfterwardsArePrivate) {
    // Starts from a known umask, whatever the caller's was. With 0077 in force, 0644 becomes 0600
    // and 0755 becomes 0700.
    const mode_t before = ::umask(0022);
    create_files_privately();
    const auto database = root / "cookies.sqlite";
    ::close(::open(database.c_str(), O_CREAT | O_WRONLY, 0644));
    const auto storage = root / "localstorage";
    ::mkdir(storage.c_str(), 0755);
    ::umask(before);
    EXPECT_EQ(mode_of(database), 0600u);
    EXPECT_EQ(mode_of(storage), 0700u);
}

} // namespace
} // namespace brambledock::platform
