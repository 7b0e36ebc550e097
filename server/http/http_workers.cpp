#include "server/http/http_workers.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace brambledock::store {

WorkerPool::WorkerPool(int workers, int max_waiting)
    : m_workers(std::max(workers, 1)), m_max_waiting(std::max(max_waiting, 0)),
      m_pool(static_cast<std::size_t>(m_workers)) {
}

WorkerPool::~WorkerPool() {
    join();
}

bool WorkerPool::reserve() {
    int waiting = m_waiting.load();
    do {
        if (waiting >= m_max_waiting) {
            ++m_shed;
            return false;
        }
    } while (!m_waiting.compare_exchange_weak(waiting, waiting + 1));
    return true;
}

void WorkerPool::started() {
    --m_waiting;
    ++m_busy;
}

void WorkerPool::finished() {
    --m_busy;
}

WorkerUsage WorkerPool::usage() const {
    return {.workers = m_workers,
            .busy = m_busy.load(),
            .waiting = m_waiting.load(),
            .max_waiting = m_max_waiting,
            .shed = m_shed.load()};
}

void WorkerPool::join() {
    m_pool.join();
}

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(CPU_COUNT(&set), 1);
    }
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

} // namespace brambledock::store
