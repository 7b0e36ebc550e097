/*
 * Keeps counts of running and waiting callers under one mutex; enter hands out a Turn whose
 * destructor calls leave, which frees the place and wakes one waiter.
 */
#include "server/accounts/hashing_gate.h"

#include "server/core/store_error.h"

#include <algorithm>

namespace brambledock::store {

namespace {

StoreError busy() {
    return StoreError(429, "Serveur occupé — réessayez dans un instant").with("retry_in", 1);
}

} // namespace

// At least one place, or no caller could ever get a turn; a queue of 0 refuses instead of waiting.
HashingGate::HashingGate(int concurrency, int queue, std::chrono::milliseconds longest_wait)
    : m_concurrency(std::max(concurrency, 1)), m_queue(std::max(queue, 0)), m_longest_wait(longest_wait) {
}

HashingGate::Turn HashingGate::enter() {
    std::unique_lock lock(m_mutex);
    if (m_running >= m_concurrency) {
        if (m_waiting >= m_queue) {
            throw busy();
        }
        ++m_waiting;
        // The condition is tested again after each wake-up, since a newcomer may have taken the
        // freed place first.
        const bool turn = m_free.wait_for(lock, m_longest_wait, [&] { return m_running < m_concurrency; });
        --m_waiting;
        if (!turn) {
            throw busy();
        }
    }
    ++m_running;
    return Turn(*this);
}

void HashingGate::leave() {
    {
        const std::lock_guard lock(m_mutex);
        --m_running;
    }
    m_free.notify_one();
}

HashingGate::Turn::~Turn() {
    if (m_gate) {
        m_gate->leave();
    }
}

int HashingGate::waiting() {
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace brambledock::store
