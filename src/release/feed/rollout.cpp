/*
 * Turns the time since a rollout's start into a count of buckets and offers the release to the
 * buckets below it.
 */
#include "release/feed/rollout.h"

namespace brambledock::release {

namespace {
constexpr std::int64_t seconds_per_day = 86'400;
}

std::uint32_t rollout_buckets_offered(const Rollout& rollout, std::int64_t now) {
    // Division rounds toward zero, so without this an instant just before the start would count as
    // day 0.
    if (now < rollout.start)
        return 0;
    const auto day = (now - rollout.start) / seconds_per_day;
    // Also catches a days value of zero or less before the division.
    if (day + 1 >= rollout.days)
        return rollout_buckets;
    return static_cast<std::uint32_t>(std::int64_t{rollout_buckets} * (day + 1) / rollout.days);
}

bool rollout_offers(const Rollout& rollout, std::uint32_t bucket, std::int64_t now) {
    return bucket < rollout_buckets_offered(rollout, now);
}

std::uint32_t rollout_bucket_from(const std::array<std::byte, 8>& random) {
    std::uint64_t value = 0;
    for (const auto byte : random)
        value = (value << 8) | std::to_integer<std::uint64_t>(byte);
    return static_cast<std::uint32_t>(value % rollout_buckets);
}

} // namespace brambledock::release
