// Bytes per second and time left of a download, smoothed so the figures do not jump with
// every piece: a moving average over about the last two seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace brambledock::games {

struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    double bytes_per_second = 0;
    std::optional<double> seconds_left; // none until a speed is known
};

class ProgressMeter {
public:
    using Clock = std::chrono::steady_clock;

    ProgressMeter(std::uint64_t done, std::uint64_t total, Clock::time_point now);

    // Counts `bytes` more at `now`; answers whether a report is due (at most ten a second,
    // and always for the last byte).
    bool add(std::uint64_t bytes, Clock::time_point now);
    [[nodiscard]] Progress progress() const;

private:
    std::uint64_t m_done;
    std::uint64_t m_total;
    Clock::time_point m_window_start;
    std::uint64_t m_window_bytes = 0;
    Clock::time_point m_last_report;
    double m_speed = 0;
    bool m_speed_known = false;
};

} // namespace brambledock::games
