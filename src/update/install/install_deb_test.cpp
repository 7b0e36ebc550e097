/*
 * Tests the Debian installation without changing the system: a fake runner takes the package
 * tool's place, records each command, reads the package it was given and returns the answer the
 * test has chosen. A test prepares a release, calls install and checks the outcome, which holds an
 * int exit code when the program ended or a string when an error came back. It then checks the
 * recorded commands and what the host was asked to do. The last test uses the real runner, with a
 * shell.
 */
#include "update/install/install_deb.h"
#include "update/test_support/release_fixture.h"

#include <gtest/gtest.h>
#include <variant>

namespace brambledock::update {
namespace {

const std::string package_bytes =
    "!<arch>\ndebian-binary   0           0     0     100644  4         `\n2.0\n";

class InstallDebTest : public testing::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        system.setup = {.as_root = false, .apt_get_available = true};
        // The bytes are read while the command runs, as the real tool would see them, which relies
        // on the package path being the last argument. tool_answer is looked up at each call, so a
        // test may set it after SetUp.
        system.run = [this](const std::vector<std::string>& command) -> Result<PackageToolOutcome> {
            commands.push_back(command);
            installed_bytes = test_support::read_file(command.back());
            return tool_answer;
        };
    }

    Result<Ok> run_installation(const ReleaseFile& release, const VerifiedRelease& verified) override {
        return install_deb_release(update, release, verified, executable, host, system);
    }

    // The installed program's path: touch, so its relaunch leaves a trace.
    std::filesystem::path executable = BRAMBLEDOCK_TOUCH;
    PackageSystem system;
    Result<PackageToolOutcome> tool_answer = PackageToolOutcome{0, "Setting up brambledock (0.2.0) ...\n"};
    std::vector<std::vector<std::string>> commands;
    std::string installed_bytes;
};

TEST_F(InstallDebTest, HandsTheVerifiedPackageToTheToolThenRelaunchesAndExits) {
    auto release = release_of(package_bytes);
    EXPECT_EQ(std::get<int>(install(release)), 0);
    ASSERT_EQ(commands.size(), 1u);
    const std::filesystem::path package = commands[0].back();
    EXPECT_EQ(package, release.directory() / "BrambleDock-0.2.0.deb");
    EXPECT_EQ(commands[0], deb_install_command(package, system.setup));
    EXPECT_EQ(installed_bytes, package_bytes);
    EXPECT_EQ(host.cleanups, 1);
    EXPECT_EQ(host.started_program, executable);
    EXPECT_EQ(host.started_args, update.program_args);
    EXPECT_TRUE(testing::wait_for_file(marker, std::chrono::seconds(5)));
}

TEST_F(InstallDebTest, WithoutTheRelaunchFlagItOnlyExits) {
    update.relaunch = false;
    auto release = release_of(package_bytes);
    EXPECT_EQ(std::get<int>(install(release)), 0);
    EXPECT_EQ(host.cleanups, 1);
    EXPECT_TRUE(host.started_program.empty());
}

TEST_F(InstallDebTest, RefusalsLeaveTheProgramRunning) {
    struct Case {
        const char* label;
        std::string contents;
        Result<PackageToolOutcome> answer;
        std::string error;
        // Tells the two kinds of refusal apart: 0 when the bytes are rejected before the tool is
        // started, 1 when the runner was called and the failure came from there.
        std::size_t tool_runs;
    };
    // "\x7f" is split from "ELF" because a hex escape takes every hex digit that follows it, and E
    // is one. The static library has the same archive signature as a package, but its first member
    // is not debian-binary.
    const Case cases[] = {
        {"a plain executable",
         "\x7f"
         "ELF\x02\x01\x01 a program",
         PackageToolOutcome{}, "invalid updater binary format", 0},
        {"a static library", "!<arch>\nlibfoo.o/       ", PackageToolOutcome{},
         "invalid updater binary format", 0},
        {"authorisation dismissed", package_bytes, PackageToolOutcome{126, ""},
         "the administrator authorisation was dismissed; the update was not installed", 1},
        {"the tool's error", package_bytes,
         PackageToolOutcome{100, "E: Sub-process /usr/bin/dpkg returned an error code (1)\n"},
         "apt-get could not install the update (exit code 100): E: Sub-process /usr/bin/dpkg returned an "
         "error "
         "code (1)",
         1},
        {"no tool to run", package_bytes,
         Error{std::string("cannot start /usr/bin/pkexec: No such file or directory")},
         "cannot start /usr/bin/pkexec: No such file or directory", 1},
    };
    for (const auto& test : cases) {
        // The list grows over the whole test, so without this a case's count would include the
        // runs of the cases before it.
        commands.clear();
        tool_answer = test.answer;
        auto release = release_of(test.contents);
        auto outcome = install(release);
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << test.label;
        EXPECT_EQ(std::get<std::string>(outcome), test.error) << test.label;
        EXPECT_EQ(commands.size(), test.tool_runs) << test.label;
        EXPECT_EQ(host.cleanups, 0) << test.label;
    }
}

TEST_F(InstallDebTest, GivesTheToolOnlyTheBytesThatWereVerified) {
    auto release = release_of(package_bytes);
    // Taken before the file grows, so the later copy differs from it in both size and digest.
    auto verified = digest_file(release.file()).value();
    test_support::write_file(release.file(), package_bytes + "appended after verification");
    auto outcome = install(release, verified);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), "the update file changed after it was verified");
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(host.cleanups, 0);
}

TEST(PackageToolRunner, ReportsExitCodeAndBothOutputs) {
    const auto system = this_package_system();
    // The read returns at once because the input is empty; waiting for a real input could hang the
    // test. Exit code 3 comes back as an outcome, not as an error, whereas the missing program
    // below makes the runner itself fail.
    auto outcome = system.run({"/bin/sh", "-c", "echo out; echo err >&2; read line; exit 3"});
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->exit_code, 3);
    EXPECT_EQ(outcome->output, "out\nerr\n");
    auto missing = system.run({"/nonexistent/tool"});
    EXPECT_FALSE(missing.ok());
}

} // namespace
} // namespace brambledock::update
