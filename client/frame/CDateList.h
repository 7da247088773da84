// A growable array of dates with a growth step, as the calendar views and
// the print context keep their lists of days.
//
// Invariants: capacity = count + free; the dates in use are the first count
// slots; every growth or shrink makes the capacity a multiple of the step,
// leaving fewer than a step of slots free. The count is 16-bit: a list holds
// at most kMaxCount dates and refuses more, changing nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/tools/date_time.h"

class CDateList {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;

    using Visitor = uint8_t (*)(const tools::Date& date, void* user);

    // Allocates capacity slots (none for 0). A step of 0 takes the capacity,
    // and 1 when that is 0 too, so every list can grow.
    explicit CDateList(uint8_t capacity = 0, uint8_t step = 0);
    CDateList(const CDateList&) = delete;
    CDateList& operator=(const CDateList&) = delete;
    CDateList(CDateList&& other) noexcept;
    CDateList& operator=(CDateList&& other) noexcept;
    ~CDateList() = default;

    // Reallocates to capacity slots, never below the count; also shrinks.
    void grow(uint32_t capacity);

    // Inserts before index (the count appends). False, and nothing changed,
    // for an index past the count or a list that would pass kMaxCount.
    [[nodiscard]] bool Insert(tools::Date date, uint16_t index);
    // Inserts dates[0, n) before index; with dates null the n new slots keep
    // what the array held there.
    [[nodiscard]] bool InsertMany(const tools::Date* dates, uint16_t n, uint16_t index);
    // Inserts after the last date not later than it: an ascending list stays
    // ascending, equal dates in the order they came.
    [[nodiscard]] bool InsertSorted(tools::Date date);
    // Removes n dates from index on (those past the count are not there to
    // remove); shrinks when more than a step of slots would be free.
    void Remove(uint16_t index, uint16_t n);
    // Overwrites n dates from index on and appends those reaching past the
    // count. Nothing for null dates or an index at or past the count; false,
    // and nothing changed, when the list would pass kMaxCount.
    [[nodiscard]] bool Replace(const tools::Date* dates, uint16_t n, uint16_t index);
    // Stores the date when index < count.
    void SetAt(tools::Date date, uint16_t index);
    // Frees the array and takes over dates[0, count) with no free slot; the
    // step stays.
    void Attach(std::unique_ptr<tools::Date[]> dates, uint16_t count);
    // Calls visit on the dates [start, end) until it returns 0 and returns
    // its last answer; nothing (0) unless start < end <= count.
    uint8_t ForEach(uint16_t start, uint16_t end, Visitor visit, void* user) const;
    // Shifts every date by one number of days so that the first date moves
    // to its own weekday in the week of date; date is moved to that day.
    void MoveToWeekOf(tools::Date& date, uint16_t firstWeekDay);

    uint16_t Count() const { return count_; }
    uint32_t Free() const { return free_; }
    uint32_t Capacity() const { return uint32_t{count_} + free_; }
    uint8_t Step() const { return step_; }
    tools::Date At(uint16_t index) const { return dates_[index]; }
    std::span<const tools::Date> Dates() const { return {dates_.get(), count_}; }

private:
    void GrowFor(uint32_t added);

    std::unique_ptr<tools::Date[]> dates_;  // null while the capacity is 0
    uint32_t free_ = 0;  // slots behind the dates in use
    uint8_t step_ = 1;
    uint16_t count_ = 0;
};
