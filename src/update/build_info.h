// What the running program is, as far as the updater cares: its version, where it runs
// and how it was packaged. Tests make their own; the program uses this_build().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brambledock::update {

struct BuildInfo {
    std::string product_name;   // names the temporary directory and the program inside a ZIP
    std::string version;        // the running version, compared with releases
    std::string os;             // "linux" here: default target and first part of a platform key
    std::string arch;           // "x86_64": second part of a platform key
    std::string installer_kind; // "deb", "rpm", "appimage", "msi", "nsis", or empty: unknown

    // The installer kind, or "unknown" when the build names none.
    std::string bundle_type() const { return installer_kind.empty() ? "unknown" : installer_kind; }
    // Platform keys tried in order when the caller names no target.
    std::vector<std::string> fallback_platform_keys() const;
    // "name/version" of the updater, sent with every request.
    std::string user_agent() const;
};

BuildInfo this_build();

// The updater's section of the program's configuration as this build fixes it: the update
// endpoint of the store server at `store_url` (the build's address, or the one a test build
// took from its environment), the release public key, and signed versions required.
std::string updater_settings_json(std::string_view store_url);

} // namespace brambledock::update
