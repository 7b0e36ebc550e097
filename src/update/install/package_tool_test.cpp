/*
 * Checks the install command for the four combinations of root and apt-get, the wording of
 * failures, and the recognition of a package by its first bytes. Nothing is installed or started:
 * commands, exit codes and outputs are written out by hand, and the functions under test only turn
 * them into text or a yes or no.
 */
#include "update/install/package_tool.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

using Command = std::vector<std::string>;

TEST(PackageTool, InstallCommandForEachSetup) {
    const std::filesystem::path package = "/tmp/BrambleDock-0.2.0-updater-a1B2c3/BrambleDock-0.2.0.deb";
    struct Case {
        PackageToolSetup setup;
        Command expected;
    };
    // pkexec appears exactly when as_root is false, and the choice between apt-get and dpkg does
    // not depend on it. The package comes last in each command.
    const Case cases[] = {
        {{.as_root = true, .apt_get_available = true},
         {"/usr/bin/apt-get", "install", "--yes", "--no-install-recommends", package.string()}},
        {{.as_root = true, .apt_get_available = false}, {"/usr/bin/dpkg", "--install", package.string()}},
        {{.as_root = false, .apt_get_available = true},
         {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "--yes", "--no-install-recommends",
          package.string()}},
        {{.as_root = false, .apt_get_available = false},
         {"/usr/bin/pkexec", "/usr/bin/dpkg", "--install", package.string()}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(deb_install_command(package, test.setup), test.expected)
            << test.setup.as_root << test.setup.apt_get_available;
}

TEST(PackageTool, FailureTextsNameTheCauseAndKeepTheToolsMessage) {
    const Command apt = {"/usr/bin/apt-get", "install", "--yes", "--no-install-recommends", "/tmp/x.deb"};
    const Command pkexec_apt = {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "/tmp/x.deb"};
    const Command pkexec_dpkg = {"/usr/bin/pkexec", "/usr/bin/dpkg", "--install", "/tmp/x.deb"};
    struct Case {
        const char* label;
        Command command;
        int exit_code;
        std::string output;
        std::string expected;
    };
    // One error line is enough to drop the others: in the dpkg case the indented " cannot access
    // archive" and "Errors were encountered" match no error prefix and vanish. In the case without
    // error lines the empty line is removed before counting, so the last three of a, b, c, d
    // remain. Silent output adds no colon and no message. Exit code 137 is 128 + 9, the form in
    // which run_to_end reports a tool ended by signal 9.
    const Case cases[] = {
        {"dismissed dialog", pkexec_apt, 126, "",
         "the administrator authorisation was dismissed; the update was not installed"},
        {"refused, with pkexec's reason", pkexec_apt, 127,
         "Error executing command as another user: Not authorized\n",
         "the administrator authorisation was refused; the update was not installed: "
         "Error executing command as another user: Not authorized"},
        {"apt-get's error lines only", apt, 100,
         "Reading package lists...\nBuilding dependency tree...\n"
         "E: Unable to locate package x\nE: Couldn't find any package\n",
         "apt-get could not install the update (exit code 100): E: Unable to locate package x\n"
         "E: Couldn't find any package"},
        {"dpkg's error, through pkexec", pkexec_dpkg, 1,
         "Selecting previously unselected package.\ndpkg: error processing archive /tmp/x.deb (--install):\n"
         " cannot access archive\nErrors were encountered\n",
         "dpkg could not install the update (exit code 1): dpkg: error processing archive /tmp/x.deb "
         "(--install):"},
        {"no error line: the last three lines", apt, 2, "a\nb\n\nc\nd\n",
         "apt-get could not install the update (exit code 2): b\nc\nd"},
        {"killed, silent", apt, 137, "", "apt-get could not install the update (exit code 137)"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(package_tool_failure_text(test.command, test.exit_code, test.output), test.expected)
            << test.label;

    // The one line has 5003 bytes and is cut to its last 2000. With the introduction of 52 bytes
    // and the 3-byte mark the text comes to 2055, below the bound of 2100.
    const auto long_text = package_tool_failure_text(apt, 1, "E: " + std::string(5000, 'x'));
    EXPECT_LT(long_text.size(), 2100u);
    // Proves that the cut takes the start of the message and leaves its end.
    EXPECT_TRUE(long_text.ends_with("xxxx"));
}

TEST(PackageTool, RecognisesADebianPackageByItsFirstMember) {
    // The span points into the caller's text without copying it; the string literals passed here
    // outlive the calls.
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::byte*>(text.data()), text.size());
    };
    EXPECT_TRUE(
        is_debian_package(bytes("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n")));
    // Shares the 8-byte archive mark with a package, so only the first member's name tells the two
    // apart.
    EXPECT_FALSE(is_debian_package(bytes("!<arch>\nlibfoo.o/       "))); // a static library
    // The literal is split because a hex escape takes in each hex digit that follows, and the "E"
    // of "ELF" is one.
    EXPECT_FALSE(is_debian_package(bytes("\x7f"
                                         "ELF\x02\x01\x01")));
    // Only 18 of the 21 bytes: a matching start is not enough.
    EXPECT_FALSE(is_debian_package(bytes("!<arch>\ndebian-bin"))); // cut short
}

} // namespace
} // namespace brambledock::update
