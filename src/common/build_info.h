// What the running program is: its name, version and identifier, where it runs and how it
// was packaged. this_build() is the one place these are read from the build settings; the
// configuration, the app commands and the updater take them from here. Tests make their own.
#pragma once

#include <string>
#include <vector>

namespace brambledock {

struct BuildInfo {
    std::string product_name;    // names the temporary directory and the program inside a ZIP
    std::string version;         // the running version, compared with releases
    std::string os;              // "linux" here: default target and first part of a platform key
    std::string arch;            // "x86_64": second part of a platform key
    std::string installer_kind;  // "deb", "rpm", "appimage", "msi", "nsis", or empty: unknown
    std::string identifier = {}; // names the data folder (the updater does not need it)

    // The installer kind, or "unknown" when the build names none.
    std::string bundle_type() const { return installer_kind.empty() ? "unknown" : installer_kind; }
    // Platform keys the updater tries in order when the caller names no target.
    std::vector<std::string> fallback_platform_keys() const;
    // "name/version" of the updater, sent with every update request.
    std::string user_agent() const;
};

const BuildInfo& this_build();

} // namespace brambledock
