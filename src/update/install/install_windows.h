// Installation on Windows: the release is an NSIS installer, a Windows Installer package, or
// a ZIP holding one of them. The installer is written beside the download under its proper
// name, started through the shell with the arguments that make it update the installed
// program (and start it again), and the program ends.
#pragma once

#include "common/result.h"
#include "update/delivery_names.h"
#include "update/download/download.h"
#include "update/install/host_exit.h"
#include "update/pending_update.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brambledock::update {

// What the installation needs of the system; the program passes the platform layer's.
struct WindowsShell {
    // ShellExecuteW with the verb "open", no owner, no working directory, SW_SHOW; answers the
    // shell's result (above 32: started).
    std::function<std::int64_t(const std::string& program, const std::string& parameters)> open;
    // The SYSTEMROOT environment variable, which locates msiexec.exe.
    std::optional<std::string> system_root;
};

// The platform layer's shell and this process's SYSTEMROOT.
WindowsShell this_windows_shell();

// "<product>-<version>-installer.exe" or ".msi": the installer's name in the release's folder.
std::string installer_file_name(const PendingUpdate& update, bool msi);

// `verified` must describe `release` as verification found it: the installer is copied to its
// proper name while its digest is recomputed, and nothing is started unless the digests agree.
// Then the host's exit clean-up runs, the shell starts the installer (an MSI through
// msiexec.exe) and the process ends with code 0 through `host`. Success therefore means "the
// program is ending". On failure the program keeps running; when the shell refused, its text
// for the result is the error and the clean-up has run.
Result<Ok> install_windows_release(const PendingUpdate& update, const ReleaseFile& release,
                                   const VerifiedRelease& verified, const WindowsShell& shell,
                                   HostExit& host);

} // namespace brambledock::update
