#include "update/install/install_windows.h"

#include "platform/files/files.h"
#include "platform/shell/shell_execute.h"
#include "update/install/installable_file.h"
#include "update/install/installer_command_line.h"
#include "update/install/shell_result.h"

#include <cstdlib>
#include <sodium.h>

namespace brambledock::update {
namespace {

// The installer in the release: the file itself, or the first ".exe" or ".msi" of its archive
// (the extension chose the file; its first bytes say how to start it).
Result<InstallableFile> installer_in_release(const PendingUpdate& update, const ReleaseFile& release,
                                             const VerifiedRelease& verified) {
    // The kind test is applied to the release and, for a ZIP, again to the file picked from it, so
    // an archive entry needs both a fitting extension and fitting contents.
    return installable_file_in_release(
        update, release, verified,
        [](FileKind kind) { return kind == FileKind::Nsis || kind == FileKind::Msi; },
        find_windows_installer);
}

// On an error the target may exist with some or all of its bytes; the caller removes it.
Result<Ok> copy_to(const std::filesystem::path& source, const std::filesystem::path& target,
                   const VerifiedRelease& expected) {
    auto created = platform::NewFile::create(target, std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
    if (!created)
        return Error{created.error()};
    if (auto copied = copy_checked(source, created.value(), expected); !copied)
        return copied;
    // The file must be closed before it is started, because Windows does not run a program that is
    // still open for writing. An error here counts as a failed copy.
    return created->sync_and_close();
}

} // namespace

// An unset variable becomes nullopt, and msiexec_path then falls back to the bare program name.
WindowsShell this_windows_shell() {
    const char* system_root = std::getenv("SYSTEMROOT");
    return {platform::shell_execute_open,
            system_root ? std::optional<std::string>(system_root) : std::nullopt};
}

std::string installer_file_name(const PendingUpdate& update, bool msi) {
    return update.product_name + "-" + update.version + "-installer" + (msi ? ".msi" : ".exe");
}

Result<Ok> install_windows_release(const PendingUpdate& update, const ReleaseFile& release,
                                   const VerifiedRelease& verified, const WindowsShell& shell,
                                   HostExit& host) {
    // sodium_init answers 1 when the library was already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    auto installer = installer_in_release(update, release, verified);
    if (!installer)
        return Error{installer.error()};

    // The kind comes from the file's contents, so a package named setup.exe inside an archive is
    // still copied as ".msi" and given to msiexec.
    const bool msi = installer->kind == FileKind::Msi;
    const auto file = release.directory() / installer_file_name(update, msi);
    // The expected digest is the one that came with the installer: the release's own for a plain
    // file, the one taken at extraction for a file from a ZIP.
    if (auto copied = copy_to(installer->path, file, installer->digest); !copied) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return Error{copied.error()};
    }
    // The installer and its folder outlive the program: the installer runs from there.
    release.keep();

    const auto relaunch = update.relaunch ? Relaunch::Yes : Relaunch::No;
    std::string program;
    std::vector<std::string> arguments;
    if (msi) {
        // A package is not a program, so msiexec is what gets started and the package path becomes
        // one of its arguments.
        program = msiexec_path(shell.system_root);
        arguments = msi_arguments(file.string(), update.install_mode, relaunch, update.program_args,
                                  update.installer_args);
    } else {
        program = file.string();
        arguments = nsis_arguments(update.install_mode, relaunch, update.program_args, update.installer_args);
    }
    const std::string parameters = join_arguments(arguments);
    // The callback runs after the host's clean-up. Its result decides what follows: Ok ends the
    // process, while an error comes back here with the program still running. Capturing by
    // reference works because the call uses the callback before returning.
    auto failed = host.start_with_and_exit([&]() -> Result<Ok> {
        const std::int64_t result = shell.open(program, parameters);
        if (result > 32)
            return Ok{};
        return Error{shell_execute_failure_text(result)};
    });
    // Control gets here only if the installer was not started, so there is always an error to pass
    // on.
    return Error{std::move(failed.value)};
}

} // namespace brambledock::update
