#include "update/install_linux.h"

#include "platform/files.h"
#include "update/file_kind.h"
#include "update/zip_extract.h"

#include <sodium.h>

namespace brambledock::update {
namespace {

// Copies `source` into the fresh file, recomputing BLAKE2b-512 on the way; when `expected`
// is given the copy must have exactly that digest, or the replacement is abandoned.
Result<Ok> copy_checked(const std::filesystem::path& source, platform::NewFile& destination,
                        const VerifiedRelease* expected) {
    auto copied = digest_file(
        source, [&destination](std::span<const std::byte> piece) { return destination.write(piece); });
    if (!copied)
        return Error{copied.error()};
    if (expected && (copied->size != expected->size || copied->digest != expected->digest))
        return Error{"the update file changed after it was verified"};
    return Ok{};
}

// The file to install: the release itself, or the program inside the release's archive.
Result<std::filesystem::path> program_in_release(const PendingUpdate& update, const ReleaseFile& release) {
    auto kind = detect_file_kind(release.file());
    if (!kind)
        return Error{kind.error()};
    if (kind.value() == FileKind::Elf)
        return release.file();
    if (kind.value() != FileKind::Zip)
        return Error{std::string(invalid_format_text)};

    auto files = extract_zip(release.file(), release.directory());
    if (!files)
        return Error{files.error()};
    const auto program = find_program(files.value(), update.product_name);
    if (!program)
        return Error{std::string(installer_not_in_archive_text)};
    auto inner = detect_file_kind(*program);
    if (!inner)
        return Error{inner.error()};
    if (inner.value() != FileKind::Elf)
        return Error{std::string(invalid_format_text)};
    return *program;
}

} // namespace

Result<Ok> install_release(const PendingUpdate& update, const ReleaseFile& release,
                           const VerifiedRelease& verified, const std::filesystem::path& executable,
                           HostExit& host) {
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    auto program = program_in_release(update, release);
    if (!program)
        return Error{program.error()};
    // A program taken straight from the release must be the verified bytes; one extracted from
    // the verified archive in our private directory has no digest of its own to compare.
    const VerifiedRelease* expected = program.value() == release.file() ? &verified : nullptr;

    std::error_code error;
    auto mode = std::filesystem::status(executable, error).permissions();
    if (error)
        return Error{"cannot replace the program at " + executable.string() + ": " + error.message()};
    // The new program must at least be runnable by whoever runs this one.
    mode |= std::filesystem::perms::owner_exec | std::filesystem::perms::owner_read;

    auto replaced = platform::replace_file_atomically(executable, mode, [&](platform::NewFile& file) {
        return copy_checked(program.value(), file, expected);
    });
    if (!replaced)
        return Error{"cannot replace the program at " + executable.string() + ": " + replaced.error()};
    release.keep();

    if (update.relaunch) {
        auto failed = host.start_and_exit(executable, update.program_args);
        return Error{"the update was installed, but the new program could not be started: " + failed.value};
    }
    host.exit_after_cleanup();
    return Ok{};
}

} // namespace brambledock::update
