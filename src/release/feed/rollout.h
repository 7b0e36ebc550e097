// Phased rollout: which installations a release listed with a rollout is offered to, day by day.
//
// Every installation draws once a bucket from 0 to rollout_buckets - 1 and keeps it. On day d
// of a rollout over n days (d = 0 from the start instant, in whole 24-hour steps) the
// installations whose bucket is below rollout_buckets * (d + 1) / n are offered: a share that
// grows evenly to everyone on the last day, whatever n is, and an installation offered once is
// offered on every later day. Pure: the caller keeps the bucket.
#pragma once

#include "release/feed/feed.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace brambledock::release {

inline constexpr std::uint32_t rollout_buckets = 10'000;

// How many of the rollout_buckets buckets are offered `now` (Unix seconds): none before the
// start, all from the last day on.
std::uint32_t rollout_buckets_offered(const Rollout& rollout, std::int64_t now);

bool rollout_offers(const Rollout& rollout, std::uint32_t bucket, std::int64_t now);

// A bucket from eight random bytes (their bias over rollout_buckets is below 1e-15).
std::uint32_t rollout_bucket_from(const std::array<std::byte, 8>& random);

} // namespace brambledock::release
