// The release manifest the update endpoint answers with, and the choice of the download
// entry that fits this build.
#pragma once

#include "common/build_info.h"
#include "common/result.h"
#include "common/strict_json.h"
#include "release/formats/rfc3339.h"
#include "release/formats/semver.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::update {

struct PlatformEntry {
    std::string url;       // absolute, normalised
    std::string signature; // Base64 of a minisign signature text
    bool operator==(const PlatformEntry&) const = default;
};

struct UpdateManifest {
    release::SemVer version; // leading "v" removed
    std::optional<std::string> notes;
    std::optional<release::DateTime> pub_date;
    // Either a table of platform keys, or one entry for every platform (when "platforms" is
    // absent or null).
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    std::optional<PlatformEntry> every_platform;
};

// Reads the endpoint's answer as JSON; fails only when it is not JSON at all.
Result<StrictJson> parse_manifest_json(std::string_view body);

// Reads the JSON as a manifest: required members, types, dates, URLs, duplicates.
Result<UpdateManifest> read_manifest(const StrictJson& json);

// The entry for `target` when the caller names one, else for the first of the build's
// fallback keys that the manifest has.
Result<PlatformEntry> select_platform(const UpdateManifest& manifest,
                                      const std::optional<std::string>& target, const BuildInfo& build);

} // namespace brambledock::update
