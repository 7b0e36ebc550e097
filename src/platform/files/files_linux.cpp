/*
 * Creates files exclusively and replaces a target through a locked file beside it.
 * replace_file_atomically() creates that file, locks it, lets the caller fill it, sets its mode,
 * flushes it and renames it over the target. The lock and the name are what
 * remove_abandoned_replacements() goes by: a file with the right prefix that it can lock has no
 * running writer. NewFile owns one descriptor, with -1 meaning closed or moved from.
 */
#include "platform/files/files.h"
#include "platform/os/random.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace brambledock::platform {
namespace {

std::string system_message(int error) {
    return std::strerror(error);
}

std::string describe(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + system_message(error);
}

// Six letters and digits, enough to make a collision with a leftover file unlikely;
// creation is exclusive anyway, so a collision only costs a retry.
std::string random_suffix() {
    // 36 characters in six places give about 2.2 billion names. 256 is not a multiple of 36, so
    // the first four letters come up slightly more often, which does not matter here.
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<std::byte, 6> bytes{};
    fill_random(bytes);
    std::string suffix;
    for (auto byte : bytes)
        suffix += alphabet[std::to_integer<unsigned>(byte) % alphabet.size()];
    return suffix;
}

} // namespace

Result<DirectoryCreated> create_private_directory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), S_IRWXU) == 0)
        return DirectoryCreated::Yes;
    // Says only that the name is taken: it may be a file or a link, and the caller has to decide.
    if (errno == EEXIST)
        return DirectoryCreated::AlreadyExisted;
    return Error{describe("cannot create the directory", path, errno)};
}

Result<NewFile> NewFile::create(const std::filesystem::path& path, std::filesystem::perms mode) {
    // O_EXCL fails on an existing name, a link included, and O_CLOEXEC keeps the descriptor from
    // programs started later. The umask can still take bits away from `mode`.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  static_cast<mode_t>(mode) & 07777);
    if (descriptor < 0)
        return Error{describe("cannot create the file", path, errno)};
    return NewFile(path, descriptor);
}

NewFile::NewFile(NewFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1)) {
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    // Without this check, assigning a file to itself would close its descriptor.
    if (this != &other) {
        close_quietly();
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

NewFile::~NewFile() {
    close_quietly();
}

void NewFile::close_quietly() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

Result<Ok> NewFile::write(std::span<const std::byte> bytes) {
    if (m_descriptor < 0)
        return Error{"cannot write " + m_path.string() + ": the file is closed"};
    // write() may take only part of the bytes: if 4096 of 10000 are taken, the loop goes on with
    // the remaining 5904. An interrupted call is simply repeated.
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Error{describe("cannot write", m_path, errno)};
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return Ok{};
}

Result<Ok> NewFile::sync_and_close() {
    if (m_descriptor < 0)
        return Error{"cannot write " + m_path.string() + ": the file is closed"};
    // Given up first, so that the destructor does not close the same number again, which may by
    // then belong to another file.
    const int descriptor = std::exchange(m_descriptor, -1);
    if (::fsync(descriptor) != 0) {
        // Saved because close() may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        return Error{describe("cannot write", m_path, error)};
    }
    if (::close(descriptor) != 0)
        return Error{describe("cannot write", m_path, errno)};
    return Ok{};
}

Result<Ok> NewFile::close() {
    if (m_descriptor < 0)
        return Error{"cannot write " + m_path.string() + ": the file is closed"};
    if (::close(std::exchange(m_descriptor, -1)) != 0)
        return Error{describe("cannot write", m_path, errno)};
    return Ok{};
}

Result<Ok> NewFile::lock() {
    // Fails at once instead of waiting when another holder has the file. The lock belongs to this
    // opening of the file, so a second open() conflicts with it even within the same process.
    if (::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0)
        return Error{describe("cannot lock", m_path, errno)};
    return Ok{};
}

void remove_abandoned_replacements(const std::filesystem::path& target) {
    // For a target "brambledock" this is ".brambledock.new-", and must match the name built in
    // replace_file_atomically().
    const std::string prefix = "." + target.filename().string() + ".new-";
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(target.parent_path(), error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (!entry->path().filename().string().starts_with(prefix))
            continue;
        // Reading is enough to take the lock, and closing the descriptor gives it up again.
        const int descriptor = ::open(entry->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat status {};
        // Ours, a regular file, and held by nobody: a replacement that never finished.
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink(entry->path().c_str());
        ::close(descriptor);
    }
}

Result<Ok> replace_file_atomically(const std::filesystem::path& target, std::filesystem::perms mode,
                                   const FileFiller& fill) {
    const auto folder = target.parent_path();
    // Only this user can read or write the file while it is being filled; the wanted mode comes
    // later.
    auto created = NewFile::create(folder / ("." + target.filename().string() + ".new-" + random_suffix()),
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (!created)
        return Error{created.error()};
    NewFile file = std::move(created).value();
    const auto fresh = file.path();

    auto fail = [&](std::string message) -> Result<Ok> {
        ::unlink(fresh.c_str());
        return Error{std::move(message)};
    };
    if (auto locked = file.lock(); !locked)
        return fail(locked.error());

    // `fill` must leave the file open: sync_and_close() reports a closed one as an error, and the
    // replacement is dropped.
    if (auto filled = fill(file); !filled)
        return fail(filled.error());
    // The final bits go on before the rename, so the target never exists without them.
    if (::chmod(fresh.c_str(), static_cast<mode_t>(mode) & 07777) != 0)
        return fail(describe("cannot set the permissions of", fresh, errno));
    // Flushed before the rename, so that after a power cut the target's name does not lead to
    // contents that never reached the disk.
    if (auto synced = file.sync_and_close(); !synced)
        return fail(synced.error());
    if (::rename(fresh.c_str(), target.c_str()) != 0)
        return fail(describe("cannot rename the new file over", target, errno));

    // Make the rename itself durable; the replacement has happened either way.
    if (const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return Ok{};
}

} // namespace brambledock::platform
