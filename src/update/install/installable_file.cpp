/*
 * Settles which file gets installed and guards its copying. A release of an installable kind is
 * taken as it is; a ZIP is extracted, a file is picked by path, and its contents are then checked
 * as well. The result carries the digest that copy_checked later compares with, so the two
 * functions form a chain from verification to the final copy.
 */
#include "update/install/installable_file.h"

#include <string>

namespace brambledock::update {

Result<InstallableFile> installable_file_in_release(const PendingUpdate& update, const ReleaseFile& release,
                                                    const VerifiedRelease& verified,
                                                    const InstallableKind& installable,
                                                    const ArchivePick& pick) {
    auto kind = detect_file_kind(release.file());
    if (!kind)
        return Error{kind.error()};
    if (installable(kind.value()))
        return InstallableFile{release.file(), verified, kind.value()};
    if (kind.value() != FileKind::Zip)
        return Error{std::string(invalid_format_text)};

    // The digests are taken during extraction, so a later change to an extracted file is noticed
    // when it is copied.
    auto files = extract_zip_with_digests(release.file(), release.directory(), update.zip_limits);
    if (!files)
        return Error{files.error()};
    std::vector<std::filesystem::path> paths;
    for (const auto& file : files.value())
        paths.push_back(file.path);
    const auto picked = pick(paths);
    if (!picked)
        return Error{std::string(installer_not_in_archive_text)};
    auto inner = detect_file_kind(*picked);
    if (!inner)
        return Error{inner.error()};
    // The pick saw only paths, so a text file named setup.exe gets this far and is refused here.
    if (!installable(inner.value()))
        return Error{std::string(invalid_format_text)};
    // The pick answers with a path alone, so its record is looked up again to get the digest. A
    // path that is not among the extracted files ends in the error below.
    for (auto& file : files.value()) {
        if (file.path == *picked)
            return InstallableFile{std::move(file.path), file.digest, inner.value()};
    }
    return Error{std::string(installer_not_in_archive_text)};
}

Result<Ok> copy_checked(const std::filesystem::path& source, platform::NewFile& destination,
                        const VerifiedRelease& expected) {
    // The bytes are hashed and written in the same pass, so the check covers what was copied and
    // not an earlier reading. A mismatch shows only at the end, when the destination is already
    // written, and the caller must discard it.
    auto copied = digest_file(
        source, [&destination](std::span<const std::byte> piece) { return destination.write(piece); });
    if (!copied)
        return Error{copied.error()};
    if (copied->size != expected.size || copied->digest != expected.digest)
        return Error{"the update file changed after it was verified"};
    return Ok{};
}

} // namespace brambledock::update
