// Counts what the heap hands out between a start and a stop, for figures such
// as heap bytes and allocations per loaded object. The program that links
// alloc_counter.cpp replaces malloc and its family (and operator new and
// delete, which take their memory from it), so blocks taken through either
// are counted, ours and the libraries' alike (SQLite's too); outside a count
// they cost one relaxed load more.
#pragma once

#include <cstdint>

namespace bench {

struct AllocCounts {
    uint64_t allocations = 0;
    uint64_t frees = 0;
    uint64_t requested_bytes = 0;  // what the callers asked for
    uint64_t usable_bytes = 0;     // what malloc gave them (malloc_usable_size)
    uint64_t freed_usable_bytes = 0;

    // Usable bytes taken and not given back since the start.
    int64_t LiveBytes() const { return static_cast<int64_t>(usable_bytes) - static_cast<int64_t>(freed_usable_bytes); }
};

// Zeroes the counts and counts from now on, in every thread.
void StartAllocCounting();
// The counts so far; counting goes on until StopAllocCounting.
AllocCounts ReadAllocCounts();
AllocCounts StopAllocCounting();

}  // namespace bench
