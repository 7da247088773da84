// Invariant: between runs the scratch block, when there is one, is held by
// the pool alone (count 1) and used_ and missed_ are 0; during a run units
// [0, used_) of it hold the texts written so far, each followed by its NUL,
// and missed_ counts the units of texts that found no room.
#include "platform/binding/ustring_pool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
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

void UStringPool::Begin() noexcept { assert(used_ == 0 && missed_ == 0 && sealed_ == nullptr); }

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
    out[length] = u'\0';
    UString text;
    UString::AddRef(scratch_);
    text.SetShared(scratch_, static_cast<uint32_t>(length), static_cast<uint16_t>(used_));
    used_ += length + 1;
    return text;
}

void UStringPool::Seal() noexcept {
    // Without a text still in the scratch block there is nothing to keep.
    if (sealed_ != nullptr || used_ == 0 || Refs(scratch_) == 1) return;
    auto* block = static_cast<UString::Block*>(std::malloc(sizeof(UString::Block) + used_ * sizeof(char16_t)));
    if (block == nullptr) return;
    block->refs = 1;
    std::memcpy(UString::SharedUnits(block), UString::SharedUnits(scratch_), used_ * sizeof(char16_t));
    sealed_ = block;
}

void UStringPool::Adopt(UString& text) noexcept {
    if (sealed_ == nullptr || !text.IsShared() || text.SharedBlock() != scratch_) return;
    UString::AddRef(sealed_);
    text.SetShared(sealed_, text.SharedLength(), text.units_[UString::kOffsetSlot]);
    // The pool's own reference keeps the scratch block.
    std::atomic_ref<uint32_t>(scratch_->refs).fetch_sub(1, std::memory_order_release);
}

void UStringPool::End() noexcept {
    if (sealed_ != nullptr) UString::Release(sealed_);
    sealed_ = nullptr;
    // A run that did not fit makes the next scratch block large enough.
    const size_t needed = std::min(used_ + missed_, kScratchUnits);
    const bool tooSmall = missed_ != 0 && needed > capacity_;
    if (tooSmall) wanted_ = std::max(wanted_, needed);
    used_ = 0;
    missed_ = 0;
    if (scratch_ == nullptr) return;
    // Texts that were not adopted own the scratch block from here on.
    if (Refs(scratch_) != 1 || tooSmall) {
        UString::Release(scratch_);
        scratch_ = nullptr;
        capacity_ = 0;
    }
}

}  // namespace binding
