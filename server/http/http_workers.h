// The threads that run request handlers which may block (database work, password hashing),
// apart from the threads that read and write the connections: a handler stuck on a stalled
// database holds a worker, never a connection's thread, so what needs no worker (health,
// readiness, metrics) is answered whatever the workers are doing. A bounded number of
// requests may wait for a worker; past it the caller refuses at once instead of queueing.
#pragma once

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace brambledock::store {

struct WorkerUsage {
    int workers = 0;
    int busy = 0;
    int waiting = 0;
    int max_waiting = 0;
    std::uint64_t shed = 0; // refused at once: max_waiting already waiting
};

class WorkerPool {
public:
    WorkerPool(int workers, int max_waiting);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `job` for a worker; false (and `job` untouched) when max_waiting already wait.
    template <class Job> bool submit(Job& job) {
        if (!reserve()) {
            return false;
        }
        boost::asio::post(m_pool, [this, job = std::move(job)]() mutable {
            started();
            job();
            finished();
        });
        return true;
    }

    [[nodiscard]] WorkerUsage usage() const;
    // Waits for every queued job to finish.
    void join();

private:
    bool reserve();
    void started();
    void finished();

    int m_workers;
    int m_max_waiting;
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_busy{0};
    std::atomic<std::uint64_t> m_shed{0};
    boost::asio::thread_pool m_pool; // last: its threads use the members above
};

// The threads this process may run on (its CPU affinity), at least 1.
[[nodiscard]] int usable_cores();

} // namespace brambledock::store
