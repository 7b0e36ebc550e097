/*
 * Builds the command lines for both kinds of installer. nsis_arguments and msi_arguments put the
 * options in order and escape the program's arguments, each by its own rules, while the
 * installer's arguments are passed through unchanged. join_arguments then only adds blanks, so
 * everything must be escaped before it gets there.
 */
#include "update/install/installer_command_line.h"

namespace brambledock::update {

std::string escape_nsis_argument(std::string_view argument) {
    // An empty argument needs the quotes too, or it would vanish from the command line.
    const bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
    std::string escaped;
    if (enclose)
        escaped += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // The run before a quote is doubled and one more escapes the quote itself.
            if (c == '"')
                escaped.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        escaped += c;
    }
    if (enclose) {
        // A run at the end would otherwise escape the closing quote.
        escaped.append(backslashes, '\\');
        escaped += '"';
    }
    return escaped;
}

// The result stands inside the quoted LAUNCHAPPARGS value, where two quotes mean one. So a b
// becomes ""a b"", and a quote within the argument becomes four.
std::string escape_msi_property_argument(std::string_view argument) {
    if (argument.empty())
        return "\"\"\"\"";
    if (argument.find_first_of(" \"") == std::string_view::npos)
        return std::string(argument);
    std::string doubled;
    for (char c : argument) {
        if (c == '"')
            doubled += "\"\"\"\"";
        else
            doubled += c;
    }
    // For an option only the value is quoted: --x=a b becomes --x=""a b"". Without an equals sign,
    // the whole argument is wrapped.
    if (doubled.starts_with("-")) {
        if (const auto equals = doubled.find('='); equals != std::string::npos)
            return doubled.substr(0, equals) + "=\"\"" + doubled.substr(equals + 1) + "\"\"";
    }
    return "\"\"" + doubled + "\"\"";
}

std::vector<std::string> nsis_arguments(InstallMode mode, Relaunch relaunch,
                                        const std::vector<std::string>& program_args,
                                        const std::vector<std::string>& installer_args) {
    std::vector<std::string> arguments;
    if (mode == InstallMode::Passive)
        arguments.push_back("/P");
    else if (mode == InstallMode::Quiet)
        arguments.push_back("/S");
    arguments.push_back("/UPDATE");
    if (relaunch == Relaunch::Yes) {
        // /R is left out for BasicUi, but /ARGS and the program's arguments are still passed.
        if (mode != InstallMode::BasicUi)
            arguments.push_back("/R");
        arguments.push_back("/ARGS");
        for (const auto& argument : program_args)
            arguments.push_back(escape_nsis_argument(argument));
    }
    arguments.insert(arguments.end(), installer_args.begin(), installer_args.end());
    return arguments;
}

std::vector<std::string> msi_arguments(std::string_view package_path, InstallMode mode, Relaunch relaunch,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args) {
    // The path is quoted because it may contain blanks, which would split it into several
    // arguments.
    std::vector<std::string> arguments = {"/i", "\"" + std::string(package_path) + "\""};
    switch (mode) {
    case InstallMode::Passive:
        arguments.push_back("/passive");
        break;
    case InstallMode::Quiet:
        arguments.push_back("/quiet");
        break;
    case InstallMode::BasicUi:
        arguments.push_back("/qb+");
        break;
    }
    arguments.push_back("/promptrestart");
    // These go before the relaunch properties, whereas nsis_arguments puts them at the very end.
    arguments.insert(arguments.end(), installer_args.begin(), installer_args.end());
    if (relaunch == Relaunch::Yes) {
        arguments.push_back("AUTOLAUNCHAPP=True");
        std::vector<std::string> escaped;
        for (const auto& argument : program_args)
            escaped.push_back(escape_msi_property_argument(argument));
        // Each argument is escaped before joining, so the outer pair of quotes encloses the whole
        // list as one property value.
        arguments.push_back("LAUNCHAPPARGS=\"" + join_arguments(escaped) + "\"");
    }
    return arguments;
}

std::string msiexec_path(const std::optional<std::string>& system_root) {
    if (!system_root)
        return "msiexec.exe";
    return *system_root + "\\System32\\msiexec.exe";
}

// Adds no quoting of its own; an empty list gives an empty string.
std::string join_arguments(const std::vector<std::string>& arguments) {
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text += (i ? " " : "") + arguments[i];
    return text;
}

} // namespace brambledock::update
