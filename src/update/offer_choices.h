// Which offers the player is shown: a version the player chose to skip is not offered again
// (a newer one is), and a release listed with a phased rollout waits for this installation's
// day. A critical release is offered at once to everyone and cannot be skipped. The pure rule
// apart from the two small files in the data folder that keep the skipped version and the
// installation's rollout bucket.
#pragma once

#include "common/result.h"
#include "update/pending_update.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::update {

enum class Withheld { No, Skipped, NotYetRolledOut };

// Whether `offer` is held back: skipped when its version is not above `skipped`, waiting when
// its rollout has not reached `bucket` yet (`now` in Unix seconds). Never a critical one.
Withheld withheld(const PendingUpdate& offer, const std::optional<std::string>& skipped,
                  std::optional<std::uint32_t> bucket, std::int64_t now);

inline constexpr std::string_view critical_not_skipped_text =
    "this release is critical: it cannot be skipped";

// The skipped version, or nothing (none kept, or a record that cannot be read).
std::optional<std::string> read_skipped_version(const std::filesystem::path& file);
// Keeps `offer`'s version as skipped; a critical offer is refused.
Result<Ok> skip_version(const std::filesystem::path& file, const PendingUpdate& offer);

// This installation's bucket: the kept one, or one drawn from the system's random source and
// kept from now on. Nothing when none can be kept: a bucket that changed at every start would
// let the installation come up on any day.
std::optional<std::uint32_t> rollout_bucket(const std::filesystem::path& file);

} // namespace brambledock::update
