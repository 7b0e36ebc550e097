/*
 * Pins the exact text of the installer command lines, for NSIS and for msiexec, and of the
 * messages shown when the shell cannot start an installer. The tests run from table to loop: the
 * two escaping functions are checked alone first, then the argument builders that put escaped
 * program arguments among the switches. The functions take plain values and return strings, so the
 * cases need neither Windows nor an installer.
 */
#include "update/install/installer_command_line.h"
#include "update/install/shell_result.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

using Args = std::vector<std::string>;

TEST(InstallerCommandLine, NsisEscaping) {
    struct Case {
        const char* argument;
        const char* escaped;
    };
    // An argument is enclosed in quotes when it is empty, holds a blank or tab, or starts with
    // "/". A quote gets a backslash, and the backslashes just before it are doubled: in the ninth
    // case two backslashes and a quote become four, plus one for the quote, so five stand before
    // it.
    const Case cases[] = {
        {"plain", "plain"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {"a\tb", "\"a\tb\""},
        {"/tmp", R"("/tmp")"},
        {"--x=a b", R"("--x=a b")"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\"b)", R"(a\\\"b)"},
        {R"(a\\"b c)", R"("a\\\\\"b c")"},
        {R"(C:\dir\)", R"(C:\dir\)"},          // not enclosed: a trailing run stays as it is
        {R"(C:\my dir\)", R"("C:\my dir\\")"}, // enclosed: the run is doubled before the quote
        {R"(a\b c)", R"("a\b c")"},            // backslashes not before a quote are copied
    };
    for (const auto& test : cases)
        EXPECT_EQ(escape_nsis_argument(test.argument), test.escaped) << test.argument;
}

TEST(InstallerCommandLine, WindowsInstallerPropertyEscaping) {
    struct Case {
        const char* argument;
        const char* escaped;
    };
    // The property value is itself enclosed in quotes, so an enclosing quote is written twice and
    // a quote inside the argument four times. The text ending in hi" therefore closes with six:
    // four for its own quote, two for the enclosure. With a leading "-" and a "=", only the part
    // after the first "=" is enclosed; "-flag value" has no "=" and is enclosed whole.
    const Case cases[] = {
        {"", R"("""")"},
        {"plain", "plain"},
        {"/tmp", "/tmp"},
        {"--x=a b", R"(--x=""a b"")"},
        {"-x=a=b c", R"(-x=""a=b c"")"},
        {"a b", R"(""a b"")"},
        {R"(say "hi")", R"(""say """"hi"""""")"},
        {R"(a"b)", R"(""a""""b"")"},
        {"-flag value", R"(""-flag value"")"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(escape_msi_property_argument(test.argument), test.escaped) << test.argument;
}

TEST(InstallerCommandLine, NsisArguments) {
    struct Case {
        InstallMode mode;
        Relaunch relaunch;
        Args program_args;
        Args installer_args;
        const char* line;
    };
    // Program arguments are escaped, while installer arguments are passed on as given and come
    // last: "/D=C:\x" stays bare although "/tmp" gains quotes. BasicUi has no "/R" even with
    // Relaunch::Yes, and Relaunch::No drops "/ARGS" together with the program's arguments.
    const Case cases[] = {
        {InstallMode::Passive, Relaunch::Yes, {}, {}, "/P /UPDATE /R /ARGS"},
        {InstallMode::Passive,
         Relaunch::Yes,
         {"--x=a b", "/tmp", "plain"},
         {},
         R"(/P /UPDATE /R /ARGS "--x=a b" "/tmp" plain)"},
        {InstallMode::Quiet, Relaunch::Yes, {}, {"/D=C:\\x"}, "/S /UPDATE /R /ARGS /D=C:\\x"},
        {InstallMode::BasicUi, Relaunch::Yes, {"a"}, {}, "/UPDATE /ARGS a"},
        {InstallMode::Passive, Relaunch::No, {"a"}, {"/NCRC"}, "/P /UPDATE /NCRC"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(
            join_arguments(nsis_arguments(test.mode, test.relaunch, test.program_args, test.installer_args)),
            test.line);
}

TEST(InstallerCommandLine, WindowsInstallerArguments) {
    const std::string package =
        R"(C:\Users\Ana\AppData\Local\Temp\BrambleDock-0.2.0-updater-Ab12Cd\BrambleDock-0.2.0-installer.msi)";
    struct Case {
        InstallMode mode;
        Relaunch relaunch;
        Args program_args;
        Args installer_args;
        Args arguments;
    };
    // The package path is expected in quotes even here, where it holds no blank.
    const std::string quoted = "\"" + package + "\"";
    // Installer arguments stand before the two launch properties. LAUNCHAPPARGS is present, as an
    // empty pair of quotes, even without program arguments; Relaunch::No leaves out both
    // properties.
    const Case cases[] = {
        {InstallMode::Passive,
         Relaunch::Yes,
         {},
         {},
         {"/i", quoted, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True", R"(LAUNCHAPPARGS="")"}},
        {InstallMode::Quiet,
         Relaunch::Yes,
         {"--x=a b", "/tmp"},
         {"REBOOT=ReallySuppress"},
         {"/i", quoted, "/quiet", "/promptrestart", "REBOOT=ReallySuppress", "AUTOLAUNCHAPP=True",
          R"(LAUNCHAPPARGS="--x=""a b"" /tmp")"}},
        {InstallMode::BasicUi, Relaunch::No, {"a"}, {}, {"/i", quoted, "/qb+", "/promptrestart"}},
    };
    // Compared as a list, not as a joined line, so a wrong split between arguments fails too.
    for (const auto& test : cases)
        EXPECT_EQ(msi_arguments(package, test.mode, test.relaunch, test.program_args, test.installer_args),
                  test.arguments);
}

TEST(InstallerCommandLine, MsiexecPath) {
    EXPECT_EQ(msiexec_path(std::string(R"(C:\Windows)")), R"(C:\Windows\System32\msiexec.exe)");
    EXPECT_EQ(msiexec_path(std::nullopt), "msiexec.exe");
}

TEST(ShellResult, FailureTexts) {
    struct Case {
        std::int64_t result;
        const char* text;
    };
    const Case cases[] = {
        {0, "the system is out of memory or resources"},
        {2, "The system cannot find the file specified. (os error 2)"},
        {5, "Access is denied. (os error 5)"},
        {26, "a sharing violation occurred"},
        {27, "no application is associated with the installer"},
        {31, "no application is associated with the installer"},
        {28, "the DDE transaction failed"},
        {30, "the DDE transaction failed"},
        {32, "the specified DLL was not found"},
        {4, "ShellExecuteW failed with code 4"},
        {-1, "ShellExecuteW failed with code -1"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(shell_execute_failure_text(test.result), test.text) << test.result;
    // Only the ending is checked for these codes, which is enough to tell the system's own message
    // from the default text, since that one ends in the bare code.
    for (std::int64_t code : {3, 8, 11})
        EXPECT_TRUE(shell_execute_failure_text(code).ends_with("(os error " + std::to_string(code) + ")"));
}

} // namespace
} // namespace brambledock::update
