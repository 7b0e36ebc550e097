#include "update/install/install_linux.h"

#include "platform/files.h"
#include "update/download/file_kind.h"
#include "update/download/zip_extract.h"

#include <sodium.h>

namespace brambledock::update {
namespace {

// Copies `source` into the fresh file, recomputing BLAKE2b-512 on the way; the copy must have
// exactly the expected digest, or the replacement is abandoned.
Result<Ok> copy_checked(const std::filesystem::path& source, platform::NewFile& destination,
                        const VerifiedRelease& expected) {
    auto copied = digest_file(
        source, [&destination](std::span<const std::byte> piece) { return destination.write(piece); });
    if (!copied)
        return Error{copied.error()};
    if (copied->size != expected.size || copied->digest != expected.digest)
        return Error{"the update file changed after it was verified"};
    return Ok{};
}

// The file to install with the digest its copy must have: the release itself (as verified),
// or the program inside the release's archive (as extracted from the verified archive).
Result<ExtractedFile> program_in_release(const PendingUpdate& update, const ReleaseFile& release,
                                         const VerifiedRelease& verified) {
    auto kind = detect_file_kind(release.file());
    if (!kind)
        return Error{kind.error()};
    if (kind.value() == FileKind::Elf)
        return ExtractedFile{release.file(), verified};
    if (kind.value() != FileKind::Zip)
        return Error{std::string(invalid_format_text)};

    auto files = extract_zip_with_digests(release.file(), release.directory(), update.zip_limits);
    if (!files)
        return Error{files.error()};
    std::vector<std::filesystem::path> paths;
    for (const auto& file : files.value())
        paths.push_back(file.path);
    const auto program = find_program(paths, update.product_name);
    if (!program)
        return Error{std::string(installer_not_in_archive_text)};
    auto inner = detect_file_kind(*program);
    if (!inner)
        return Error{inner.error()};
    if (inner.value() != FileKind::Elf)
        return Error{std::string(invalid_format_text)};
    for (auto& file : files.value()) {
        if (file.path == *program)
            return std::move(file);
    }
    return Error{std::string(installer_not_in_archive_text)};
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
