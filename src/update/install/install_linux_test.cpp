/*
 * Tests the replacement of the running program on real files: a small program folder is built in
 * the scratch area, a release is installed over it, and the folder, the host's record and a marker
 * file are checked. The new program is a copy of touch, so a relaunch really runs it and the
 * marker shows that it did. Failing cases check that the old program's bytes are still there and
 * that the host's clean-up has not run. ReadOnlyFolder supplies the one failure that comes from
 * the folder and not from the release.
 */
#include "test_support/zip_writer.h"
#include "update/install/install_linux.h"
#include "update/test_support/release_fixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

// These bits add up to 0755: 0700 for the owner, 0050 for the group and 0005 for others.
const auto executable_mode = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                             std::filesystem::perms::others_exec;

// Tries a real write because permission bits alone do not tell: root may create files in a folder
// that has no write bit. The inner braces close the stream before the check, and the probe is
// removed so that it does not count as a left-over in the folder.
bool can_create_file_in(const std::filesystem::path& folder) {
    const auto probe = folder / ".probe";
    { std::ofstream(probe) << "x"; }
    const bool created = std::filesystem::exists(probe);
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return created;
}

// Takes away the right to create files in a folder: its permissions for an ordinary user, and
// a read-only bind mount on top for root, whom permissions do not stop.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {
        std::filesystem::permissions(m_folder,
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
        // Reached with the write bits already gone, so a file can still be created only by a user
        // whom they do not stop. The folder is mounted onto itself, then remounted read-only.
        // Without the right to mount, effective() stays false and the test can skip.
        if (can_create_file_in(m_folder)) {
            const auto quoted = test_support::shell_quote(m_folder.string());
            m_mounted = std::system(("mount --bind " + quoted + " " + quoted +
                                     " 2>/dev/null && mount -o remount,bind,ro " + quoted + " 2>/dev/null")
                                        .c_str()) == 0;
        }
    }
    // The order matters: while the read-only mount covers the folder, its permissions cannot be
    // changed, so it has to be unmounted first. Giving back the owner's write bit is enough for
    // the folder's contents to be deleted again.
    ~ReadOnlyFolder() {
        if (m_mounted)
            // The clean-up ignores umount's outcome on purpose (fortified glibc marks system()
            // warn_unused_result, which a (void) cast does not silence).
            if (std::system(("umount " + test_support::shell_quote(m_folder.string())).c_str()) != 0) {
            }
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
    bool effective() const { return !can_create_file_in(m_folder); }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

class InstallTest : public testing::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        std::filesystem::create_directories(app_folder);
        // Stands for the old version. Its text differs from any release used here, so reading the
        // file back tells whether it was replaced.
        test_support::write_file(executable, "the running program, version 0.1.1");
        std::filesystem::permissions(executable, executable_mode);
    }

    Result<Ok> run_installation(const ReleaseFile& release, const VerifiedRelease& verified) override {
        return install_release(update, release, verified, executable, host);
    }

    // Counts entries, hidden ones included, to catch a temporary file left beside the executable.
    // It does not look at names, so the tests read the program's contents separately.
    bool folder_holds_only_the_program() const {
        auto entries = std::distance(std::filesystem::directory_iterator(app_folder),
                                     std::filesystem::directory_iterator());
        return entries == 1;
    }

    // Declared before executable, which is built from it: members are initialised in the order of
    // their declaration.
    std::filesystem::path app_folder = scratch / "opt" / "brambledock";
    std::filesystem::path executable = app_folder / "brambledock";
    const std::string new_program = test_support::read_file(BRAMBLEDOCK_TOUCH); // an ELF that leaves a trace
};

TEST_F(InstallTest, ReplacesTheProgramCleansUpRelaunchesAndExits) {
    auto release = release_of(new_program);
    EXPECT_EQ(std::get<int>(install(release)), 0);
    EXPECT_EQ(host.cleanups, 1);
    EXPECT_EQ(host.started_program, executable);
    EXPECT_EQ(host.started_args, update.program_args);
    EXPECT_EQ(test_support::read_file(executable), new_program);
    // The installation takes the old file's mode and adds read and execute for the owner. 0755
    // already has both, so 0755 | 0500 leaves it at 0755. The mask drops whatever is not a
    // permission bit.
    EXPECT_EQ(std::filesystem::status(executable).permissions() & std::filesystem::perms::all,
              executable_mode);
    EXPECT_TRUE(folder_holds_only_the_program());
    // Started again from the same path with the same arguments: touch creates the marker.
    EXPECT_TRUE(testing::wait_for_file(marker, std::chrono::seconds(5)));
    // The program is a copy: the downloaded release and its directory are gone once it is in place.
    EXPECT_FALSE(std::filesystem::exists(release.directory()));
}

TEST_F(InstallTest, WithoutTheRelaunchFlagNothingIsStarted) {
    update.relaunch = false;
    auto release = release_of(new_program);
    EXPECT_EQ(std::get<int>(install(release)), 0);
    EXPECT_EQ(host.cleanups, 1);
    EXPECT_TRUE(host.started_program.empty());
    EXPECT_EQ(test_support::read_file(executable), new_program);
    // Waits a moment instead of looking once, since a program started by mistake would need some
    // time to create the marker.
    EXPECT_FALSE(testing::wait_for_file(marker, std::chrono::milliseconds(300)));
}

// The program lies in a subfolder and its name is in lower case, while the product is called
// BrambleDock: the search has to find it all the same.
TEST_F(InstallTest, ProgramInsideAZip) {
    auto release = testing::zip_release_of(temp_root.path(),
                                           {{"README", "lisez-moi"}, {"bin/brambledock", new_program}});
    EXPECT_EQ(std::get<int>(install(release)), 0);
    EXPECT_EQ(test_support::read_file(executable), new_program);
    EXPECT_TRUE(testing::wait_for_file(marker, std::chrono::seconds(5)));
}

TEST_F(InstallTest, RefusedReleasesChangeNothing) {
    const auto plain_zip = scratch / "plain.zip";
    test_support::write_zip(plain_zip, {{"notes.txt", "rien"}});
    const auto script_zip = scratch / "script.zip";
    test_support::write_zip(script_zip, {{"BrambleDock", "#!/bin/sh\necho pas un programme\n"}});
    // contents becomes the release file's bytes, so the two archives above are written to disk
    // first and read back into the table.
    struct Case {
        const char* label;
        std::string contents;
        const char* error;
    };
    // The Windows formats are kinds that detection knows, but the installation accepts only ELF
    // here, so they get the same error as a plain script. The two archives fail at different
    // points: in the first no file bears the product's name, in the second one does but its
    // content is not an ELF program.
    const Case cases[] = {
        {"shell script", "#!/bin/sh\nrm -rf ~\n", "invalid updater binary format"},
        {"Windows installer", "MZ\x90\x00 nsis", "invalid updater binary format"},
        {"Windows Installer package", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", 12),
         "invalid updater binary format"},
        {"ZIP without the program", test_support::read_file(plain_zip),
         "binary for the current target not found in the archive"},
        {"ZIP with a script named after the product", test_support::read_file(script_zip),
         "invalid updater binary format"},
    };
    for (const auto& test : cases) {
        auto release = release_of(test.contents);
        auto outcome = install(release);
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << test.label;
        EXPECT_EQ(std::get<std::string>(outcome), test.error) << test.label;
        EXPECT_EQ(test_support::read_file(executable), "the running program, version 0.1.1") << test.label;
        EXPECT_EQ(host.cleanups, 0) << test.label;
        EXPECT_TRUE(folder_holds_only_the_program()) << test.label;
    }
}

TEST_F(InstallTest, InstallsOnlyTheBytesThatWereVerified) {
    auto release = release_of(new_program);
    // Passed to install below, so that the installation compares its copy with the state before
    // the change.
    auto verified = digest_file(release.file()).value();
    // Someone changes the file between verification and installation.
    test_support::write_file(release.file(), new_program + "appended");
    auto outcome = install(release, verified);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    // Only the end is compared because the copy is made inside the replacement step, whose failure
    // puts "cannot replace the program at" and the path in front. The error stops the step before
    // the rename, so the old program stays.
    EXPECT_TRUE(std::get<std::string>(outcome).ends_with("the update file changed after it was verified"))
        << std::get<std::string>(outcome);
    EXPECT_EQ(test_support::read_file(executable), "the running program, version 0.1.1");
    EXPECT_TRUE(folder_holds_only_the_program());
    EXPECT_EQ(host.cleanups, 0);
}

TEST_F(InstallTest, ReadOnlyFolderFailsClearlyAndChangesNothing) {
    auto release = release_of(new_program);
    // Made after the release and so destroyed before it; the folder is writable again by the time
    // the fixture is torn down.
    ReadOnlyFolder read_only(app_folder);
    // The skip leaves the test at once. Without it, a user whom neither measure stops would see
    // the installation succeed and the test fail for no fault of the installer.
    if (!read_only.effective())
        GTEST_SKIP() << "cannot make a folder read-only for this user";
    auto outcome = install(release);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    const auto& error = std::get<std::string>(outcome);
    // Checks only the fixed beginning, because the reason after it depends on how the folder was
    // made read-only.
    EXPECT_TRUE(error.starts_with("cannot replace the program at " + executable.string() + ": ")) << error;
    EXPECT_EQ(test_support::read_file(executable), "the running program, version 0.1.1");
    EXPECT_EQ(host.cleanups, 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

} // namespace
} // namespace brambledock::update
