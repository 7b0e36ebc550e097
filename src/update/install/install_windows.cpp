#include "update/install/install_windows.h"

#include "platform/files.h"
#include "platform/shell_execute.h"
#include "update/download/file_kind.h"
#include "update/download/zip_extract.h"
#include "update/install/installer_command_line.h"
#include "update/install/shell_result.h"

#include <cstdlib>
#include <sodium.h>

namespace brambledock::update {
namespace {

struct Installer {
    std::filesystem::path file; // a file of the release's folder, to be copied to its proper name
    VerifiedRelease digest;     // what that copy must hash to
    bool msi = false;
};

Result<bool> is_msi(const std::filesystem::path& file) {
    auto kind = detect_file_kind(file);
    if (!kind)
        return Error{kind.error()};
    if (kind.value() == FileKind::Nsis)
        return false;
    if (kind.value() == FileKind::Msi)
        return true;
    return Error{std::string(invalid_format_text)};
}

// The installer in the release: the file itself, or the first ".exe" or ".msi" of its archive.
Result<Installer> installer_in_release(const PendingUpdate& update, const ReleaseFile& release,
                                       const VerifiedRelease& verified) {
    auto kind = detect_file_kind(release.file());
    if (!kind)
        return Error{kind.error()};
    if (kind.value() == FileKind::Nsis || kind.value() == FileKind::Msi)
        return Installer{release.file(), verified, kind.value() == FileKind::Msi};
    if (kind.value() != FileKind::Zip)
        return Error{std::string(invalid_format_text)};

    auto files = extract_zip_with_digests(release.file(), release.directory(), update.zip_limits);
    if (!files)
        return Error{files.error()};
    std::vector<std::filesystem::path> paths;
    for (const auto& file : files.value())
        paths.push_back(file.path);
    const auto found = find_windows_installer(paths);
    if (!found)
        return Error{std::string(installer_not_in_archive_text)};
    // The extension chose the file; its first bytes say how to start it.
    auto msi = is_msi(*found);
    if (!msi)
        return Error{msi.error()};
    for (auto& file : files.value()) {
        if (file.path == *found)
            return Installer{file.path, file.digest, msi.value()};
    }
    return Error{std::string(installer_not_in_archive_text)};
}

Result<Ok> copy_checked(const std::filesystem::path& source, const std::filesystem::path& target,
                        const VerifiedRelease& expected) {
    auto created = platform::NewFile::create(target, std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
    if (!created)
        return Error{created.error()};
    auto copied =
        digest_file(source, [&](std::span<const std::byte> piece) { return created->write(piece); });
    if (!copied)
        return Error{copied.error()};
    if (copied->size != expected.size || copied->digest != expected.digest)
        return Error{"the update file changed after it was verified"};
    return created->sync_and_close();
}

} // namespace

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
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    auto installer = installer_in_release(update, release, verified);
    if (!installer)
        return Error{installer.error()};

    const auto file = release.directory() / installer_file_name(update, installer->msi);
    if (auto copied = copy_checked(installer->file, file, installer->digest); !copied) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return Error{copied.error()};
    }
    // The installer and its folder outlive the program: the installer runs from there.
    release.keep();

    const auto relaunch = update.relaunch ? Relaunch::Yes : Relaunch::No;
    std::string program;
    std::vector<std::string> arguments;
    if (installer->msi) {
        program = msiexec_path(shell.system_root);
        arguments = msi_arguments(file.string(), update.install_mode, relaunch, update.program_args,
                                  update.installer_args);
    } else {
        program = file.string();
        arguments = nsis_arguments(update.install_mode, relaunch, update.program_args, update.installer_args);
    }
    const std::string parameters = join_arguments(arguments);
    auto failed = host.start_with_and_exit([&]() -> Result<Ok> {
        const std::int64_t result = shell.open(program, parameters);
        if (result > 32)
            return Ok{};
        return Error{shell_execute_failure_text(result)};
    });
    return Error{std::move(failed.value)};
}

} // namespace brambledock::update
