/*
 * Keeps the highest RssAnon value seen by polling, so a peak shorter than the pause between
 * samples can be missed.
 */
#include "bench/games/peak_anonymous_memory.h"

#include <chrono>
#include <fstream>
#include <string>

namespace brambledock::bench {

PeakAnonymousMemory::PeakAnonymousMemory() {
    sample();
    m_thread = std::thread([this] {
        while (m_running) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

PeakAnonymousMemory::~PeakAnonymousMemory() {
    stop();
}

std::uint64_t PeakAnonymousMemory::stop() {
    m_running = false;
    // Not joinable on a repeated call, such as the destructor's after stop().
    if (m_thread.joinable()) {
        // Joining first leaves a single thread in sample(), whose compare and store are not one
        // atomic step.
        m_thread.join();
        sample();
    }
    return m_peak_kib;
}

void PeakAnonymousMemory::sample() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            std::uint64_t kib = 0;
            status >> kib;
            if (kib > m_peak_kib) {
                m_peak_kib = kib;
            }
            return;
        }
        // Skips the rest of the line, so the next word read is a key.
        status.ignore(1 << 10, '\n');
    }
}

} // namespace brambledock::bench
