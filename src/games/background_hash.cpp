/*
 * Hands copied pieces from the caller to one worker thread, which feeds them in order to
 * libsodium. One mutex guards the queue, its byte count and the flags, and one condition variable
 * wakes both sides. The worker updates the hash state without the lock, so restart() and finish()
 * first wait until the queue is empty and the worker is not busy.
 */
#include "games/background_hash.h"

#include "platform/os/thread.h"

#include <sodium.h>

namespace brambledock::games {

namespace {

crypto_generichash_state* state_of(unsigned char* storage) {
    return reinterpret_cast<crypto_generichash_state*>(storage);
}

} // namespace

static_assert(sizeof(crypto_generichash_state) <= 384);

BackgroundHash::BackgroundHash() {
    crypto_generichash_init(state_of(m_state), nullptr, 0, crypto_generichash_BYTES_MAX);
    m_thread = std::thread([this] {
        platform::name_current_thread("game-hash");
        run();
    });
}

BackgroundHash::~BackgroundHash() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The worker leaves its loop only on an empty queue, so the join lasts until the pieces still
    // queued are hashed.
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundHash::update(std::span<const std::byte> piece) {
    std::unique_lock lock(m_mutex);
    // Tested before the piece is added: one byte under the limit still lets a whole piece in, and
    // a piece larger than the limit cannot block forever.
    m_changed.wait(lock, [&] { return m_queued < max_queued_bytes; });
    m_queue.emplace_back(piece.begin(), piece.end());
    m_queued += piece.size();
    lock.unlock();
    m_changed.notify_all();
}

void BackgroundHash::restart() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.empty() && !m_busy; });
    crypto_generichash_init(state_of(m_state), nullptr, 0, crypto_generichash_BYTES_MAX);
}

std::array<unsigned char, 64> BackgroundHash::finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.empty() && !m_busy; });
    std::array<unsigned char, 64> digest{};
    crypto_generichash_final(state_of(m_state), digest.data(), digest.size());
    crypto_generichash_init(state_of(m_state), nullptr, 0, crypto_generichash_BYTES_MAX);
    return digest;
}

void BackgroundHash::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, with nothing left to hash
        }
        auto piece = std::move(m_queue.front());
        m_queue.pop_front();
        // Set before unlocking: the queue may now be empty while its last piece is still being
        // hashed.
        m_busy = true;
        lock.unlock();
        crypto_generichash_update(state_of(m_state), reinterpret_cast<const unsigned char*>(piece.data()),
                                  piece.size());
        lock.lock();
        m_busy = false;
        m_queued -= piece.size();
        m_changed.notify_all();
    }
}

} // namespace brambledock::games
