/*
 * Keeps 16-bit values in one heap buffer, tracked by a count and a number of free slots whose sum
 * is the capacity. Insertions use up free slots and move to a larger buffer through grow when too
 * few remain. Removals close the gap, then either keep the freed slots or reallocate smaller.
 * Replace overwrites in place and hands whatever passes the capacity to InsertMany.
 */
#include "core/remote/TwUINT16s.h"

#include <algorithm>
#include <cassert>

TwUINT16s::TwUINT16s(uint8_t initialSize, uint8_t growth)
    : free_(initialSize), growth_(growth != 0 ? growth : initialSize) {
    // A zero step would divide by zero on the first growth.
    if (growth_ == 0) growth_ = 1;
    if (initialSize != 0) data_ = std::make_unique<uint16_t[]>(initialSize);
}

void TwUINT16s::grow(size_t newCapacity) {
    assert(newCapacity >= count_ && newCapacity - count_ <= 0xFF);
    auto data = std::make_unique<uint16_t[]>(newCapacity);
    // An empty array may have no buffer yet, hence the guard; slots past the copied values are
    // zero from make_unique.
    if (count_ != 0) std::copy(data_.get(), data_.get() + count_, data.get());
    data_ = std::move(data);
    free_ = static_cast<uint8_t>(newCapacity - count_);
}

bool TwUINT16s::Insert(uint16_t value, uint16_t index) {
    return InsertMany(&value, 1, index);
}

bool TwUINT16s::InsertMany(const uint16_t* values, uint16_t n, uint16_t index) {
    if (index > count_ || size_t{count_} + n > kMaxCount) return false;
    if (n == 0) return true;
    // With step 4, count 6 and free 2, inserting 3 needs 9 slots and gets 4 * (8 / 4 + 1) = 12,
    // which leaves 3 free.
    if (free_ < n) {
        // The next multiple of the step that holds them all.
        grow(size_t{growth_} * ((size_t{count_} + n - 1) / growth_ + 1));
    }
    uint16_t* d = data_.get();
    // Source and target overlap, so the tail moves last value first.
    std::copy_backward(d + index, d + count_, d + count_ + n);
    if (values != nullptr) {
        std::copy(values, values + n, d + index);
    } else {
        // The shift leaves old values in the gap, so it has to be cleared.
        std::fill(d + index, d + index + n, uint16_t{0});
    }
    count_ = static_cast<uint16_t>(count_ + n);
    free_ = static_cast<uint8_t>(free_ - n);
    return true;
}

void TwUINT16s::Replace(const uint16_t* values, uint16_t n, uint16_t index) {
    if (values == nullptr || index >= count_) return;
    const size_t end = size_t{index} + n;
    if (end <= Capacity()) {
        std::copy(values, values + n, data_.get() + index);
        if (end > count_) {
            // Set before count_, because Capacity() is computed from both.
            free_ = static_cast<uint8_t>(Capacity() - end);
            count_ = static_cast<uint16_t>(end);
        }
        return;
    }
    const size_t inPlace = Capacity() - index;
    std::copy(values, values + inPlace, data_.get() + index);
    count_ = static_cast<uint16_t>(Capacity());
    free_ = 0;
    (void)InsertMany(values + inPlace, static_cast<uint16_t>(n - inPlace), count_);
}

void TwUINT16s::Remove(uint16_t index, uint16_t n) {
    if (n == 0 || index >= count_) return;
    n = static_cast<uint16_t>(std::min<size_t>(n, count_ - index));
    uint16_t* d = data_.get();
    std::copy(d + index + n, d + count_, d + index);
    count_ = static_cast<uint16_t>(count_ - n);
    // More free slots than a step: give the room back. (Free slots beyond the
    // step come only from the initial size, so free + n stays within 8 bits.)
    const auto room = static_cast<uint16_t>(growth_ - free_);
    if (room < n) {
        // With step 4, count 9 and free 3, removing 2 leaves 7 values and room 1, so the capacity
        // drops from 12 to 4 * (7 / 4 + 1) = 8.
        grow(size_t{growth_} * (count_ / growth_ + 1));
    } else {
        assert(size_t{free_} + n <= 0xFF);
        free_ = static_cast<uint8_t>(free_ + n);
    }
}

void TwUINT16s::SetAt(uint16_t value, uint16_t index) {
    if (index < count_) data_[index] = value;
}

void TwUINT16s::Attach(std::unique_ptr<uint16_t[]> buffer, uint16_t n) {
    data_ = std::move(buffer);
    count_ = n;
    free_ = 0;
}

void TwUINT16s::ForEach(uint16_t start, uint16_t end, Function function, void* userData) const {
    if (start >= end || count_ < end) return;
    for (uint16_t i = start; i < end; ++i) {
        if (!function(data_[i], userData)) return;
    }
}
