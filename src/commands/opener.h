// The `opener` component: opens URLs and files in the user's default programs.
#pragma once

#include "bridge/component.h"
#include "bridge/permissions.h"
#include "common/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brambledock::commands {

// The desktop's default handlers (the platform layer's in the program, fakes in tests).
// Called on the main thread.
struct DesktopOpener {
    std::function<Result<Ok>(const std::string& uri)> open_uri;
    std::function<Result<Ok>(const std::filesystem::path& path)> open_path;
    std::function<Result<Ok>(const std::vector<std::filesystem::path>& paths)> reveal_in_folder;
};

// open_url (only URLs inside the permission set's URL scope; anything else fails with
// "Not allowed to open url <url>"), open_path and reveal_item_in_dir. Nothing goes
// through a shell: the URL is handed to the desktop as one value.
bridge::Component make_opener_component(const bridge::PermissionSet& scope, DesktopOpener opener);

} // namespace brambledock::commands
