// Invariant: between runs the scratch block, when there is one, is held by
// the arena alone (count 1) and none of its room is handed out. Room is
// handed out from the start of a block in order, each piece on the grain
// right after the one before; its holder keeps its distance from the block
// in grains (Take's back), so pieces carry no header of their own. used_
// counts the scratch block's bytes of this run, and live_ the bytes of the
// pieces still taken, so a sealed block of live_ bytes holds copies of them
// all.
#include "core/values/TwValueArena.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/values/TwValueBlock.h"
#include "core/values/TwValueList.h"

namespace {

constexpr size_t kHeader = kTwValueBlockAlignment;  // the block header, padded
constexpr size_t kGrain = TwValueArena::kGrain;     // pieces start and end on it
static_assert(kTwValueBlockAlignment % kGrain == 0 && kHeader % kGrain == 0);
// A run that needs more puts its later lists in blocks of their own.
constexpr size_t kMaxScratch = 64 * 1024;

thread_local TwValueArena* t_run = nullptr;
thread_local bool t_paused = false;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// The room a piece takes anywhere: its bytes up to the grain.
size_t Need(size_t bytes) { return RoundUp(bytes, kGrain); }

}  // namespace

TwValueArena::~TwValueArena() {
    if (running_) End();
    if (scratch_ != nullptr) Release(scratch_);
}

TwValueArena::Block* TwValueArena::NewBlock(size_t capacity, size_t textBytes) noexcept {
    static_assert(sizeof(Block) <= kHeader && alignof(Block) <= kTwValueBlockAlignment);
    if (capacity > UINT32_MAX || textBytes > UINT32_MAX - capacity) return nullptr;
    void* memory = nullptr;
    if (textBytes != 0) {
        // Texts free a block with free: malloc's blocks suit any fundamental alignment.
        memory = std::malloc(kHeader + capacity + textBytes);
    } else {
        try {
            memory = NewTwValueBlock(kHeader + capacity);
        } catch (const std::bad_alloc&) {
        }
    }
    if (memory == nullptr) return nullptr;
    return ::new (memory) Block{1, static_cast<uint32_t>(capacity), static_cast<uint32_t>(textBytes)};
}

void TwValueArena::Release(Block* block) noexcept {
    if (std::atomic_ref<uint32_t>(block->refs).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (block->textBytes != 0) {
        std::free(block);
    } else {
        FreeTwValueBlock(block);
    }
}

TwValueArena::Block* TwValueArena::OwnerOf(const void* room, uint16_t back) noexcept {
    return reinterpret_cast<Block*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(room)) -
                                    size_t{back} * kGrain);
}

const void* TwValueArena::BlockOf(const void* room, uint16_t back) noexcept { return OwnerOf(room, back); }

void* TwValueArena::TakeFrom(Block* block, size_t& used, size_t bytes, uint16_t& back) noexcept {
    if (block == nullptr) return nullptr;
    // Offsets from the block's start; used stays on the grain.
    const size_t room = kHeader + used;
    const size_t end = room + RoundUp(bytes, kGrain);
    if (end - kHeader > block->capacity || room / kGrain > UINT16_MAX) return nullptr;
    back = static_cast<uint16_t>(room / kGrain);
    used = end - kHeader;
    std::atomic_ref<uint32_t>(block->refs).fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<unsigned char*>(block) + room;
}

void TwValueArena::Begin() noexcept {
    if (running_) return;
    running_ = true;
    previous_ = t_run;
    t_run = this;
}

void* TwValueArena::Take(size_t bytes, uint16_t& back) noexcept {
    TwValueArena* arena = t_run;
    if (arena == nullptr || t_paused) return nullptr;
    const size_t need = Need(bytes);
    // From Seal on, room goes to the copies in the sealed block.
    if (arena->sealing_) return arena->TakeFrom(arena->sealed_, arena->sealedUsed_, bytes, back);
    if (arena->scratch_ == nullptr && need <= kMaxScratch) {
        arena->scratch_ = NewBlock(std::max(arena->wanted_, need));
        arena->used_ = 0;
    }
    void* room = arena->TakeFrom(arena->scratch_, arena->used_, bytes, back);
    if (room == nullptr) {
        arena->missed_ += need;
        return nullptr;
    }
    arena->live_ += need;
    return room;
}

void TwValueArena::Give(void* room, size_t bytes, uint16_t back) noexcept {
    Block* block = OwnerOf(room, back);
    if (TwValueArena* arena = t_run; arena != nullptr && block == arena->scratch_) {
        arena->live_ -= Need(bytes);
        arena->gaveBack_ = true;
    }
    Release(block);
}

void TwValueArena::Seal(size_t textBytes) noexcept {
    if (!running_ || sealing_) return;
    sealing_ = true;
    if (scratch_ == nullptr || live_ == 0) return;
    if (!gaveBack_ && used_ == scratch_->capacity) {
        // Filled exactly with what stays: the lists keep the scratch block.
        sealed_ = scratch_;
        sealedUsed_ = used_;
        scratch_ = nullptr;
        used_ = 0;
        live_ = 0;
        handedOver_ = true;
        return;
    }
    sealed_ = NewBlock(live_, textBytes);
    sealedUsed_ = 0;
}

TwValueArena::TextRoom TwValueArena::GetTextRoom() const noexcept {
    if (sealed_ == nullptr || handedOver_ || sealed_->textBytes == 0) return {};
    auto* room = reinterpret_cast<unsigned char*>(sealed_) + kHeader + sealed_->capacity;
    return {sealed_, reinterpret_cast<char16_t*>(room)};
}

bool TwValueArena::InScratch(const TwValueList& list) const noexcept {
    return scratch_ != nullptr && list.GetArenaBlock() == scratch_;
}

void TwValueArena::Adopt(TwValueList& list) {
    if (sealed_ == nullptr || handedOver_ || !InScratch(list)) return;
    TwValueList copy(list);
    // The copy leaves with the scratch slots (a list with a wrapper link
    // keeps its own).
    (void)list.Swap(copy);
}

void TwValueArena::End() noexcept {
    if (!running_) return;
    t_run = previous_;
    previous_ = nullptr;
    running_ = false;
    if (sealed_ != nullptr) Release(sealed_);
    sealed_ = nullptr;
    sealedUsed_ = 0;
    sealing_ = false;
    // A run that did not fit makes the next scratch block large enough.
    const bool tooSmall = missed_ != 0;
    if (tooSmall) wanted_ = std::min(std::max(wanted_, used_ + missed_), kMaxScratch);
    handedOver_ = false;
    gaveBack_ = false;
    used_ = 0;
    live_ = 0;
    missed_ = 0;
    if (scratch_ == nullptr) return;
    // Lists that were not adopted own the scratch block from here on.
    if (tooSmall || std::atomic_ref<uint32_t>(scratch_->refs).load(std::memory_order_acquire) != 1) {
        Release(scratch_);
        scratch_ = nullptr;
    }
}

TwValueArena::Pause::Pause() noexcept : previous_(t_paused) { t_paused = true; }

TwValueArena::Pause::~Pause() { t_paused = previous_; }
