/*
 * Blocks wait in a queue under one lock, and a global pointer lets streams find the pool without
 * being handed it. The constructor publishes that pointer and the destructor withdraws it before
 * freeing the blocks.
 */
#include "rox/RoxStreamBlockPool.h"

#include "rox/RoxMarshalStream.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<RoxStreamBlockPool*> g_current{nullptr};

}  // namespace

RoxStreamBlockPool::RoxStreamBlockPool() { g_current.store(this, std::memory_order_release); }

RoxStreamBlockPool::~RoxStreamBlockPool() {
    RoxStreamBlockPool* self = this;
    // Clears the pointer only while it still names this pool, so a pool made later stays current.
    g_current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    osl::Guard hold(lock_);
    for (RoxStreamBlock* block : blocks_) {
        std::free(block->data);
        delete block;
    }
    blocks_.clear();
}

RoxStreamBlockPool* RoxStreamBlockPool::Current() { return g_current.load(std::memory_order_acquire); }

RoxStreamBlock* RoxStreamBlockPool::Take() {
    osl::Guard hold(lock_);
    if (blocks_.empty()) return nullptr;
    RoxStreamBlock* block = blocks_.front();
    blocks_.pop_front();
    return block;
}

bool RoxStreamBlockPool::Put(RoxStreamBlock* block) {
    // A refused block still belongs to the caller.
    if (block->capacity > kBlockSize) return false;
    osl::Guard hold(lock_);
    if (blocks_.size() >= kMaxBlocks) return false;
    blocks_.push_back(block);
    return true;
}

size_t RoxStreamBlockPool::Size() const {
    osl::Guard hold(lock_);
    return blocks_.size();
}
