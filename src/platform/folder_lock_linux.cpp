/*
 * Holds an exclusive flock on a folder for as long as a FolderLock lives. hold() opens the folder
 * and locks that descriptor; closing it, in the destructor or on move assignment, releases the
 * lock. The lock is advisory, so it binds only those who also call flock.
 */
#include "platform/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace brambledock::platform {
namespace {

int open_folder(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

Result<FolderLock> FolderLock::hold(const std::filesystem::path& folder) {
    const int descriptor = open_folder(folder);
    if (descriptor < 0)
        return Error{"cannot open " + folder.string() + ": " + std::strerror(errno)};
    // LOCK_NB fails at once instead of waiting. The lock belongs to this open, so a second hold()
    // in the same process is refused too.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(descriptor);
        return Error{"cannot lock " + folder.string() + ": " + std::strerror(error)};
    }
    return FolderLock(descriptor);
}

// Drops the reason: a missing folder and one locked elsewhere both give nullopt.
std::optional<FolderLock> FolderLock::try_hold(const std::filesystem::path& folder) {
    auto held = hold(folder);
    if (!held)
        return std::nullopt;
    return std::move(held).value();
}

FolderLock::FolderLock(FolderLock&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace brambledock::platform
