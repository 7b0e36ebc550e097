/*
 * Replaces the global operator new and delete so that allocations made through them go to malloc
 * and free and are counted in two atomic totals: the bytes live now and the highest value seen.
 * Both sides measure a block with malloc_usable_size, so what a release subtracts matches what the
 * allocation added, whichever form of delete is called.
 */
#include "test_support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace brambledock::test_support {
namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* counted_allocation(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    // fetch_add answers the total from before the addition, so the block's size is added once more
    // to get the total after it.
    const auto now = live.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    auto seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once this thread has stored its total or
    // another has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return block;
}

void counted_release(void* block) {
    if (!block)
        return;
    // The size has to be read before free, while the block still exists.
    live.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

} // namespace

std::size_t live_heap_bytes() {
    return live.load();
}

std::size_t peak_heap_bytes() {
    return peak.load();
}

void reset_peak_heap_bytes() {
    peak.store(live.load());
}

} // namespace brambledock::test_support

using brambledock::test_support::counted_allocation;
using brambledock::test_support::counted_release;

void* operator new(std::size_t size) {
    return counted_allocation(size);
}
void* operator new[](std::size_t size) {
    return counted_allocation(size);
}
void operator delete(void* block) noexcept {
    counted_release(block);
}
void operator delete[](void* block) noexcept {
    counted_release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    counted_release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    counted_release(block);
}
