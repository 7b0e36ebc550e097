/*
 * Workers share one atomic counter, and each takes the next unclaimed position in `order` until
 * none is left.
 */
#include "patching/parallel_work.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace brambledock::patching {

void run_in_parallel(const std::vector<std::size_t>& order, unsigned threads,
                     const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (auto at = next++; at < order.size(); at = next++) {
            work(order[at]);
        }
    };
    std::vector<std::thread> helpers;
    // Counting starts at 1 because the caller works too: with 4 threads and 2 entries, only one
    // helper starts.
    for (unsigned i = 1; i < threads && i < order.size(); ++i) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            break; // fewer threads: the work is the same
        }
    }
    take();
    for (auto& helper : helpers) {
        helper.join();
    }
}

} // namespace brambledock::patching
