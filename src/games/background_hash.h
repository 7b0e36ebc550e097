// BLAKE2b-512 computed on a thread of its own while the caller goes on (the download
// writes the next piece while the last one is hashed). The pieces wait in a queue of
// bounded size, so a hash that falls behind slows the caller instead of growing memory.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace brambledock::games {

class BackgroundHash {
public:
    static constexpr std::size_t max_queued_bytes = std::size_t{8} << 20;

    BackgroundHash();
    ~BackgroundHash();
    BackgroundHash(const BackgroundHash&) = delete;
    BackgroundHash& operator=(const BackgroundHash&) = delete;

    void update(std::span<const std::byte> piece);
    // Forgets everything hashed so far (the server sent the whole file again).
    void restart();
    // The digest of everything given since the start or the last restart; waits for the queue.
    std::array<unsigned char, 64> finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<std::byte>> m_queue;
    std::size_t m_queued = 0;
    bool m_busy = false;
    bool m_stopping = false;
    alignas(64) unsigned char m_state[384]{}; // libsodium's crypto_generichash_state
    std::thread m_thread;
};

} // namespace brambledock::games
