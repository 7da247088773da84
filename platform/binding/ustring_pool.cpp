// Invariant: between runs the scratch block, when there is one, is held by
// the pool alone (count 1) and used_ and missed_ are 0; during a run units
// [0, used_) of it hold the texts written so far, each followed by its NUL,
// and missed_ counts the units of texts that found no room.
#include "platform/binding/ustring_pool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace binding {

namespace {

// The largest scratch block: a run that needs more puts its later texts in
// blocks of their own.
constexpr size_t kScratchUnits = 16 * 1024;
static_assert(kScratchUnits <= 0x10000, "slice offsets are 16-bit");

}  // namespace

uint32_t UStringPool::Refs(UString::Block* block) noexcept {
    return std::atomic_ref<uint32_t>(block->refs).load(std::memory_order_acquire);
}

UStringPool::~UStringPool() {
    End();
    if (scratch_ != nullptr) UString::Release(scratch_);
}

void UStringPool::Begin() noexcept { assert(used_ == 0 && missed_ == 0 && sealed_ == nullptr && !credited_); }

char16_t* UStringPool::Room(size_t capacity) {
    if (capacity <= UString::kInlineUnits || capacity >= kScratchUnits) return nullptr;
    if (scratch_ == nullptr) {
        const size_t units = std::max(wanted_, capacity + 1);
        auto* block = static_cast<UString::Block*>(std::malloc(sizeof(UString::Block) + units * sizeof(char16_t)));
        if (block == nullptr) return nullptr;
        block->refs = 1;
        scratch_ = block;
        capacity_ = units;
        used_ = 0;
    }
    if (capacity_ - used_ < capacity + 1) {
        missed_ += capacity + 1;
        return nullptr;
    }
    return UString::SharedUnits(scratch_) + used_;
}

UString UStringPool::Take(char16_t* out, size_t length) {
    if (length <= UString::kInlineUnits) return UString(std::u16string_view(out, length));
    if (!credited_) {
        std::atomic_ref<uint32_t>(scratch_->refs).fetch_add(kCredit, std::memory_order_relaxed);
        credited_ = true;
    }
    out[length] = u'\0';
    UString text;
    text.SetShared(scratch_, static_cast<uint32_t>(length), static_cast<uint16_t>(used_));
    ++handed_;
    used_ += length + 1;
    return text;
}

size_t UStringPool::LiveTexts() const noexcept { return Refs(scratch_) - 1 - kCredit + handed_; }

size_t UStringPool::SealUnits() const noexcept {
    if (sealed_ != nullptr || !credited_ || LiveTexts() == 0) return 0;
    return used_;
}

void UStringPool::Seal() noexcept {
    if (sealed_ != nullptr || !credited_) return;
    live_ = LiveTexts();
    if (live_ == 0) return;
    auto* block = static_cast<UString::Block*>(std::malloc(sizeof(UString::Block) + used_ * sizeof(char16_t)));
    if (block == nullptr) return;
    // One reference for the pool and one for each text it may adopt; End
    // gives back those it did not.
    block->refs = static_cast<uint32_t>(1 + live_);
    std::memcpy(UString::SharedUnits(block), UString::SharedUnits(scratch_), used_ * sizeof(char16_t));
    sealed_ = block;
    sealedOffset_ = 0;
}

bool UStringPool::SealInto(void* memory, char16_t* units) noexcept {
    if (sealed_ != nullptr || !credited_ || memory == nullptr || units == nullptr) return false;
    auto* block = static_cast<UString::Block*>(memory);
    const std::ptrdiff_t offset = units - UString::SharedUnits(block);
    // Every text's offset must fit its 16 bits.
    if (offset < 0 || static_cast<size_t>(offset) + used_ > 0x10000) return false;
    live_ = LiveTexts();
    if (live_ == 0) return false;
    // As Seal's count, added to the caller's.
    std::atomic_ref<uint32_t>(block->refs).fetch_add(static_cast<uint32_t>(1 + live_), std::memory_order_relaxed);
    std::memcpy(units, UString::SharedUnits(scratch_), used_ * sizeof(char16_t));
    sealed_ = block;
    sealedOffset_ = static_cast<uint16_t>(offset);
    return true;
}

void UStringPool::Adopt(UString& text) noexcept {
    if (sealed_ == nullptr || !text.IsShared() || text.SharedBlock() != scratch_) return;
    text.SetShared(sealed_, text.SharedLength(),
                   static_cast<uint16_t>(text.units_[UString::kOffsetSlot] + sealedOffset_));
    ++moved_;
}

void UStringPool::End() noexcept {
    if (sealed_ != nullptr) {
        const uint32_t unused = static_cast<uint32_t>(1 + live_ - moved_);
        if (std::atomic_ref<uint32_t>(sealed_->refs).fetch_sub(unused, std::memory_order_acq_rel) == unused) {
            UString::Free(sealed_);
        }
        sealed_ = nullptr;
    }
    // A run that did not fit makes the next scratch block large enough.
    const size_t needed = std::min(used_ + missed_, kScratchUnits);
    const bool tooSmall = missed_ != 0 && needed > capacity_;
    if (tooSmall) wanted_ = std::max(wanted_, needed);
    used_ = 0;
    missed_ = 0;
    if (scratch_ == nullptr) return;
    if (credited_) {
        // The credit less what the texts took of it: the count is then the
        // pool's reference and one for each text still in the block.
        const auto back = static_cast<uint32_t>(kCredit - handed_ + moved_);
        std::atomic_ref<uint32_t>(scratch_->refs).fetch_sub(back, std::memory_order_acq_rel);
        credited_ = false;
        handed_ = 0;
        moved_ = 0;
        live_ = 0;
    }
    // Texts that were not adopted own the scratch block from here on.
    if (Refs(scratch_) != 1 || tooSmall) {
        UString::Release(scratch_);
        scratch_ = nullptr;
        capacity_ = 0;
    }
}

}  // namespace binding
