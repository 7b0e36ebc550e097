// The system's package tool as the update of a Debian-packaged install drives it: which
// command installs a package file, and what to tell the user when it did not.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::update {

struct PackageToolSetup {
    bool as_root = false;           // the program already runs as root: no authorisation needed
    bool apt_get_available = false; // apt-get resolves new dependencies; dpkg alone does not
};

// The command line that installs `package` (an absolute path ending in ".deb"), program first.
// apt-get takes a path to a file only when it has a "/" in it, which an absolute path has.
// Without root the command goes through pkexec, so the desktop asks for the administrator's
// password; pkexec wants the program's absolute path.
std::vector<std::string> deb_install_command(const std::filesystem::path& package,
                                             const PackageToolSetup& setup);

// What the package tool's failure means for the user: authorisation refused, or the tool's own
// error lines (the "E:" lines of apt-get, dpkg's "error"), else the end of what it printed.
std::string package_tool_failure_text(const std::vector<std::string>& command, int exit_code,
                                      std::string_view output);

// A Debian binary package is an ar archive whose first member is "debian-binary".
bool is_debian_package(std::span<const std::byte> first_bytes);
inline constexpr std::size_t debian_package_magic_size = 21; // "!<arch>\ndebian-binary"

} // namespace brambledock::update
