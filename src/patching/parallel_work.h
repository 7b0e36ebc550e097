// Independent pieces of work spread over a few threads, the caller's among them: each index
// is taken once, in the order given (largest first keeps the threads busy to the end).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace brambledock::patching {

// Runs `work(i)` for every i of `order`, on at most `threads` threads, and returns once all
// are done. `work` must not throw. Without a thread to start, the caller does it all.
void run_in_parallel(const std::vector<std::size_t>& order, unsigned threads,
                     const std::function<void(std::size_t)>& work);

} // namespace brambledock::patching
