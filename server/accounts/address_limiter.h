// Attempts per client address within a window, in memory (a restart forgets them; the
// per-account sign-in lock is in the database). Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brambledock::store {

class AddressLimiter {
public:
    // `max_attempts` per `window_seconds` for each key.
    AddressLimiter(int max_attempts, std::int64_t window_seconds);

    // Counts one attempt for `key` at `now` (Unix seconds); nothing when it is allowed, the
    // seconds until the window ends when the key has used all of it.
    std::optional<std::int64_t> take(const std::string& key, std::int64_t now);

private:
    struct Window {
        std::int64_t started_at = 0;
        int attempts = 0;
    };
    void forget_ended(std::int64_t now);

    int m_max_attempts;
    std::int64_t m_window_seconds;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
    std::int64_t m_swept_at = 0;
};

} // namespace brambledock::store
