#include "platform/files/data_folder_mode.h"
#include "platform/os/windows_text.h"

#include <windows.h>

namespace brambledock::platform {

// On Windows the data folder lives in the user's profile (local application data), whose
// access list already admits only this user, the system and administrators; folders made
// there inherit it. What remains to check is that the folder is a real folder of our own,
// not a link planted to send our files elsewhere.
Result<Ok> prepare_private_data_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return Error{"cannot create the data folder " + narrow(folder.native()) + ": " + error.message()};
    const DWORD attributes = GetFileAttributesW(folder.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Error{"cannot inspect the data folder " + narrow(folder.native()) + ": " +
                     last_error_message()};
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Error{"cannot use the data folder " + narrow(folder.native()) + ": it is not a folder"};
    return Ok{};
}

// Files inherit the profile's private access list; there is no umask to set.
void create_files_privately() {
}

} // namespace brambledock::platform
