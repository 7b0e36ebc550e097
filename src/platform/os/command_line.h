// A Windows command line: one text that the started program splits back into its arguments
// (the C runtime's and CommandLineToArgvW's rules). Pure text work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brambledock::platform {

// One argument as those rules read it back unchanged: left alone when it is not empty and
// holds no blank, tab, line break or double quote; otherwise enclosed in double quotes, with
// a backslash added before each double quote and each run of backslashes that precedes a
// double quote (or the closing one) doubled.
std::string quote_windows_argument(std::string_view argument);

// The program first, then the arguments, each quoted, separated by single blanks.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

} // namespace brambledock::platform
