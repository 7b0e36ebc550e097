#include "platform/files/data_folder_mode.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace brambledock::platform {

Result<Ok> prepare_private_data_folder(const std::filesystem::path& folder) {
    const auto fail = [&](const char* what, int error) -> Result<Ok> {
        return Error{"cannot " + std::string(what) + " the data folder " + folder.string() + ": " +
                     std::strerror(error)};
    };
    std::error_code error;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), error);
    if (error)
        return fail("create", error.value());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("create", errno);

    // An existing folder (or one that appeared meanwhile) is tightened only if it is really
    // ours and a folder: never follow a link, never touch another user's files.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return fail("inspect", errno);
    if (!S_ISDIR(status.st_mode))
        return Error{"cannot use the data folder " + folder.string() + ": it is not a folder"};
    if (status.st_uid != ::geteuid())
        return Error{"cannot use the data folder " + folder.string() + ": it belongs to another user"};
    if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return fail("protect", errno);
    return Ok{};
}

void create_files_privately() {
    ::umask(S_IRWXG | S_IRWXO);
}

} // namespace brambledock::platform
