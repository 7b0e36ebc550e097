// A token bucket over a clock the caller passes in: bytes may go out at `rate` per second,
// with a burst of a fifth of a second's worth. A sender takes its whole piece as soon as
// the bucket is not in debt (the piece may be larger than the burst, so the bucket goes
// negative), and the next sender waits until the debt is paid back.
#pragma once

#include <chrono>
#include <cstdint>

namespace brambledock::games {

class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;

    // 0 bytes a second: no limit.
    TokenBucket(std::uint64_t bytes_per_second, Clock::time_point now);

    // A new rate applies from `now`: a debt larger than the new burst is forgiven, so that a
    // lower limit holds within a second rather than after the debt of the old one.
    void set_rate(std::uint64_t bytes_per_second, Clock::time_point now);
    [[nodiscard]] std::uint64_t rate() const { return m_rate; }

    // How long a sender waits from `now` before it may take (zero: take at once).
    [[nodiscard]] Clock::duration wait(Clock::time_point now);
    // Takes `bytes`; call once wait() answered zero.
    void take(std::uint64_t bytes, Clock::time_point now);

private:
    void refill(Clock::time_point now);
    [[nodiscard]] double burst() const;

    std::uint64_t m_rate;
    double m_tokens;
    Clock::time_point m_last;
};

} // namespace brambledock::games
