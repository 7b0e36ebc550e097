/*
 * Builds Windows command lines by quoting the program and its arguments one at a time and joining
 * them with blanks.
 */
#include "platform/os/command_line.h"

namespace brambledock::platform {

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    // Backslashes are held back until the next character shows whether they need doubling.
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One held backslash before a quote becomes three: two for itself, one for the quote.
        if (c == '"')
            quoted.append(2 * backslashes + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
    std::string line = quote_windows_argument(program);
    for (const auto& argument : args)
        line += " " + quote_windows_argument(argument);
    return line;
}

} // namespace brambledock::platform
