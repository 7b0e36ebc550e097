// Folders the operating system assigns to the user.
#pragma once

#include "common/result.h"

#include <filesystem>

namespace brambledock::platform {

// The user's local application-data folder (Windows: the known folder LocalAppData), where
// the data folder is made. Windows build only.
Result<std::filesystem::path> local_application_data_folder();

} // namespace brambledock::platform
