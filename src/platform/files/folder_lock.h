// An advisory lock on a folder, held for as long as this object lives (and at most as long
// as the process: the system drops it when the process ends, however it ends). A folder in
// use by a running program is held; one nobody holds is a leftover and may be removed.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <optional>

namespace brambledock::platform {

class FolderLock {
public:
    // Holds `folder`; fails when it cannot be opened or another process holds it.
    static Result<FolderLock> hold(const std::filesystem::path& folder);
    // Holds `folder` if nobody else does, nothing otherwise.
    static std::optional<FolderLock> try_hold(const std::filesystem::path& folder);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int descriptor) : m_descriptor(descriptor) {}
    // Lets go of a held lock; defined beside hold() for each system.
    static void release(int descriptor);
    int m_descriptor = -1;
};

} // namespace brambledock::platform
