/*
 * Implements the shared byte buffer: blocks come from the current pool or are newly allocated, are
 * counted by the handles on them, and are offered back to the pool or freed with the last one. A
 * position belongs to its handle, but data, length and capacity belong to the block, so growth
 * through one handle shows in its copies. Only the reference count is interlocked; threads that
 * share a block must order their other accesses themselves.
 */
#include "rox/RoxMarshalStream.h"

#include "platform/osl/interlocked.h"
#include "rox/ORoxSystemException.h"
#include "rox/RoxStreamBlockPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ROX_STREAM_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROX_STREAM_POISON 1
#endif
#endif
#ifdef ROX_STREAM_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr int32_t kMinCapacity = RoxStreamBlockPool::kBlockSize;

// Keeps the bytes past the valid length poisoned.
void Poison(RoxStreamBlock* block, int32_t from, int32_t to) {
#ifdef ROX_STREAM_POISON
    if (to > from) ASAN_POISON_MEMORY_REGION(block->data + from, static_cast<size_t>(to - from));
#else
    (void)block, (void)from, (void)to;
#endif
}

void Unpoison(RoxStreamBlock* block, int32_t from, int32_t to) {
#ifdef ROX_STREAM_POISON
    if (to > from) ASAN_UNPOISON_MEMORY_REGION(block->data + from, static_cast<size_t>(to - from));
#else
    (void)block, (void)from, (void)to;
#endif
}

// Moves the valid length and the poison border together: 10 to 30 opens bytes 10 to 29, and 30 to
// 10 closes them again. It neither allocates nor clears, so the length must fit the capacity and
// newly valid bytes hold whatever was there.
void SetBlockLength(RoxStreamBlock* block, int32_t length) {
    if (length > block->length) {
        Unpoison(block, block->length, length);
    } else {
        Poison(block, length, block->length);
    }
    block->length = length;
}

bool IsMapped(int32_t capacity) { return capacity >= RoxMarshalStream::kMappedCapacity; }

// Rounds up to whole pages: with 4096-byte pages, 262145 becomes 266240. Remapping and freeing
// work the size out again from the capacity, so a block must keep the capacity its data was
// allocated with.
size_t MappedSize(int32_t capacity) {
    static const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (static_cast<size_t>(capacity) + page - 1) / page * page;
}

// Room for capacity bytes: mapped from the system for a large block, from
// the allocator for the rest. Null when there is none.
uint8_t* AllocateData(int32_t capacity) {
    if (!IsMapped(capacity)) return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    void* data = ::mmap(nullptr, MappedSize(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return data == MAP_FAILED ? nullptr : static_cast<uint8_t*>(data);
}

void FreeData(uint8_t* data, int32_t capacity) {
    if (IsMapped(capacity)) {
        (void)::munmap(data, MappedSize(capacity));
    } else {
        std::free(data);
    }
}

// data (of capacity bytes, length of them valid) moved to room for
// capacity bytes more or less; null (data untouched) when there is none.
uint8_t* ResizeData(uint8_t* data, int32_t capacity, int32_t length, int32_t newCapacity) {
    if (IsMapped(capacity) && IsMapped(newCapacity)) {
        // The pages move; nothing is copied.
        void* moved = ::mremap(data, MappedSize(capacity), MappedSize(newCapacity), MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : static_cast<uint8_t*>(moved);
    }
    if (!IsMapped(capacity) && !IsMapped(newCapacity)) {
        return static_cast<uint8_t*>(std::realloc(data, static_cast<size_t>(newCapacity)));
    }
    // The size crosses kMappedCapacity, so one side is malloc's and the other mmap's, and neither
    // realloc nor mremap can serve both. The old data is freed only after the copy, which leaves
    // it intact when there is no room.
    uint8_t* fresh = AllocateData(newCapacity);
    if (fresh == nullptr) return nullptr;
    if (length > 0) std::memcpy(fresh, data, static_cast<size_t>(std::min(length, newCapacity)));
    FreeData(data, capacity);
    return fresh;
}

void FreeBlock(RoxStreamBlock* block) {
    // The addresses may be handed out again, and poison left on them would be reported against
    // their next user.
    Unpoison(block, 0, block->capacity);
    FreeData(block->data, block->capacity);
    delete block;
}

// A block of length n from the pool when it fits, else a new one.
RoxStreamBlock* TakeBlock(uint32_t n) {
    if (n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
    const auto length = static_cast<int32_t>(n);
    RoxStreamBlock* block = nullptr;
    if (length <= kMinCapacity) {
        if (RoxStreamBlockPool* pool = RoxStreamBlockPool::Current()) block = pool->Take();
    }
    if (block) {
        SetBlockLength(block, length);
    } else {
        const int32_t capacity = std::max(length, kMinCapacity);
        uint8_t* data = AllocateData(capacity);
        if (!data) throw std::bad_alloc();
        block = new RoxStreamBlock{data, 0, capacity, 0};
        Poison(block, 0, capacity);
        SetBlockLength(block, length);
    }
    osl::InterlockedIncrement(block->references);
    return block;
}

void DropBlock(RoxStreamBlock* block) {
    if (osl::InterlockedDecrement(block->references) != 0) return;
    // Closes the bytes that were still valid, so the block is poisoned as a whole when it is
    // offered to the pool.
    SetBlockLength(block, 0);
    RoxStreamBlockPool* pool = RoxStreamBlockPool::Current();
    if (!pool || !pool->Put(block)) FreeBlock(block);
}

}  // namespace

void RoxThrowMarshalError() { throw ORoxSystemException(kRoxMarshalError); }

RoxMarshalStream::RoxMarshalStream() : block_(TakeBlock(0)) {}

RoxMarshalStream::RoxMarshalStream(uint32_t size) : block_(TakeBlock(size)) {}

RoxMarshalStream RoxMarshalStream::WithSize(uint32_t n) {
    RoxMarshalStream stream(n);
    // A pooled block holds an earlier message; a short receive must not show it.
    std::memset(stream.block_->data, 0, n);
    return stream;
}

RoxMarshalStream RoxMarshalStream::FromBytes(const void* p, uint32_t n) {
    RoxMarshalStream stream(n);
    if (n > 0) std::memcpy(stream.block_->data, p, n);
    stream.position_ = n;
    return stream;
}

RoxMarshalStream::RoxMarshalStream(const RoxMarshalStream& other)
    : block_(other.block_), position_(other.position_) {
    osl::InterlockedIncrement(block_->references);
}

RoxMarshalStream& RoxMarshalStream::operator=(const RoxMarshalStream& other) {
    if (block_ == other.block_) return *this;
    osl::InterlockedIncrement(other.block_->references);
    DropBlock(block_);
    block_ = other.block_;
    position_ = other.position_;
    return *this;
}

RoxMarshalStream::~RoxMarshalStream() { DropBlock(block_); }

uint8_t* RoxMarshalStream::Reserve(uint32_t k) {
    // Added in 64 bits, since a sum that wrapped in 32 would pass the check below.
    const uint64_t end = uint64_t{position_} + k;
    if (end > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
    const auto end32 = static_cast<int32_t>(end);
    if (block_->capacity < end32) {
        // With capacity 128 and position 120, 20 bytes end at 140 and the block grows to 256; 1000
        // bytes end at 1120, beyond the double, and it grows to 1120. The double is held to the
        // int32_t maximum, which end has been checked against.
        const int64_t doubled = int64_t{block_->capacity} * 2;
        Grow(static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(doubled, end32),
                                                    std::numeric_limits<int32_t>::max())));
    }
    if (block_->length < end32) SetBlockLength(block_, end32);
    // Read after Grow, which may move the data. The pointer is good only until the block is
    // resized again, through this handle or a copy.
    uint8_t* at = block_->data + position_;
    position_ = static_cast<uint32_t>(end32);
    return at;
}

void RoxMarshalStream::Grow(int32_t capacity) {
    if (capacity < block_->length) return;  // never below the valid bytes
    // Opened in full because resizing may copy the old bytes. On failure the border is put back
    // and the block keeps its data and capacity, so the stream stays usable after the exception.
    Unpoison(block_, 0, block_->capacity);
    uint8_t* data = ResizeData(block_->data, block_->capacity, block_->length, std::max(capacity, 1));
    if (!data) {
        Poison(block_, block_->length, block_->capacity);
        throw std::bad_alloc();
    }
    block_->data = data;
    block_->capacity = std::max(capacity, 1);
    Poison(block_, block_->length, block_->capacity);
}

// Only this handle moves to the new block; copies keep the old one and its contents.
void RoxMarshalStream::Reset() {
    RoxMarshalStream empty;
    *this = empty;
}

void RoxMarshalStream::SetPosition(uint32_t position) {
    position_ = std::min(position, static_cast<uint32_t>(block_->length));
}

void RoxMarshalStream::SetLength(int32_t length) {
    if (length < 0) length = 0;
    if (length > block_->capacity) Grow(length);
    const int32_t old = block_->length;
    SetBlockLength(block_, length);
    // Bytes that were never written read as zeros, not as an earlier message.
    if (length > old) std::memset(block_->data + old, 0, static_cast<size_t>(length - old));
    // Only this handle's position is pulled back. A copy may be left beyond the new length, which
    // Remaining answers with 0.
    position_ = std::min(position_, static_cast<uint32_t>(length));
}
