#include "platform/files/folder_exchange.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>

namespace brambledock::platform {

Result<Ok> exchange_folders(const std::filesystem::path& live, const std::filesystem::path& staged) {
    if (::renameat2(AT_FDCWD, live.c_str(), AT_FDCWD, staged.c_str(), RENAME_EXCHANGE) == 0)
        return Ok{};
    const int error = errno;
    // EINVAL: the file system cannot exchange (some network file systems); EXDEV: two of them.
    return Error{"cannot exchange " + live.string() + " and " + staged.string() + ": " +
                 std::strerror(error)};
}

Result<Ok> finish_folder_exchange(const std::filesystem::path&) {
    return Ok{};
}

Result<Ok> finish_folder_exchanges_in(const std::filesystem::path&) {
    return Ok{};
}

} // namespace brambledock::platform
