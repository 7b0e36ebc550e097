// The built-in `app` component: read-only facts about the program.
#pragma once

#include "bridge/component.h"
#include "common/build_info.h"

#include <string>

namespace brambledock::commands {

struct AppInfo {
    std::string name;
    std::string version;
    std::string identifier;
    // The package format the program shipped in ("deb", "nsis", …), or "unknown".
    std::string bundle_type;
};

// version, name, identifier, bundle_type, supports_multiple_windows and shell_version
// (the version of the desktop host itself, which is the program's own here).
bridge::Component make_app_component(AppInfo info);

// The facts of a build (this_build() in the program).
AppInfo app_info_of(const BuildInfo& build);

} // namespace brambledock::commands
