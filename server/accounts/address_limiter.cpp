/*
 * Counts attempts per key in memory, in fixed windows that begin with a key's first attempt. take
 * does all its work under one mutex, so concurrent calls cannot pass the limit together; refused
 * attempts are not counted.
 */
#include "server/accounts/address_limiter.h"

#include <algorithm>

namespace brambledock::store {

AddressLimiter::AddressLimiter(int max_attempts, std::int64_t window_seconds)
    : m_max_attempts(std::max(max_attempts, 1)), m_window_seconds(std::max<std::int64_t>(window_seconds, 1)) {
}

std::optional<std::int64_t> AddressLimiter::take(const std::string& key, std::int64_t now) {
    const std::lock_guard lock(m_mutex);
    // Must come before the reference below is taken, since erasing that entry would leave it
    // dangling.
    forget_ended(now);
    auto& window = m_windows[key];
    // A count of 0 marks the entry operator[] has just created, whose start is not set yet.
    if (window.attempts == 0 || now - window.started_at >= m_window_seconds) {
        window = Window{now, 0};
    }
    if (window.attempts >= m_max_attempts) {
        return std::max<std::int64_t>(window.started_at + m_window_seconds - now, 1);
    }
    ++window.attempts;
    return std::nullopt;
}

// Once per window at most, so the map holds only the addresses of the last window or two.
void AddressLimiter::forget_ended(std::int64_t now) {
    if (now - m_swept_at < m_window_seconds) {
        return;
    }
    m_swept_at = now;
    std::erase_if(m_windows,
                  [&](const auto& entry) { return now - entry.second.started_at >= m_window_seconds; });
}

} // namespace brambledock::store
