// Opening addresses and files in the user's default programs, the way the desktop does
// (no shell is involved, so nothing in an address is ever run as a command).
#pragma once

#include "common/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brambledock::platform {

// Hands `uri` to the desktop's default handler for its scheme. Main thread.
Result<Ok> open_uri_with_default_handler(const std::string& uri);

// Opens an existing file or folder with its default program. Main thread.
Result<Ok> open_path_with_default_handler(const std::filesystem::path& path);

// Opens an existing folder in the desktop's file manager: through the desktop portal
// (org.freedesktop.portal.OpenURI), else the default program for folders, else xdg-open;
// when none of them is there, says so in French for the player. Any thread.
Result<Ok> open_folder_in_file_manager(const std::filesystem::path& folder);

// Shows existing items selected in the file manager (org.freedesktop.FileManager1); when
// no file manager offers that, opens the folder of the first item. Main thread.
Result<Ok> reveal_in_file_manager(const std::vector<std::filesystem::path>& paths);

} // namespace brambledock::platform
