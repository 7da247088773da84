/*
 * Stores date-times in one owned array whose capacity is never kept as such but computed as count
 * plus free slots. Insertions and range replacements first go through Reserve, which may swap the
 * array, then move or copy values, and set count and free slots last. Removal closes the gap and
 * may shrink the array. Pointers from GetData() are therefore good only until the next change that
 * reallocates.
 */
#include "core/items/DateTimeList.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// All initial slots start out free. An initial size of 10 without a step gives step 10; with both
// 0 there is no array and the step is 1.
DateTimeList::DateTimeList(uint8_t initial, uint8_t step)
    : free_(initial), step_(step != 0 ? step : initial != 0 ? initial : 1) {
    // A step of 0 would divide by zero in every growth.
    if (initial != 0) values_ = std::make_unique<tools::DateTime[]>(initial);
}

// The source is left empty with no array and capacity 0, but keeps its step, so it can be filled
// again.
DateTimeList::DateTimeList(DateTimeList&& other) noexcept
    : values_(std::move(other.values_)),
      free_(std::exchange(other.free_, 0)),
      step_(other.step_),
      count_(std::exchange(other.count_, 0)) {}

DateTimeList& DateTimeList::operator=(DateTimeList&& other) noexcept {
    if (this != &other) {
        values_ = std::move(other.values_);
        free_ = std::exchange(other.free_, 0);
        step_ = other.step_;
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

bool DateTimeList::Get(uint16_t at, tools::DateTime& value) const {
    if (at >= count_) return false;
    value = values_[at];
    return true;
}

// Rounds up without a spare step: with step 10, n = 10 gives 10 and n = 11 gives 20.
uint32_t DateTimeList::StepsFor(uint32_t n) const {
    return n == 0 ? step_ : step_ * ((n - 1) / step_ + 1);
}

// The capacity must not be below the count, or the copy would run past the new array. The old
// array is let go only after the copy, so a failed allocation leaves the values in place.
void DateTimeList::Reallocate(uint32_t capacity) {
    std::unique_ptr<tools::DateTime[]> fresh;
    if (capacity != 0) {
        fresh = std::make_unique<tools::DateTime[]>(capacity);
        std::copy(values_.get(), values_.get() + count_, fresh.get());
    }
    values_ = std::move(fresh);
}

bool DateTimeList::grow(uint32_t capacity) {
    // The first test must come first: the unsigned difference would wrap if the capacity were
    // below the count.
    if (capacity < count_ || capacity - count_ > kMaxFreeSlots) return false;
    Reallocate(capacity);
    free_ = static_cast<uint8_t>(capacity - count_);
    return true;
}

// After growth, free_ is out of date until the caller sets it together with count_, so
// GetCapacity() must not be used in between; hence the capacity handed back. It may pass
// kMaxCount: with step 10, 65,535 values get 65,540 slots, 5 of them free.
bool DateTimeList::Reserve(uint32_t needed, uint32_t& capacity) {
    capacity = GetCapacity();
    if (needed > kMaxCount) return false;
    if (needed <= capacity) return true;
    // Less than a step is left over once `needed` values are in, so the free
    // slots then fit their 8 bits.
    capacity = StepsFor(needed);
    Reallocate(capacity);
    return true;
}

bool DateTimeList::Overlaps(const tools::DateTime* values, uint32_t k) const {
    const tools::DateTime* begin = values_.get();
    if (values == nullptr || begin == nullptr || k == 0) return false;
    // std::less gives a total order even over pointers into different arrays.
    const std::less<const tools::DateTime*> before;
    // Two half-open ranges meet when each starts before the other ends. The free slots count as
    // part of the array.
    return before(values, begin + GetCapacity()) && before(begin, values + k);
}

bool DateTimeList::InsertRange(const tools::DateTime* values, uint32_t k, uint16_t at) {
    if (at > count_) return false;
    if (k == 0) return true;
    if (Overlaps(values, k)) {
        // Values taken from this list would move or be freed under the copy.
        const std::vector<tools::DateTime> copy(values, values + k);
        // Goes one level deep at most, as the copy lies outside this list's array.
        return InsertRange(copy.data(), k, at);
    }
    uint32_t capacity = 0;
    // The sum is taken in 64 bits so that a huge k cannot wrap past the limit test.
    if (uint64_t{count_} + k > kMaxCount || !Reserve(count_ + k, capacity)) return false;
    // Read only after Reserve, which may have replaced the array.
    tools::DateTime* base = values_.get();
    // Moves from the last value down, since the target overlaps the source from above and a
    // forward move would overwrite values not yet moved.
    std::move_backward(base + at, base + count_, base + count_ + k);
    if (values != nullptr) {
        std::copy(values, values + k, base + at);
    } else {
        std::fill(base + at, base + at + k, tools::DateTime());
    }
    count_ = static_cast<uint16_t>(count_ + k);
    free_ = static_cast<uint8_t>(capacity - count_);
    return true;
}

bool DateTimeList::Insert(const tools::DateTime& value, uint16_t at) { return InsertRange(&value, 1, at); }

void DateTimeList::RemoveRange(uint16_t at, uint32_t k) {
    if (at >= count_) return;
    k = std::min<uint32_t>(k, count_ - at);
    if (k == 0) return;
    tools::DateTime* base = values_.get();
    std::move(base + at + k, base + count_, base + at);
    // Taken before count_ changes, because the capacity is derived from it.
    const uint32_t capacity = GetCapacity();
    count_ = static_cast<uint16_t>(count_ - k);
    // With step 10, removing 11 of 21 values in 30 slots leaves 10 values and 20 free; the array
    // shrinks to 20 slots, 10 free. Keeping room for one more value avoids growing again at the
    // next insertion.
    if (capacity - count_ > step_) {
        // Shrinks to the steps that hold the values and one more slot; that
        // leaves at most a step free.
        const uint32_t shrunk = StepsFor(uint32_t{count_} + 1);
        Reallocate(shrunk);
        free_ = static_cast<uint8_t>(shrunk - count_);
    } else {
        free_ = static_cast<uint8_t>(capacity - count_);
    }
}

bool DateTimeList::Replace(const tools::DateTime& value, uint16_t at) {
    if (at >= count_) return false;
    values_[at] = value;
    return true;
}

// With 5 values, writing 4 from index 3 overwrites two and appends two, making 7. With k = 0 it
// succeeds and changes nothing.
bool DateTimeList::ReplaceRange(const tools::DateTime* values, uint32_t k, uint16_t at) {
    if (values == nullptr || at >= count_) return false;
    const uint64_t end = uint64_t{at} + k;
    if (end > kMaxCount) return false;
    if (Overlaps(values, k)) {
        const std::vector<tools::DateTime> copy(values, values + k);
        return ReplaceRange(copy.data(), k, at);
    }
    // The range may end before the last value; the count never shrinks.
    const uint32_t newCount = std::max<uint32_t>(count_, static_cast<uint32_t>(end));
    uint32_t capacity = 0;
    if (!Reserve(newCount, capacity)) return false;
    std::copy(values, values + k, values_.get() + at);
    count_ = static_cast<uint16_t>(newCount);
    free_ = static_cast<uint8_t>(capacity - count_);
    return true;
}

// The bounds are checked once, before the walk, so the function must not shrink the list while it
// runs.
void DateTimeList::ForEach(uint16_t from, uint16_t to, ForEachFunction function, void* data) const {
    if (function == nullptr || from >= to || to > count_) return;
    for (uint16_t i = from; i < to; ++i) {
        if (!function(values_[i], data)) return;
    }
}
