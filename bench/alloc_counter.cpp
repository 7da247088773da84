// The replaced global operator new and delete. Each form keeps the standard
// contract (a throwing new throws std::bad_alloc, aligned forms honour the
// alignment) and takes its memory from malloc, so that malloc_usable_size
// tells what a block really costs.
#include "bench/alloc_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace bench {
namespace {

// These totals are the only state the counting hooks share, and g_counting gates every update.
// Their initializers are constants, so they are ready before any static constructor runs, which
// matters because malloc is called that early. Relaxed order is enough for sums: no other data is
// published through them.
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_frees{0};
std::atomic<uint64_t> g_requested{0};
std::atomic<uint64_t> g_usable{0};
std::atomic<uint64_t> g_freed_usable{0};

// Runs inside malloc itself, so nothing here may allocate, or it would recurse. A failed request
// (null) adds nothing.
void CountNew(void* p, std::size_t n) {
    if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_requested.fetch_add(n, std::memory_order_relaxed);
    g_usable.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
}

// Leaves g_allocations and g_frees alone and moves only bytes. Growing a block of 24 usable bytes
// to one of 104 for a request of 100 adds 100 requested, 104 usable and 24 freed, so LiveBytes
// rises by 80.
void CountResize(std::size_t old_usable, void* p, std::size_t n) {
    if (!g_counting.load(std::memory_order_relaxed)) return;
    g_requested.fetch_add(n, std::memory_order_relaxed);
    g_usable.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    g_freed_usable.fetch_add(old_usable, std::memory_order_relaxed);
}

// A block taken before the start but freed during the count is included, so LiveBytes can go
// negative.
void CountDelete(void* p) {
    if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
    g_frees.fetch_add(1, std::memory_order_relaxed);
    g_freed_usable.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
}

// The replaced malloc below counts; these only keep operator new's contract.
void* Allocate(std::size_t n) noexcept { return std::malloc(n == 0 ? 1 : n); }

void* AllocateAligned(std::size_t n, std::align_val_t al) noexcept {
    std::size_t alignment = static_cast<std::size_t>(al);
    // posix_memalign rejects alignments below a pointer's size, so with 8-byte pointers an
    // alignment of 4 becomes 8.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    // Zero bytes become one because operator new must return a non-null pointer even for an empty
    // request.
    if (posix_memalign(&p, alignment, n == 0 ? 1 : n) != 0) return nullptr;
    return p;
}

void Free(void* p) noexcept { std::free(p); }

// Five separate loads: while other threads allocate, the figures need not belong to one instant.
AllocCounts Snapshot() {
    AllocCounts c;
    c.allocations = g_allocations.load(std::memory_order_relaxed);
    c.frees = g_frees.load(std::memory_order_relaxed);
    c.requested_bytes = g_requested.load(std::memory_order_relaxed);
    c.usable_bytes = g_usable.load(std::memory_order_relaxed);
    c.freed_usable_bytes = g_freed_usable.load(std::memory_order_relaxed);
    return c;
}

}  // namespace

void StartAllocCounting() {
    // The gate closes first so that calls arriving during the zeroing do not leave some totals
    // counted and others cleared.
    g_counting.store(false, std::memory_order_seq_cst);
    for (auto* counter : {&g_allocations, &g_frees, &g_requested, &g_usable, &g_freed_usable}) counter->store(0);
    g_counting.store(true, std::memory_order_seq_cst);
}

AllocCounts ReadAllocCounts() { return Snapshot(); }

AllocCounts StopAllocCounting() {
    // Closed before the reading, so what the caller allocates afterwards stays out of the result.
    g_counting.store(false, std::memory_order_seq_cst);
    return Snapshot();
}

}  // namespace bench

// malloc and its family are replaced too (glibc allows it): blocks that our
// code or a library takes from malloc directly count as operator new's do.
extern "C" {
// glibc's own entry points. The replacements must call these, since calling malloc by name from
// malloc would never end.
void* __libc_malloc(std::size_t n);
void* __libc_calloc(std::size_t count, std::size_t n);
void* __libc_realloc(void* p, std::size_t n);
void* __libc_memalign(std::size_t alignment, std::size_t n);
void __libc_free(void* p);

void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    bench::CountNew(p, n);
    return p;
}

void* calloc(std::size_t count, std::size_t n) {
    void* p = __libc_calloc(count, n);
    // The product cannot have wrapped when it is counted: calloc returns null on overflow, and
    // CountNew ignores null.
    bench::CountNew(p, count * n);
    return p;
}

// A resize is one allocation: its old size leaves the count, its new enters.
void* realloc(void* p, std::size_t n) {
    // Handed to the malloc above, which counts it as a new allocation.
    if (p == nullptr) return malloc(n);
    // Must be read before the resize, which may release or change the old block.
    const std::size_t old = malloc_usable_size(p);
    void* q = __libc_realloc(p, n);
    if (q != nullptr) bench::CountResize(old, q, n);
    return q;
}

void free(void* p) {
    // Counted before the release, because malloc_usable_size needs a live block.
    bench::CountDelete(p);
    __libc_free(p);
}

// The aligned forms below all end here, so each block is counted once.
void* memalign(std::size_t alignment, std::size_t n) {
    void* p = __libc_memalign(alignment, n);
    bench::CountNew(p, n);
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }

int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    // A power of two shares no bit with itself minus one: 32 & 31 is 0, but 24 & 23 is 16 and is
    // refused.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

void* operator new(std::size_t n) {
    if (void* p = bench::Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = bench::Allocate(n)) return p;
    throw std::bad_alloc();
}
// Chosen by the compiler for types aligned beyond the default for new, such as alignas(64).
void* operator new(std::size_t n, std::align_val_t al) {
    if (void* p = bench::AllocateAligned(n, al)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t al) {
    if (void* p = bench::AllocateAligned(n, al)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return bench::Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return bench::Allocate(n); }
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    return bench::AllocateAligned(n, al);
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    return bench::AllocateAligned(n, al);
}

// Every form can ignore its size and alignment, since free works from the pointer alone, also for
// memalign blocks.
void operator delete(void* p) noexcept { bench::Free(p); }
void operator delete[](void* p) noexcept { bench::Free(p); }
void operator delete(void* p, std::size_t) noexcept { bench::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { bench::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { bench::Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { bench::Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { bench::Free(p); }
// The nothrow forms are called when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept { bench::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { bench::Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { bench::Free(p); }
