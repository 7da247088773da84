// A list whose element type is the struct class of S, with its entries
// handed out as S.
#pragma once

#include <cstdint>

#include "core/values/TwValueList.h"

template <class S>
class TwStructList : public TwValueList {
public:
    TwStructList() : TwValueList(S::StaticDescriptor()) {}
    TwStructList(const TwStructList& other) = default;
    TwStructList& operator=(const TwStructList& other) {
        Assign(other);
        return *this;
    }

    S* At(uint16_t index) const { return static_cast<S*>(GetObject(index)); }
    // A new default entry at the end; null when the list is full.
    S* Append() { return static_cast<S*>(InsertDefault(Count())); }
    S* Append(const S& entry) { return static_cast<S*>(Insert(Count(), static_cast<const void*>(&entry))); }
};
