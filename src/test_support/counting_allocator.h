// Heap accounting for tests that bound memory: a test binary that links counting_allocator.cpp
// has every operator new and delete counted, so a test can read the peak of live bytes.
#pragma once

#include <cstddef>

namespace brambledock::test_support {

// Live heap bytes now, and the most there were since the last reset_peak_heap_bytes().
std::size_t live_heap_bytes();
std::size_t peak_heap_bytes();
void reset_peak_heap_bytes();

} // namespace brambledock::test_support
