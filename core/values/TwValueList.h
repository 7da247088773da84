// An ordered list of values of one element type, owned by the list; the
// representation of every sequence type []X. At most 65,535 values: inserts
// beyond that, or at an index past the end, are refused (null) rather than
// wrapped.
//
// A value never moves while it is in the list: callers keep pointers to
// entries across inserts and removals of others. A value inserted on its own
// is made by CreateValue in a block of its own; a run of values whose count
// is known up front (Reserve on an empty list, which copies and stream reads
// do) shares one block with the list's index, so such a list costs a single
// allocation. A slot of that block is not reused once its value is removed;
// the block goes with its last value, unless the index still lives in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/values/TwNamedObject.h"
#include "platform/tools/pointer_array.h"

class TwValueList;

// The remote wrapper that represents a list to peers; the list tells it when
// it goes away and forgets it.
class TwValueListWrapperLink {
public:
    virtual void ListDestroyed(TwValueList* list) noexcept = 0;

protected:
    ~TwValueListWrapperLink() = default;
};

class TwValueList {
public:
    static constexpr uint16_t kMaxCount = tools::PointerArray<void>::kMaxCount;
    // A shared block holds at most this many bytes of values, so a count
    // that the data does not back cannot make a large allocation up front.
    static constexpr size_t kMaxBlockBytes = 64 * 1024;

    explicit TwValueList(TwNamedObject* elementType);
    // Same element type, no wrapper link, copies of the values.
    TwValueList(const TwValueList& other);
    TwValueList& operator=(const TwValueList& other) {
        Assign(other);
        return *this;
    }
    ~TwValueList();

    // Deletes every value, from the last to the first.
    void Clear();
    // Replaces the values with copies of other's. Refused (false, nothing
    // changes) when the element types differ.
    bool Assign(const TwValueList& other);
    // Same element type, same count, equal values at every index.
    bool Equals(const TwValueList& other) const;

    // A copy of value (the default when null) at index 0..Count(); the new
    // value, or null when the index is past the end or the list is full
    // (and for void elements, which have no storage).
    void* Insert(uint16_t index, const void* value);
    void* InsertDefault(uint16_t index);
    // As InsertDefault, for a value the caller overwrites at once with a
    // read: a type whose default reads the clock may leave it unset
    // (TwNamedObject::ConstructForRead). The caller removes it when the read
    // fails.
    void* InsertForRead(uint16_t index);
    // Removes and deletes the value at index; out of range does nothing.
    void Remove(uint16_t index);
    // Removes from the end or appends defaults until the count is n.
    void SetCount(uint16_t n);
    // Room for n more values. On an empty list the next n values (up to
    // kMaxBlockBytes of them) share one block with the index; otherwise only
    // the index grows.
    void Reserve(uint16_t n);

    uint16_t Count() const { return count_; }
    // The value at index; null when out of range.
    void* GetObject(uint16_t index) const { return index < count_ ? items_[index] : nullptr; }
    void* operator[](uint16_t index) const { return GetObject(index); }
    TwNamedObject* GetElementType() const { return elementType_; }

    TwValueListWrapperLink* GetWrapperLink() const { return wrapperLink_; }
    void SetWrapperLink(TwValueListWrapperLink* link) { wrapperLink_ = link; }

private:
    struct Block;

    enum class Make { kCopy, kForRead };
    void* InsertValue(uint16_t index, const void* value, Make how);
    // A new value in the block when it has a slot left, else in its own.
    void* MakeValue(const void* value, Make how);
    void DeleteOne(void* value) noexcept;
    // The index with room for need entries; false when need is over the cap.
    bool GrowIndex(size_t need);
    void FreeIndex() noexcept;
    // Frees the block once nothing lives in it any more.
    void DropBlockWhenUnused() noexcept;
    bool InBlock(const void* value) const;

    TwValueListWrapperLink* wrapperLink_ = nullptr;  // not owned
    TwNamedObject* elementType_;
    void** items_ = nullptr;  // the index: count_ entries, room for capacity_
    Block* block_ = nullptr;  // the shared block of the last run, or null
    uint16_t count_ = 0;
    uint16_t capacity_ = 0;
};
