// A growable array of date-times that grows and shrinks in whole steps.
// Invariants: count ≤ kMaxCount (65,535), free slots ≤ 255 and step ≥ 1, so
// the 8- and 16-bit fields never wrap; capacity = count + free slots. An
// operation that would break one of them is refused and changes nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/tools/date_time.h"

class DateTimeList {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;
    static constexpr uint32_t kMaxFreeSlots = 0xFF;

    // Called per value with the caller's data; false stops the walk.
    using ForEachFunction = bool (*)(const tools::DateTime& value, void* data);

    // Room for `initial` values (no array when 0); the step is `step`, else
    // `initial`, else 1.
    explicit DateTimeList(uint8_t initial = 0, uint8_t step = 0);
    DateTimeList(const DateTimeList&) = delete;
    DateTimeList& operator=(const DateTimeList&) = delete;
    DateTimeList(DateTimeList&& other) noexcept;
    DateTimeList& operator=(DateTimeList&& other) noexcept;
    ~DateTimeList() = default;

    uint16_t Count() const { return count_; }
    uint8_t GetFreeSlots() const { return free_; }
    uint8_t GetStep() const { return step_; }
    uint32_t GetCapacity() const { return uint32_t{count_} + free_; }
    // The values, Count() of them; null when there is no array.
    const tools::DateTime* GetData() const { return values_.get(); }
    // The value at `at`; false (value untouched) when at ≥ Count().
    bool Get(uint16_t at, tools::DateTime& value) const;

    // Reallocates to `capacity` slots, keeping the values. Refused when the
    // capacity is below the count or would leave more than 255 free slots.
    bool grow(uint32_t capacity);

    // Inserts k values at `at` (0 ≤ at ≤ Count()); the later values move up.
    // Without `values` the new slots hold empty date-times. `values` may point
    // into this list. Refused when `at`
    // is past the count or the count would pass kMaxCount.
    bool InsertRange(const tools::DateTime* values, uint32_t k, uint16_t at);
    bool Insert(const tools::DateTime& value, uint16_t at);
    // Removes up to k values from `at` (a range past the end stops there);
    // gives back whole steps of memory once more than a step is free.
    void RemoveRange(uint16_t at, uint32_t k);
    // Overwrites the value at `at`; false when at ≥ Count().
    bool Replace(const tools::DateTime& value, uint16_t at);
    // Overwrites k values from `at` and appends the part that lies past the
    // last value; values after the range are kept. Refused when `values` is
    // null, at ≥ Count(), or at + k would pass kMaxCount.
    bool ReplaceRange(const tools::DateTime* values, uint32_t k, uint16_t at);
    // Calls function for the indexes from..to−1 in order, stopping at the
    // first false; nothing unless from < to ≤ Count().
    void ForEach(uint16_t from, uint16_t to, ForEachFunction function, void* data) const;

private:
    // The least whole number of steps that holds n values (at least one step).
    uint32_t StepsFor(uint32_t n) const;
    // Whether k values at `values` lie in this list's array.
    bool Overlaps(const tools::DateTime* values, uint32_t k) const;
    // A new array of `capacity` slots holding the count's values; the caller
    // sets the free slots.
    void Reallocate(uint32_t capacity);
    // Makes room for `needed` values in all, growing by whole steps; gives
    // the resulting capacity. False when `needed` passes kMaxCount.
    bool Reserve(uint32_t needed, uint32_t& capacity);

    std::unique_ptr<tools::DateTime[]> values_;  // capacity slots, or null
    uint8_t free_ = 0;
    uint8_t step_ = 1;
    uint16_t count_ = 0;
};
