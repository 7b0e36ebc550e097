// Bounds the Argon2id computations under way (each takes its memory cost, 64 MiB by default)
// and the requests waiting for one; past both, a request is refused with 429 at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brambledock::store {

class HashingGate {
public:
    HashingGate(int concurrency, int queue,
                std::chrono::milliseconds longest_wait = std::chrono::seconds(10));

    // Held while one computation runs.
    class Turn {
    public:
        explicit Turn(HashingGate& gate) : m_gate(&gate) {}
        Turn(Turn&& other) noexcept : m_gate(other.m_gate) { other.m_gate = nullptr; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn();

    private:
        HashingGate* m_gate;
    };

    // Waits for a turn; throws StoreError 429 (with retry_in) when the queue is full or the
    // wait lasts longer than `longest_wait`.
    Turn enter();
    // Requests waiting for a turn now.
    [[nodiscard]] int waiting();

private:
    void leave();

    int m_concurrency;
    int m_queue;
    std::chrono::milliseconds m_longest_wait;
    int m_running = 0;
    int m_waiting = 0;
    std::mutex m_mutex;
    std::condition_variable m_free;
};

} // namespace brambledock::store
