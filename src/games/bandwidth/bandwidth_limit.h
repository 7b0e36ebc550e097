// The limit every game transfer shares: one token bucket behind a lock, on the real clock.
// A sender waits in short slices, so a limit changed meanwhile (or a stop) is seen within a
// tenth of a second.
#pragma once

#include "games/bandwidth/token_bucket.h"

#include <mutex>
#include <stop_token>

namespace brambledock::games {

class BandwidthLimit {
public:
    // 0: no limit.
    void set_bytes_per_second(std::uint64_t rate);
    [[nodiscard]] std::uint64_t bytes_per_second() const;

    // Waits until `bytes` may go out and takes them; false when stopped first.
    bool take(std::uint64_t bytes, const std::stop_token& stop);

private:
    mutable std::mutex m_mutex;
    TokenBucket m_bucket{0, TokenBucket::Clock::now()};
};

} // namespace brambledock::games
