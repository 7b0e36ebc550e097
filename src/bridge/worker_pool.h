// A fixed set of threads that run asynchronous commands.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace brambledock::bridge {

// Tasks run in submission order on whichever thread is free. The threads are detached and
// share the queue through a shared_ptr: destroying the pool drops tasks not yet started
// and never waits for a running one, so closing the window is not held up by an update
// download that has no time limit. A task must therefore own (or share) everything it
// touches.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

} // namespace brambledock::bridge
