/*
 * Holds a folder by keeping a descriptor open on it with an exclusive flock() that never waits.
 */
#include "platform/files/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brambledock::platform {
namespace {

// A link as the last path component is refused. O_CLOEXEC matters because a started program
// inheriting the descriptor would keep the lock alive.
int open_folder(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

Result<FolderLock> FolderLock::hold(const std::filesystem::path& folder) {
    const int descriptor = open_folder(folder);
    if (descriptor < 0)
        return Error{"cannot open " + folder.string() + ": " + std::strerror(errno)};
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close() may change errno.
        const int error = errno;
        ::close(descriptor);
        return Error{"cannot lock " + folder.string() + ": " + std::strerror(error)};
    }
    return FolderLock(descriptor);
}

void FolderLock::release(int descriptor) {
    ::close(descriptor);
}

} // namespace brambledock::platform
