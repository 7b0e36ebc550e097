/*
 * Lets callers queue tasks for detached worker threads that share one State, whose mutex guards
 * both the task queue and the stopping flag.
 */
#include "bridge/worker_pool.h"

#include "platform/os/thread.h"

#include <thread>

namespace brambledock::bridge {

WorkerPool::WorkerPool(std::size_t threads) : m_state(std::make_shared<State>()) {
    // Each thread holds its own copy of the shared_ptr, so the State outlives the pool for as long
    // as a worker still runs.
    for (std::size_t i = 0; i < threads; ++i)
        std::thread([state = m_state] {
            platform::name_current_thread("bridge-worker");
            run(state);
        }).detach();
}

WorkerPool::~WorkerPool() {
    // Declared outside the lock's scope so that the dropped tasks, and whatever they captured, are
    // destroyed after the mutex is released.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        dropped.swap(m_state->tasks);
    }
    m_state->wake.notify_all();
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping)
            return;
        m_state->tasks.push_back(std::move(task));
    }
    m_state->wake.notify_one();
}

void WorkerPool::run(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->stopping)
                return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        // Runs with the mutex released, so other workers can take tasks and a task may itself call
        // submit.
        task();
    }
}

} // namespace brambledock::bridge
