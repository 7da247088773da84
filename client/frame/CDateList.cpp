/*
 * Keeps the dates in one contiguous array and does its own bookkeeping of used and free slots.
 * Every insertion ends in InsertMany, which makes room in whole steps, moves the tail up and fills
 * the gap; Remove closes a gap and may move to a smaller array. Replace overwrites in place and
 * hands what lies past the capacity to InsertMany. Since grow swaps the array, a pointer or span
 * into the list may dangle after a call that changes the count.
 */
#include "client/frame/CDateList.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "client/frame/WeekArithmetic.h"

using tools::Date;

CDateList::CDateList(uint8_t capacity, uint8_t step)
    : dates_(capacity > 0 ? std::make_unique<Date[]>(capacity) : nullptr),
      free_(capacity),
      step_(step != 0 ? step : std::max<uint8_t>(capacity, 1)) {}

CDateList::CDateList(CDateList&& other) noexcept
    : dates_(std::move(other.dates_)), free_(other.free_), step_(other.step_), count_(other.count_) {
    // The array has left other, so its counts must drop to zero with it; its step stays, and it
    // can be filled again.
    other.free_ = 0;
    other.count_ = 0;
}

CDateList& CDateList::operator=(CDateList&& other) noexcept {
    if (this != &other) {
        dates_ = std::move(other.dates_);
        free_ = std::exchange(other.free_, 0);
        step_ = other.step_;
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

void CDateList::grow(uint32_t capacity) {
    capacity = std::max<uint32_t>(capacity, count_);
    std::unique_ptr<Date[]> moved = capacity > 0 ? std::make_unique<Date[]>(capacity) : nullptr;
    std::copy(dates_.get(), dates_.get() + count_, moved.get());
    dates_ = std::move(moved);
    free_ = capacity - count_;
}

// Room for `added` more dates, in whole steps.
void CDateList::GrowFor(uint32_t added) {
    if (free_ >= added) return;
    // Rounds the needed count up to a multiple of the step: 5 dates, 3 more and step 4 give 4 * (7
    // / 4 + 1) = 8 slots.
    grow(uint32_t{step_} * ((count_ + added - 1) / step_ + 1));
}

bool CDateList::Insert(Date date, uint16_t index) {
    return InsertMany(&date, 1, index);
}

bool CDateList::InsertMany(const Date* dates, uint16_t n, uint16_t index) {
    if (index > count_ || uint32_t{count_} + n > kMaxCount) return false;
    if (n == 0) return true;
    // Copied before the array moves: dates may point into this list.
    std::vector<Date> copies;
    if (dates != nullptr) copies.assign(dates, dates + n);
    GrowFor(n);
    // Runs from the back because source and target overlap when more than n dates follow index.
    std::copy_backward(dates_.get() + index, dates_.get() + count_, dates_.get() + count_ + n);
    if (!copies.empty()) std::copy(copies.begin(), copies.end(), dates_.get() + index);
    count_ = static_cast<uint16_t>(count_ + n);
    free_ -= n;
    return true;
}

bool CDateList::InsertSorted(Date date) {
    // Searches from the back, so a date that belongs at the end is placed after one comparison.
    uint16_t at = count_;
    while (at > 0 && dates_[at - 1] > date) --at;
    return Insert(date, at);
}

void CDateList::Remove(uint16_t index, uint16_t n) {
    if (index >= count_) return;
    n = std::min<uint16_t>(n, static_cast<uint16_t>(count_ - index));
    if (n == 0) return;
    std::copy(dates_.get() + index + n, dates_.get() + count_, dates_.get() + index);
    // Lowered before grow runs, which copies count_ dates and derives the free slots from it.
    count_ = static_cast<uint16_t>(count_ - n);
    // A list built with more free slots than its step keeps them until it
    // grows once: the difference wraps and never asks for a shrink.
    if (static_cast<uint16_t>(step_ - free_) < n) {
        // With 7 dates, 1 free slot and step 4, removing 4 leaves 3 dates; 4 - 1 is less than 4,
        // so the array shrinks to 4 * (3 / 4 + 1) = 4 slots.
        grow(uint32_t{step_} * (count_ / step_ + 1u));
    } else {
        free_ += n;
    }
}

bool CDateList::Replace(const Date* dates, uint16_t n, uint16_t index) {
    if (dates == nullptr || index >= count_) return true;
    const uint32_t end = uint32_t{index} + n;
    if (end > kMaxCount) return false;
    if (end <= count_) {
        std::copy(dates, dates + n, dates_.get() + index);
        return true;
    }
    // Copied first: dates may point into this list, which may move.
    const std::vector<Date> copies(dates, dates + n);
    const uint32_t capacity = Capacity();
    // Fills the slots at hand first: with 3 dates in 4 slots, 4 dates written at index 2 put 2 in
    // place, the count becomes 4, and the other 2 are appended.
    const uint32_t fitting = std::min(end, capacity) - index;
    std::copy(copies.begin(), copies.begin() + fitting, dates_.get() + index);
    // Uses the old count, so it must come before the count is raised.
    free_ -= index + fitting - count_;
    count_ = static_cast<uint16_t>(index + fitting);
    if (fitting == n) return true;
    return InsertMany(copies.data() + fitting, static_cast<uint16_t>(n - fitting), count_);
}

void CDateList::SetAt(Date date, uint16_t index) {
    if (index < count_) dates_[index] = date;
}

void CDateList::Attach(std::unique_ptr<Date[]> dates, uint16_t count) {
    dates_ = std::move(dates);
    count_ = dates_ ? count : 0;
    free_ = 0;
}

uint8_t CDateList::ForEach(uint16_t start, uint16_t end, Visitor visit, void* user) const {
    uint8_t result = 0;
    if (start >= end || end > count_ || visit == nullptr) return result;
    for (uint16_t i = start; i < end; ++i) {
        result = visit(dates_[i], user);
        if (!result) break;
    }
    return result;
}

void CDateList::MoveToWeekOf(Date& date, uint16_t firstWeekDay) {
    if (count_ == 0) return;
    SetToWeekdayOfWeek(date, dates_[0].GetDayOfWeek(), firstWeekDay);
    // Taken once before the loop, which changes dates_[0] itself.
    const int32_t shift = date - dates_[0];
    for (uint16_t i = 0; i < count_; ++i) dates_[i] += shift;
}
