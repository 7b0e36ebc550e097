// The Windows installation against a shell that records what it was asked to start: which
// program, with which command line, after the clean-up, and what a refusal turns into.
#include "test_support/zip_writer.h"
#include "update/install/install_windows.h"
#include "update/test_support/release_fixture.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

using test_support::ScratchDir;
using testing::FakeHost;
using testing::ProcessExited;

// The kind of a file is told from its first bytes, so filler behind the right beginning passes for
// an installer. Nothing here is ever run, as the shell only records.
const std::string nsis_bytes = std::string("MZ") + std::string(200, '\x90') + "an NSIS installer";
const std::string msi_bytes =
    std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "a Windows Installer package";

// One request to the shell. `cleanups_before` is the host's clean-up count at that moment, so 1
// shows that the clean-up came first.
struct ShellCall {
    std::string program, parameters;
    int cleanups_before = 0;
};

// Joins a fake host, whose exit arrives as a ProcessExited exception, with a shell that appends to
// `calls`. A test can thus go through the whole installation, including the end of the process,
// and then inspect both.
class WindowsInstallTest : public ::testing::Test {
protected:
    // The expected names and command lines rest on these values: the version and product name form
    // the installer's name, Passive gives /P or /passive, and the relaunch flag adds the restart
    // arguments.
    void SetUp() override {
        update.version = "0.2.0";
        update.product_name = "BrambleDock";
        update.install_mode = InstallMode::Passive;
        update.relaunch = true;
    }

    ReleaseFile release_of(const std::string& contents) {
        return testing::release_of(temp_root.path(), contents);
    }

    // Takes the digest of the file as it is now, so the answer matches the release only until the
    // file is changed.
    VerifiedRelease verified(const ReleaseFile& release) {
        auto digest = digest_file(release.file());
        EXPECT_TRUE(digest.ok());
        return digest.value();
    }

    // Answers every request with `result`: above 32 the installation counts as started, otherwise
    // as refused. Passing nullopt as the system root stands for an unset SYSTEMROOT.
    WindowsShell recording_shell(std::int64_t result,
                                 std::optional<std::string> system_root = "C:\\Windows") {
        // The clean-up count is read inside the call, because afterwards it could no longer show
        // which came first.
        return {[this, result](const std::string& program, const std::string& parameters) {
                    calls.push_back({program, parameters, host.cleanups.load()});
                    return result;
                },
                std::move(system_root)};
    }

    // Runs the installation; true when it ended the program (with code 0).
    bool install_ends_program(const ReleaseFile& release, const WindowsShell& shell,
                              std::string* error = nullptr) {
        // A plain return can only mean failure, since success leaves through the exception. The
        // error text is handed out only when the caller asked for it.
        try {
            auto result = install_windows_release(update, release, verified(release), shell, host);
            EXPECT_FALSE(result.ok()) << "success ends the program instead of answering";
            if (!result.ok() && error)
                *error = result.error();
            return false;
        } catch (const ProcessExited& exited) {
            EXPECT_EQ(exited.code, 0);
            return true;
        }
    }

    ScratchDir temp_root;
    PendingUpdate update;
    FakeHost host;
    std::vector<ShellCall> calls;
};

TEST_F(WindowsInstallTest, NsisInstallerIsStartedWithTheUpdateArgumentsAfterTheCleanUp) {
    update.program_args = {"--x=a b", "/tmp"};
    auto release = release_of(nsis_bytes);
    ASSERT_TRUE(install_ends_program(release, recording_shell(42)));
    ASSERT_EQ(calls.size(), 1U);
    const auto installer = release.directory() / "BrambleDock-0.2.0-installer.exe";
    EXPECT_EQ(calls[0].program, installer.string());
    EXPECT_EQ(calls[0].parameters, R"(/P /UPDATE /R /ARGS "--x=a b" "/tmp")");
    EXPECT_EQ(calls[0].cleanups_before, 1) << "the clean-up runs before the installer starts";
    EXPECT_EQ(test_support::read_file(installer), nsis_bytes);
}

TEST_F(WindowsInstallTest, MsiGoesThroughMsiexecOfTheSystemFolder) {
    auto release = release_of(msi_bytes);
    ASSERT_TRUE(install_ends_program(release, recording_shell(33)));
    ASSERT_EQ(calls.size(), 1U);
    const auto package = release.directory() / "BrambleDock-0.2.0-installer.msi";
    EXPECT_EQ(calls[0].program, R"(C:\Windows\System32\msiexec.exe)");
    EXPECT_EQ(calls[0].parameters, "/i \"" + package.string() +
                                       "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
    EXPECT_EQ(test_support::read_file(package), msi_bytes);

    calls.clear();
    auto again = release_of(msi_bytes);
    ASSERT_TRUE(install_ends_program(again, recording_shell(33, std::nullopt)));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].program, "msiexec.exe");
}

TEST_F(WindowsInstallTest, WithoutRelaunchTheInstallerIsNotToldToStartTheProgram) {
    update.relaunch = false;
    update.install_mode = InstallMode::Quiet;
    // This argument must not appear in the command line: program arguments are passed on only
    // together with a relaunch.
    update.program_args = {"kept out"};
    update.installer_args = {"/D=C:\\Apps"};
    auto release = release_of(nsis_bytes);
    ASSERT_TRUE(install_ends_program(release, recording_shell(42)));
    ASSERT_EQ(calls.size(), 1U);
    // The installer's own arguments come last and unchanged, without the quoting that program
    // arguments get.
    EXPECT_EQ(calls[0].parameters, "/S /UPDATE /D=C:\\Apps");
}

TEST_F(WindowsInstallTest, InstallerInsideAZipIsFound) {
    auto release = testing::zip_release_of(
        temp_root.path(), {{"README.txt", "read me"}, {"setup/BrambleDock-setup.EXE", nsis_bytes}});
    ASSERT_TRUE(install_ends_program(release, recording_shell(42)));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].program, (release.directory() / "BrambleDock-0.2.0-installer.exe").string());
    EXPECT_EQ(test_support::read_file(calls[0].program), nsis_bytes);
}

// Each case stops at a different check: the kind of the release, the search through the archive,
// and the kind of the file that was found.
TEST_F(WindowsInstallTest, WhatCannotBeInstalledStartsNothing) {
    struct Case {
        const char* what;
        // A function and not a finished release, so that each file is created only when its case
        // runs.
        std::function<ReleaseFile()> release;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"plain text", [&] { return release_of("just text"); }, "invalid updater binary format"},
        {"a ZIP without installer",
         [&] {
             return testing::zip_release_of(temp_root.path(), {{"notes.txt", "no program here"}});
         },
         "binary for the current target not found in the archive"},
        {"an .exe that is no program",
         [&] {
             return testing::zip_release_of(temp_root.path(), {{"setup.exe", "text named like a program"}});
         },
         "invalid updater binary format"},
    };
    for (const auto& c : cases) {
        auto release = c.release();
        std::string error;
        EXPECT_FALSE(install_ends_program(release, recording_shell(42), &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    // Checked once after the loop, which is enough because the list and the count keep growing
    // over all cases.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(host.cleanups, 0) << "nothing ends before an installer exists";
}

TEST_F(WindowsInstallTest, AFileChangedAfterVerificationIsNotStarted) {
    auto release = release_of(nsis_bytes);
    const auto checked = verified(release);
    test_support::write_file(release.file(), nsis_bytes + "tampered");
    auto result = install_windows_release(update, release, checked, recording_shell(42), host);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "the update file changed after it was verified");
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(std::filesystem::exists(release.directory() / "BrambleDock-0.2.0-installer.exe"));
}

// The codes include both ends of the refused range from 0 to 32, and a negative one without a text
// of its own, which is reported by its number.
TEST_F(WindowsInstallTest, AShellRefusalIsReportedWithItsTextAndTheProgramGoesOn) {
    struct Case {
        std::int64_t result;
        std::string text;
    };
    const Case cases[] = {
        {0, "the system is out of memory or resources"},
        {26, "a sharing violation occurred"},
        {31, "no application is associated with the installer"},
        {32, "the specified DLL was not found"},
        {-5, "ShellExecuteW failed with code -5"},
    };
    for (const auto& c : cases) {
        auto release = release_of(nsis_bytes);
        std::string error;
        EXPECT_FALSE(install_ends_program(release, recording_shell(c.result), &error));
        EXPECT_EQ(error, c.text) << c.result;
    }
    // One call per case shows that each failure came from the shell's answer and not from an
    // earlier step.
    EXPECT_EQ(calls.size(), std::size(cases));
}

} // namespace
} // namespace brambledock::update
