#include "update/install/install_linux.h"

#include "platform/files/files.h"
#include "update/install/installable_file.h"

#include <sodium.h>

namespace brambledock::update {
namespace {

// The file to install with the digest its copy must have: the release itself (as verified),
// or the program inside the release's archive (as extracted from the verified archive).
Result<InstallableFile> program_in_release(const PendingUpdate& update, const ReleaseFile& release,
                                           const VerifiedRelease& verified) {
    return installable_file_in_release(
        update, release, verified, [](FileKind kind) { return kind == FileKind::Elf; },
        [&update](const std::vector<std::filesystem::path>& files) {
            return find_program(files, update.product_name);
        });
}

} // namespace

Result<Ok> install_release(const PendingUpdate& update, const ReleaseFile& release,
                           const VerifiedRelease& verified, const std::filesystem::path& executable,
                           HostExit& host) {
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    auto program = program_in_release(update, release, verified);
    if (!program)
        return Error{program.error()};

    std::error_code error;
    auto mode = std::filesystem::status(executable, error).permissions();
    if (error)
        return Error{"cannot replace the program at " + executable.string() + ": " + error.message()};
    // The new program must at least be runnable by whoever runs this one.
    mode |= std::filesystem::perms::owner_exec | std::filesystem::perms::owner_read;

    auto replaced = platform::replace_file_atomically(executable, mode, [&](platform::NewFile& file) {
        return copy_checked(program->path, file, program->digest);
    });
    if (!replaced)
        return Error{"cannot replace the program at " + executable.string() + ": " + replaced.error()};
    // The copy is in place: the downloaded file and anything extracted beside it go now.
    release.installed();

    return relaunch_or_exit(update, executable, host);
}

Result<Ok> relaunch_or_exit(const PendingUpdate& update, const std::filesystem::path& executable,
                            HostExit& host) {
    if (update.relaunch) {
        auto failed = host.start_and_exit(executable, update.program_args);
        return Error{"the update was installed, but the new program could not be started: " + failed.value};
    }
    host.exit_after_cleanup();
    return Ok{};
}

} // namespace brambledock::update
