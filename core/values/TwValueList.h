// An ordered list of values of one element type, each made by CreateValue and
// owned by the list; the representation of every sequence type []X. At most
// 65,535 values: inserts beyond that, or at an index past the end, are
// refused (null) rather than wrapped.
#pragma once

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
    // Removes and deletes the value at index; out of range does nothing.
    void Remove(uint16_t index);
    // Removes from the end or appends defaults until the count is n.
    void SetCount(uint16_t n);

    uint16_t Count() const { return items_.Count(); }
    // The value at index; null when out of range.
    void* GetObject(uint16_t index) const { return items_.GetObject(index); }
    void* operator[](uint16_t index) const { return GetObject(index); }
    TwNamedObject* GetElementType() const { return elementType_; }

    TwValueListWrapperLink* GetWrapperLink() const { return wrapperLink_; }
    void SetWrapperLink(TwValueListWrapperLink* link) { wrapperLink_ = link; }

private:
    TwValueListWrapperLink* wrapperLink_ = nullptr;  // not owned
    TwNamedObject* elementType_;
    tools::PointerArray<void> items_;
};
