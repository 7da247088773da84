// An ordered list of values of one element type, owned by the list; the
// representation of every sequence type []X. At most 65,535 values: inserts
// beyond that, or at an index past the end, are refused (null) rather than
// wrapped.
//
// A value never moves while it is in the list: callers keep pointers to
// entries across inserts and removals of others. A value inserted on its own
// is made by CreateValue in a block of its own; a run of values whose count
// is known up front (Reserve on an empty list, which copies and stream reads
// do) is made in the slots of one block that needs no index while the values
// stay in slot order (appends and removals at the end), so a list read from
// a stream costs a single allocation of a small header and its values (none
// of its own while a TwValueArena run is on the thread). The
// list object itself is one word: the address of its rep, which names the
// element type, or the element type while the list has no rep; an empty
// list without a wrapper link allocates nothing. Wrapper links, which few
// lists have, are kept in a table beside the lists.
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
    // Exchanges the values of the two lists; none is copied or moves in
    // memory. Refused (false, nothing changes) when the element types differ
    // or either list has a wrapper link, which belongs to its list.
    bool Swap(TwValueList& other) noexcept;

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

    uint16_t Count() const {
        const Rep* rep = GetRep();
        return rep != nullptr ? rep->count : 0;
    }
    // The value at index; null when out of range.
    void* GetObject(uint16_t index) const {
        Rep* rep = GetRep();
        if (rep == nullptr || index >= rep->count) return nullptr;
        return rep->slots != 0 ? SlotOf(*rep, index) : rep->Items()[index];
    }
    void* operator[](uint16_t index) const { return GetObject(index); }
    TwNamedObject* GetElementType() const {
        const Rep* rep = GetRep();
        return rep != nullptr ? rep->elementType : reinterpret_cast<TwNamedObject*>(word_ & ~kNoRep);
    }

    // The list's block of slots when a TwValueArena gave its room, else null.
    const void* GetArenaRoom() const {
        const Rep* rep = GetRep();
        return rep != nullptr && rep->arena != 0 ? rep : nullptr;
    }
    // The arena block that holds that room, else null.
    const void* GetArenaBlock() const;

    TwValueListWrapperLink* GetWrapperLink() const;
    // Linking an empty list may allocate; unlinking never does.
    void SetWrapperLink(TwValueListWrapperLink* link);

private:
    // One allocation of one of two kinds. A slot rep: this header, then slots
    // values of slotBytes each, value i of the list in slot i (count == used
    // == live while it is the list's rep). An index rep (slots 0): this
    // header, the index (capacity entries), then the slot rep it replaced
    // while that still holds values, or null.
    struct Rep {
        TwNamedObject* elementType;
        uint32_t slotBytes;
        uint16_t count;
        // An index rep's entries; a slot rep's with arena set: its room's
        // distance from its arena block (TwValueArena::Take's back).
        uint16_t capacity;
        uint16_t slots;
        uint16_t used;    // slots handed out so far, in order
        uint16_t live;    // values of the list in this rep's slots
        uint8_t linked;   // the list has an entry in the link table
        uint8_t arena;    // a slot rep whose room a TwValueArena gave

        void** Items() { return reinterpret_cast<void**>(this + 1); }
        Rep*& KeptSlots() { return *reinterpret_cast<Rep**>(Items() + capacity); }
    };
    // Slots are aligned to 8: every element type (objects, texts, numbers,
    // dates) needs no more.
    static constexpr size_t kSlotAlignment = 8;
    static constexpr size_t kSlotsOffset = 24;  // the header rounded up to the slots' alignment
    static_assert(sizeof(Rep) <= kSlotsOffset && kSlotsOffset % kSlotAlignment == 0);
    // Set in word_ while it holds the element type (whose address is even).
    static constexpr uintptr_t kNoRep = 1;

    Rep* GetRep() const { return (word_ & kNoRep) != 0 ? nullptr : reinterpret_cast<Rep*>(word_); }
    void SetRep(Rep* rep) { word_ = reinterpret_cast<uintptr_t>(rep); }

    static void* SlotOf(Rep& rep, size_t i) { return reinterpret_cast<char*>(&rep) + kSlotsOffset + i * rep.slotBytes; }
    static Rep* NewSlotRep(TwNamedObject* elementType, size_t slots, size_t slotBytes);
    static Rep* NewIndexRep(TwNamedObject* elementType, size_t capacity);
    // Frees the rep and the one it keeps for its slots.
    static void FreeRep(Rep* rep) noexcept;
    // Frees one rep's own room.
    static void FreeRoom(Rep* rep) noexcept;
    static bool InSlots(Rep* rep, const void* value);

    enum class Make { kCopy, kForRead };
    void* InsertValue(uint16_t index, const void* value, Make how);
    void ConstructIn(void* slot, const void* value, Make how) const;
    void* MakeValue(const void* value, Make how);
    void DeleteOne(void* value) noexcept;
    // An index rep with room for need entries (a slot rep gives way to one);
    // false when need is over the cap.
    bool GrowIndex(size_t need);

    uintptr_t word_;
};
