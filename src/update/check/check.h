// The update check: ask the endpoints for a release manifest, decide whether the release is
// newer than the running program, and pick the download entry for this build.
#pragma once

#include "common/build_info.h"
#include "common/result.h"
#include "update/pending_update.h"
#include "update/settings.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::update {

// Given by the caller of the check command; all optional.
struct CheckOptions {
    HttpHeaders headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::optional<std::string> target; // a platform key that replaces the build's own
    std::optional<bool> allow_downgrades;
};

inline constexpr std::string_view no_endpoints_text = "Updater does not have any endpoints set.";
inline constexpr std::string_view no_manifest_text = "Could not fetch a valid release JSON from the remote";

// A manifest larger than this is refused rather than read: it is never more than a few
// kilobytes, and an endpoint gone wrong must not be able to fill the memory.
inline constexpr std::size_t max_manifest_bytes = std::size_t{16} * 1024 * 1024;

// An update to offer, nothing when the release is not newer (or an endpoint said 204), or
// the failure text. Blocks for the duration of the requests; safe to run on several threads.
Result<std::optional<PendingUpdate>> check_for_update(const UpdaterSettings& settings, const BuildInfo& build,
                                                      const std::vector<std::string>& program_args,
                                                      const CheckOptions& options);

} // namespace brambledock::update
