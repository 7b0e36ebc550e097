// Command lines for the Windows installers a release may ship as: an NSIS installer started
// directly, or a Windows Installer package started through msiexec. Pure text work; the
// Windows launcher that uses them lives in the platform layer of a Windows build.
#pragma once

#include "update/settings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::update {

enum class Relaunch { No, Yes };

// One argument as the NSIS installer's command-line parser reads it back.
std::string escape_nsis_argument(std::string_view argument);

// One argument inside the LAUNCHAPPARGS property of a Windows Installer command line.
std::string escape_msi_property_argument(std::string_view argument);

std::vector<std::string> nsis_arguments(InstallMode mode, Relaunch relaunch,
                                        const std::vector<std::string>& program_args,
                                        const std::vector<std::string>& installer_args);

std::vector<std::string> msi_arguments(std::string_view package_path, InstallMode mode, Relaunch relaunch,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args);

// "<SYSTEMROOT>\System32\msiexec.exe", or plain "msiexec.exe" when SYSTEMROOT is not set.
std::string msiexec_path(const std::optional<std::string>& system_root);

// The arguments joined by single blanks: the text handed to the shell.
std::string join_arguments(const std::vector<std::string>& arguments);

} // namespace brambledock::update
