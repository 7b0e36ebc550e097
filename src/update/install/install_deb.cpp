/*
 * Installs an update by handing a Debian package to the system's package tool. The release must
 * first look like such a package; it is then copied while its digest is recomputed, and the tool
 * runs on that copy only if size and digest match what verification found. Each step returns its
 * error at once, so the host is asked to end the program only after the tool has exited with 0.
 */
#include "update/install/install_deb.h"

#include "platform/files/files.h"
#include "platform/os/process.h"
#include "update/download/file_kind.h"
#include "update/install/install_linux.h"

#include <array>
#include <fstream>

namespace brambledock::update {
namespace {

Result<bool> starts_like_a_debian_package(const std::filesystem::path& file) {
    std::array<std::byte, debian_package_magic_size> first{};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Error{"cannot read the update file " + file.string()};
    in.read(reinterpret_cast<char*>(first.data()), first.size());
    // A file shorter than the signature ends the read early. gcount passes on only the bytes
    // really read, so the buffer's remaining zeros are not judged.
    return is_debian_package(std::span(first.data(), static_cast<std::size_t>(in.gcount())));
}

// The verified bytes under the name the package tool wants, or an error when the file no
// longer has the digest that verification found.
Result<std::filesystem::path> verified_copy(const PendingUpdate& update, const ReleaseFile& release,
                                            const VerifiedRelease& verified) {
    const auto package = release.directory() / (update.product_name + "-" + update.version + ".deb");
    using std::filesystem::perms;
    // Readable by root, who installs it; the directory around it stays private to this user.
    auto file = platform::NewFile::create(package, perms::owner_read | perms::owner_write |
                                                       perms::group_read | perms::others_read);
    if (!file)
        return Error{"cannot write the update package: " + file.error()};
    // The digest is taken over the same pieces that are written, in one pass, so it describes the
    // copy itself. Checking first and copying afterwards would leave time for a change in between.
    auto copied =
        digest_file(release.file(), [&](std::span<const std::byte> piece) { return file->write(piece); });
    if (!copied)
        return Error{copied.error()};
    if (copied->size != verified.size || copied->digest != verified.digest)
        return Error{"the update file changed after it was verified"};
    if (auto closed = file->sync_and_close(); !closed)
        return Error{"cannot write the update package: " + closed.error()};
    return package;
}

} // namespace

PackageSystem this_package_system() {
    return PackageSystem{
        .setup = {.as_root = platform::running_as_root(),
                  .apt_get_available = platform::is_executable("/usr/bin/apt-get")},
        .run = platform::run_to_end,
    };
}

Result<Ok> install_deb_release(const PendingUpdate& update, const ReleaseFile& release,
                               const VerifiedRelease& verified, const std::filesystem::path& executable,
                               HostExit& host, const PackageSystem& system) {
    auto is_package = starts_like_a_debian_package(release.file());
    if (!is_package)
        return Error{is_package.error()};
    if (!is_package.value())
        return Error{std::string(invalid_format_text)};
    auto package = verified_copy(update, release, verified);
    if (!package)
        return Error{package.error()};

    const auto command = deb_install_command(package.value(), system.setup);
    auto outcome = system.run(command);
    if (!outcome)
        return Error{outcome.error()};
    // The runner succeeds when the command ran to its end, so the tool's own failure shows only
    // here.
    if (outcome->exit_code != 0)
        return Error{package_tool_failure_text(command, outcome->exit_code, outcome->output)};

    // From here the new version is installed; an error now means that only the restart failed.
    return relaunch_or_exit(update, executable, host);
}

} // namespace brambledock::update
