#include "platform/files/known_folders.h"
#include "platform/os/windows_text.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <knownfolders.h>
#include <shlobj.h>

namespace brambledock::platform {

Result<std::filesystem::path> local_application_data_folder() {
    wchar_t* folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        return Error{"no local application-data folder: " +
                     system_message(static_cast<unsigned long>(result))};
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

} // namespace brambledock::platform
