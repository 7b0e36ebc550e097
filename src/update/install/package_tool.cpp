/*
 * Builds the command that installs a Debian package and turns a failed run of it into one message
 * for the user. The two halves depend on each other: the failure text looks at the front of the
 * command to see whether pkexec was put there, and reads the exit code accordingly. Output is
 * split into lines, reduced to the error lines or the last few, and capped in length. A separate
 * check on the first bytes tells whether a file is a Debian package at all.
 */
#include "update/install/package_tool.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace brambledock::update {
namespace {

constexpr std::string_view pkexec = "/usr/bin/pkexec";
// pkexec's own exit codes: the authentication dialog was dismissed, or authorisation failed.
constexpr int pkexec_dismissed = 126;
constexpr int pkexec_not_authorised = 127;
constexpr std::size_t max_message = 2000;

// Leading blanks are kept, so an indented continuation line does not pass for an error line; lines
// left empty after trimming are dropped.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

bool is_error_line(std::string_view line) {
    return line.starts_with("E: ") || line.starts_with("dpkg: error") ||
           line.starts_with("dpkg-deb: error") || line.starts_with("dpkg: dependency problems");
}

// Over the limit the end is kept, not the start. The limit counts bytes, and the mark in front
// comes on top of it.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    if (text.size() > max_message)
        text = "…" + text.substr(text.size() - max_message);
    return text;
}

} // namespace

std::vector<std::string> deb_install_command(const std::filesystem::path& package,
                                             const PackageToolSetup& setup) {
    std::vector<std::string> command;
    if (!setup.as_root)
        command.emplace_back(pkexec);
    if (setup.apt_get_available)
        command.insert(command.end(), {"/usr/bin/apt-get", "install", "--yes", "--no-install-recommends"});
    else
        command.insert(command.end(), {"/usr/bin/dpkg", "--install"});
    command.push_back(package.string());
    return command;
}

std::string package_tool_failure_text(const std::vector<std::string>& command, int exit_code,
                                      std::string_view output) {
    // The command must not be empty: at() below throws when the tool's name is not at the expected
    // place, which is index 1 behind pkexec and 0 otherwise.
    const bool through_pkexec = !command.empty() && command.front() == pkexec;
    auto lines = lines_of(output);
    std::vector<std::string> errors;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(errors), is_error_line);
    // Without an error line the last three lines stand in: a, b, c, d becomes b, c, d.
    if (errors.empty() && lines.size() > 3)
        lines.erase(lines.begin(), lines.end() - 3);
    const auto message = joined(errors.empty() ? lines : errors);

    std::string text;
    // 126 and 127 have this meaning only behind pkexec; from a tool run directly they get the
    // general text with the exit code.
    if (through_pkexec && exit_code == pkexec_dismissed)
        text = "the administrator authorisation was dismissed; the update was not installed";
    else if (through_pkexec && exit_code == pkexec_not_authorised)
        text = "the administrator authorisation was refused; the update was not installed";
    else
        text = std::filesystem::path(command.at(through_pkexec ? 1 : 0)).filename().string() +
               " could not install the update (exit code " + std::to_string(exit_code) + ")";
    return message.empty() ? text : text + ": " + message;
}

bool is_debian_package(std::span<const std::byte> first_bytes) {
    // The literal's closing null is not part of the magic: 8 bytes for the archive mark and 13 for
    // the member name make 21. The size is tested first so that memcmp does not read past a short
    // span.
    constexpr char magic[] = "!<arch>\ndebian-binary";
    static_assert(sizeof magic - 1 == debian_package_magic_size);
    return first_bytes.size() >= debian_package_magic_size &&
           std::memcmp(first_bytes.data(), magic, debian_package_magic_size) == 0;
}

} // namespace brambledock::update
