// An ordered list of values of one element type, owned by the list; the
// representation of every sequence type []X. At most 65,535 values: inserts
// beyond that, or at an index past the end, are refused (null) rather than
// wrapped.
//
// A value never moves while it is in the list: callers keep pointers to
// entries across inserts and removals of others. A value inserted on its own
// is made by CreateValue in a block of its own; a run of values whose count
// is known up front (Reserve on an empty list, which copies and stream reads
// do) is made in slots of the allocation that holds the list's index, so a
// list read from a stream costs a single allocation. The list object itself
// is its element type and one pointer: an empty list without a wrapper link
// allocates nothing.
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
    // Value slots made up front take at most this many bytes, so a count
    // that the data does not back cannot make a large allocation.
    static constexpr size_t kMaxBlockBytes = 64 * 1024;

    explicit TwValueList(TwNamedObject* elementType);
    // Same element type, no wrapper link, copies of the values.
    TwValueList(const TwValueList& other);
    TwValueList& operator=(const TwValueList& other) {
        Assign(other);
        return *this;
    }
    ~TwValueList();

    // Deletes every value, from the last to the first. The room stays for
    // the next values.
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
    // Room for n more values. On an empty list the next n values (as many
    // as fit in kMaxBlockBytes) get slots beside the index; otherwise only
    // the index grows.
    void Reserve(uint16_t n);

    uint16_t Count() const { return rep_ != nullptr ? rep_->count : 0; }
    // The value at index; null when out of range.
    void* GetObject(uint16_t index) const { return index < Count() ? rep_->Items()[index] : nullptr; }
    void* operator[](uint16_t index) const { return GetObject(index); }
    TwNamedObject* GetElementType() const { return elementType_; }

    TwValueListWrapperLink* GetWrapperLink() const { return rep_ != nullptr ? rep_->link : nullptr; }
    // Linking an empty list may allocate; unlinking never does.
    void SetWrapperLink(TwValueListWrapperLink* link);

private:
    // One allocation: this header, the index (capacity entries), then slots
    // values of slotBytes each. A rep without slots made when the index
    // outgrew the one before keeps, in the entry after its index, the rep
    // whose slots still hold values (or null).
    struct Rep {
        TwValueListWrapperLink* link;  // not owned
        uint32_t slotBytes;
        uint16_t count;
        uint16_t capacity;
        uint16_t slots;
        uint16_t used;  // slots handed out so far, in order
        uint16_t live;  // values of the list in this rep's slots

        void** Items() { return reinterpret_cast<void**>(this + 1); }
        Rep*& KeptSlots() { return *reinterpret_cast<Rep**>(Items() + capacity); }
    };

    static Rep* NewRep(size_t capacity, size_t slots, size_t slotBytes);
    // Frees the rep and the one it keeps for its slots.
    static void FreeRep(Rep* rep) noexcept;
    static void* SlotOf(Rep& rep, size_t i);
    static bool InSlots(Rep* rep, const void* value);

    enum class Make { kCopy, kForRead };
    void* InsertValue(uint16_t index, const void* value, Make how);
    // The rep whose slots hold values of the list, or null.
    Rep* SlotsRep() const;
    void* MakeValue(const void* value, Make how);
    void DeleteOne(void* value) noexcept;
    // Room in the index for need entries; false when need is over the cap.
    bool GrowIndex(size_t need);

    TwNamedObject* elementType_;
    Rep* rep_ = nullptr;
};
