/*
 * Keeps mapping entries in one array with spare room at its end. count_ is the number in use and
 * free_ the number of unused places behind them, so together they give the array's size; each
 * change must keep that sum true. Insertions and removals reallocate through grow in multiples of
 * growStep_.
 */
#include "core/remote/_TwABMappingList.h"

#include <algorithm>
#include <cassert>
#include <utility>

_TwABMappingList::_TwABMappingList(uint8_t initialSize, uint8_t growStep)
    : free_(initialSize), growStep_(growStep != 0 ? growStep : initialSize) {
    // A zero step would divide by zero on the first growth.
    if (growStep_ == 0) growStep_ = 1;
    if (initialSize != 0) entries_ = std::make_unique<TwABMapping[]>(initialSize);
}

void _TwABMappingList::grow(size_t newSize) {
    assert(newSize >= count_ && newSize - count_ <= 0xFF);
    // Used for shrinking too. The entries move to a new array, so pointers to them no longer hold.
    auto entries = std::make_unique<TwABMapping[]>(newSize);
    std::move(entries_.get(), entries_.get() + count_, entries.get());
    entries_ = std::move(entries);
    free_ = static_cast<uint8_t>(newSize - count_);
}

void _TwABMappingList::destroy() {
    entries_.reset();
    count_ = 0;
    free_ = 0;
}

bool _TwABMappingList::Insert(const TwABMapping& entry, uint16_t index) {
    return InsertRange(&entry, 1, index);
}

bool _TwABMappingList::InsertRange(const TwABMapping* entries, uint16_t n, uint16_t index) {
    if (index > count_ || size_t{count_} + n > kMaxCount) return false;
    if (n == 0) return true;
    // Copies first: entries may point into this list.
    std::unique_ptr<TwABMapping[]> copies;
    // A null pointer is allowed and inserts n default entries.
    if (entries != nullptr) {
        copies = std::make_unique<TwABMapping[]>(n);
        std::copy(entries, entries + n, copies.get());
    }
    // Rounds the needed size up to a multiple of the step: with step 4, 5 entries and 2 new ones,
    // 4 * (6 / 4 + 1) gives 8.
    if (free_ < n) grow(size_t{growStep_} * ((size_t{n} + count_ - 1) / growStep_ + 1));
    TwABMapping* e = entries_.get();
    // Runs from the back, since the old and new places can overlap.
    std::move_backward(e + index, e + count_, e + count_ + n);
    for (uint16_t i = 0; i < n; ++i) {
        e[index + i] = copies ? std::move(copies[i]) : TwABMapping{};
    }
    count_ = static_cast<uint16_t>(count_ + n);
    free_ = static_cast<uint8_t>(free_ - n);
    return true;
}

void _TwABMappingList::Remove(uint16_t index, uint16_t n) {
    if (n == 0 || index >= count_) return;
    n = static_cast<uint16_t>(std::min<size_t>(n, count_ - index));
    TwABMapping* e = entries_.get();
    std::move(e + index + n, e + count_, e + index);
    for (uint16_t i = static_cast<uint16_t>(count_ - n); i < count_; ++i) e[i] = TwABMapping{};
    count_ = static_cast<uint16_t>(count_ - n);
    // More free places than a step: give the room back. (Free places beyond
    // the step come only from the initial size, so free + n stays in 8 bits.)
    if (static_cast<uint16_t>(growStep_ - free_) < n) {
        grow(size_t{growStep_} * (count_ / growStep_ + 1));
    } else {
        assert(size_t{free_} + n <= 0xFF);
        free_ = static_cast<uint8_t>(free_ + n);
    }
}

void _TwABMappingList::SetData(std::unique_ptr<TwABMapping[]> array, uint16_t n) {
    destroy();
    entries_ = std::move(array);
    count_ = n;
    free_ = 0;
}

void _TwABMappingList::ForEach(uint16_t start, uint16_t end, Function function, void* userData) {
    // A range reaching past the end is skipped whole, not shortened.
    if (start >= end || count_ < end) return;
    for (uint16_t i = start; i < end; ++i) {
        if (!function(entries_[i], userData)) return;
    }
}
