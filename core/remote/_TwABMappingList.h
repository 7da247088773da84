// The field mapping of an address-book record: which database column stands
// for which logical field. A small growable array with the binding's array
// interface: its free places and grow step are 8-bit, its count 16-bit, and
// it grows and shrinks in whole multiples of its grow step. Entries move as
// objects (their strings are never copied as raw bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/binding/ustring.h"

// One entry: a logical field and the column that holds it (empty when the
// mapping text names none).
struct TwABMapping {
    binding::UString field;
    binding::UString column;
};

class _TwABMappingList {
public:
    using Function = bool (*)(TwABMapping& entry, void* userData);

    static constexpr size_t kMaxCount = 0xFFFF;

    // A grow step of 0 means the initial size; both 0 grow by one.
    _TwABMappingList(uint8_t initialSize, uint8_t growStep);
    ~_TwABMappingList() { destroy(); }
    _TwABMappingList(const _TwABMappingList&) = delete;
    _TwABMappingList& operator=(const _TwABMappingList&) = delete;

    uint16_t Count() const { return count_; }
    uint8_t Free() const { return free_; }
    size_t Capacity() const { return size_t{count_} + free_; }
    // The entry at index; null past the count.
    TwABMapping* GetAt(uint16_t index) { return index < count_ ? &entries_[index] : nullptr; }
    const TwABMapping* GetAt(uint16_t index) const { return index < count_ ? &entries_[index] : nullptr; }

    // False, nothing changed, for an index past the count or a full list.
    [[nodiscard]] bool Insert(const TwABMapping& entry, uint16_t index);
    // Without entries the n new places are counted and left empty.
    [[nodiscard]] bool InsertRange(const TwABMapping* entries, uint16_t n, uint16_t index);
    // Removes the entries at [index, index + n) that lie below the count.
    void Remove(uint16_t index, uint16_t n);
    // Drops the contents and takes array, n entries, no free places.
    void SetData(std::unique_ptr<TwABMapping[]> array, uint16_t n);
    // Calls function for [start, end) until it returns false; nothing when
    // start >= end or end passes the count.
    void ForEach(uint16_t start, uint16_t end, Function function, void* userData);

    void grow(size_t newSize);
    void destroy();

private:
    std::unique_ptr<TwABMapping[]> entries_;  // count_ in use, free_ empty behind them
    uint8_t free_ = 0;
    uint8_t growStep_ = 1;
    uint16_t count_ = 0;
};
