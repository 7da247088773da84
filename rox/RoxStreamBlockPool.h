// The process's spare stream blocks: blocks of at most 128 bytes are kept
// here, first in first out, when their last stream lets go, so that the
// many small streams of each call cost no allocation once the pool is warm.
// The pool exists between the library's start and end; without it blocks
// are simply freed.
#pragma once

#include "platform/osl/mutex.h"

#include <cstddef>
#include <cstdint>
#include <deque>

struct RoxStreamBlock;

class RoxStreamBlockPool {
public:
    // Capacity of a pooled block, and the most blocks kept.
    static constexpr int32_t kBlockSize = 128;
    static constexpr size_t kMaxBlocks = 1000;

    RoxStreamBlockPool();
    ~RoxStreamBlockPool();  // frees every spare block
    RoxStreamBlockPool(const RoxStreamBlockPool&) = delete;
    RoxStreamBlockPool& operator=(const RoxStreamBlockPool&) = delete;

    // The process's pool; null outside the library's life.
    static RoxStreamBlockPool* Current();

    // The oldest spare block, or null.
    RoxStreamBlock* Take();
    // Keeps block when it fits and the pool is not full; false otherwise
    // (the caller frees it).
    bool Put(RoxStreamBlock* block);
    size_t Size() const;

private:
    mutable osl::Mutex lock_;
    std::deque<RoxStreamBlock*> blocks_;  // guarded by lock_
};
