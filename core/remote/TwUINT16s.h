// A growable array of 16-bit values (the codes of a code table). It keeps
// its free slots and growth step in 8 bits and its count in 16 bits, and
// grows and shrinks in whole multiples of its growth step, so after a growth
// the free slots never exceed the step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TwUINT16s {
public:
    using Function = bool (*)(uint16_t value, void* userData);

    static constexpr size_t kMaxCount = 0xFFFF;

    // A growth byte of 0 means the initial size; both 0 grow by one.
    TwUINT16s(uint8_t initialSize, uint8_t growth);

    uint16_t Count() const { return count_; }
    uint8_t Free() const { return free_; }
    uint8_t Growth() const { return growth_; }
    size_t Capacity() const { return size_t{count_} + free_; }
    const uint16_t* Data() const { return data_.get(); }
    // The value at index; 0 past the count.
    uint16_t GetAt(uint16_t index) const { return index < count_ ? data_[index] : 0; }

    // False, nothing changed, for an index past the count or a full array.
    [[nodiscard]] bool Insert(uint16_t value, uint16_t index);
    // values may be null: the n new slots are counted, left 0.
    [[nodiscard]] bool InsertMany(const uint16_t* values, uint16_t n, uint16_t index);
    void Replace(const uint16_t* values, uint16_t n, uint16_t index);
    // Removes the values at [index, index + n) that lie below the count.
    void Remove(uint16_t index, uint16_t n);
    void SetAt(uint16_t value, uint16_t index);
    // Takes buffer as the data, n values, no free slots.
    void Attach(std::unique_ptr<uint16_t[]> buffer, uint16_t n);
    // Calls function for [start, end) until it returns false; nothing when
    // start >= end or end passes the count.
    void ForEach(uint16_t start, uint16_t end, Function function, void* userData) const;

private:
    void grow(size_t newCapacity);

    std::unique_ptr<uint16_t[]> data_;
    uint8_t free_ = 0;
    uint8_t growth_ = 1;
    uint16_t count_ = 0;
};
