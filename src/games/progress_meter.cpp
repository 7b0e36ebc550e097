/*
 * Counts downloaded bytes and turns them into a smoothed speed and a time left. Bytes gather in a
 * window that is folded into the speed once it is long enough, while reports follow their own,
 * shorter interval. The caller supplies the time.
 */
#include "games/progress_meter.h"

namespace brambledock::games {

namespace {

constexpr auto sample = std::chrono::milliseconds(250);
constexpr auto report_interval = std::chrono::milliseconds(100);
constexpr double smoothing = 0.125; // each 250 ms sample weighs 1/8: about two seconds remembered

} // namespace

// Backdating the last report makes the first add() due at once.
ProgressMeter::ProgressMeter(std::uint64_t done, std::uint64_t total, Clock::time_point now)
    : m_done(done), m_total(total), m_window_start(now), m_last_report(now - report_interval) {
}

bool ProgressMeter::add(std::uint64_t bytes, Clock::time_point now) {
    m_done += bytes;
    m_window_bytes += bytes;
    const auto elapsed = now - m_window_start;
    if (elapsed >= sample) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        const double measured = static_cast<double>(m_window_bytes) / seconds;
        // The first sample is taken whole, so the average need not climb from zero. Later, 1000
        // measured against 1800 gives 1000 + 0.125 * 800 = 1100.
        m_speed = m_speed_known ? m_speed + smoothing * (measured - m_speed) : measured;
        m_speed_known = true;
        m_window_start = now;
        m_window_bytes = 0;
    }
    if (m_done >= m_total || now - m_last_report >= report_interval) {
        m_last_report = now;
        return true;
    }
    return false;
}

Progress ProgressMeter::progress() const {
    Progress progress{m_done, m_total, m_speed, std::nullopt};
    if (m_speed_known && m_speed > 0) {
        // The comparison also keeps the unsigned subtraction from wrapping when more than the
        // total has arrived.
        progress.seconds_left = m_done >= m_total ? 0.0 : static_cast<double>(m_total - m_done) / m_speed;
    }
    return progress;
}

} // namespace brambledock::games
