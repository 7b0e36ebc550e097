/*
 * Checks the quoting of single arguments against a table of expected texts, then the joining of a
 * program with its arguments, without starting a process.
 */
#include "platform/os/command_line.h"

#include <gtest/gtest.h>

namespace brambledock::platform {
namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatTheRuntimeWouldSplitOrStrip) {
    struct Case {
        std::string argument, quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {R"(C:\Program Files\x.exe)", R"("C:\Program Files\x.exe")"},
        {"", R"("")"},
        {"/tmp", "/tmp"},
        {"tab\there", "\"tab\there\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(back\slash)", R"(back\slash)"},
        // Backslashes count only before a double quote, the closing one included.
        {R"(dir\ with\)", R"("dir\ with\\")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(end\\)", R"(end\\)"},
        {R"(blank \\)", R"("blank \\\\")"},
    };
    // The streamed argument tells which row failed, since the rows share this one expectation.
    for (const auto& c : cases)
        EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, ProgramComesFirstAndEveryArgumentIsQuotedOnItsOwn) {
    // The empty argument must survive as a pair of quotes; otherwise c would move up one place.
    EXPECT_EQ(windows_command_line(R"(C:\My Apps\b.exe)", {"--x=a b", "", "c"}),
              R"("C:\My Apps\b.exe" "--x=a b" "" c)");
    EXPECT_EQ(windows_command_line("b.exe", {}), "b.exe");
}

} // namespace
} // namespace brambledock::platform
