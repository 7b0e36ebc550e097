// The peak of a process's anonymous resident memory (heap, stacks, private writes), which the
// kernel does not keep: sampled from /proc/self/status on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace brambledock::bench {

class PeakAnonymousMemory {
public:
    PeakAnonymousMemory();
    ~PeakAnonymousMemory();
    PeakAnonymousMemory(const PeakAnonymousMemory&) = delete;
    PeakAnonymousMemory& operator=(const PeakAnonymousMemory&) = delete;

    // Stops sampling (after one last sample) and answers the peak in KiB.
    std::uint64_t stop();

private:
    void sample();

    std::atomic<bool> m_running{true};
    std::atomic<std::uint64_t> m_peak_kib{0};
    std::thread m_thread;
};

} // namespace brambledock::bench
