/*
 * Alternates between asking the bucket for the remaining wait and sleeping at most 100 ms, until
 * the wait is zero or a stop is requested. The lock is free during the sleep, so the rate can
 * change meanwhile.
 */
#include "games/bandwidth/bandwidth_limit.h"

#include <algorithm>
#include <thread>

namespace brambledock::games {

namespace {
constexpr auto slice = std::chrono::milliseconds(100);
}

void BandwidthLimit::set_bytes_per_second(std::uint64_t rate) {
    const std::lock_guard lock(m_mutex);
    m_bucket.set_rate(rate, TokenBucket::Clock::now());
}

std::uint64_t BandwidthLimit::bytes_per_second() const {
    const std::lock_guard lock(m_mutex);
    return m_bucket.rate();
}

bool BandwidthLimit::take(std::uint64_t bytes, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        TokenBucket::Clock::duration wait{};
        {
            // Test and take share one lock; otherwise two senders could both see a bucket without
            // debt and both send.
            const std::lock_guard lock(m_mutex);
            const auto now = TokenBucket::Clock::now();
            wait = m_bucket.wait(now);
            if (wait == TokenBucket::Clock::duration::zero()) {
                m_bucket.take(bytes, now);
                return true;
            }
        }
        std::this_thread::sleep_for(std::min<TokenBucket::Clock::duration>(wait, slice));
    }
    return false;
}

} // namespace brambledock::games
