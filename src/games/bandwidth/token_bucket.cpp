/*
 * Keeps a balance in bytes that grows with elapsed time up to a burst and may fall below zero.
 * Changing the rate settles the time already passed at the old rate first.
 */
#include "games/bandwidth/token_bucket.h"

#include <algorithm>
#include <cmath>

namespace brambledock::games {

namespace {
constexpr double burst_seconds = 0.2;
}

TokenBucket::TokenBucket(std::uint64_t bytes_per_second, Clock::time_point now)
    : m_rate(bytes_per_second), m_tokens(0), m_last(now) {
    m_tokens = burst();
}

double TokenBucket::burst() const {
    return static_cast<double>(m_rate) * burst_seconds;
}

void TokenBucket::refill(Clock::time_point now) {
    // A time no later than the last one adds nothing and never moves the clock back.
    if (now <= m_last) {
        return;
    }
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    m_tokens = std::min(burst(), m_tokens + seconds * static_cast<double>(m_rate));
    m_last = now;
}

void TokenBucket::set_rate(std::uint64_t bytes_per_second, Clock::time_point now) {
    refill(now);
    m_rate = bytes_per_second;
    // From 20,000,000 to 1,000,000 bytes a second, a debt of 500,000 shrinks to the new burst of
    // 200,000: a wait of 0.2 s. A rate of 0 makes the burst, and so the balance, 0.
    m_tokens = std::clamp(m_tokens, -burst(), burst());
}

TokenBucket::Clock::duration TokenBucket::wait(Clock::time_point now) {
    if (m_rate == 0) {
        return Clock::duration::zero();
    }
    refill(now);
    if (m_tokens >= 0) {
        return Clock::duration::zero();
    }
    const auto seconds = -m_tokens / static_cast<double>(m_rate);
    // Rounded up, so that waiting that long always leaves the bucket out of debt.
    return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(seconds));
}

void TokenBucket::take(std::uint64_t bytes, Clock::time_point now) {
    if (m_rate == 0) {
        return;
    }
    refill(now);
    m_tokens -= static_cast<double>(bytes);
}

} // namespace brambledock::games
