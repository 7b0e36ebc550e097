/*
 * Moves a held lock between objects so that exactly one of them releases it; a descriptor of -1
 * means nothing is held.
 */
#include "platform/files/folder_lock.h"

#include <utility>

// What does not depend on the system: hold() and release() are in folder_lock_<system>.cpp.

namespace brambledock::platform {

// Drops the reason for a failure: a folder that cannot be opened gives nothing, just like one
// already held.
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
            release(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (m_descriptor >= 0)
        release(m_descriptor);
}

} // namespace brambledock::platform
