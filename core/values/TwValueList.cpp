#include "core/values/TwValueList.h"

#include "core/values/TwBuiltinTypes.h"

TwValueList::TwValueList(TwNamedObject* elementType)
    : elementType_(elementType != nullptr ? elementType : GetVoidType()), items_(0, 1) {}

TwValueList::TwValueList(const TwValueList& other) : elementType_(other.elementType_), items_(0, 1) {
    Assign(other);
}

TwValueList::~TwValueList() {
    Clear();
    if (wrapperLink_ != nullptr) wrapperLink_->ListDestroyed(this);
}

void TwValueList::Clear() {
    for (uint16_t i = items_.Count(); i > 0; --i) DeleteValue(elementType_, items_.GetObject(i - 1));
    items_.Clear();
}

bool TwValueList::Assign(const TwValueList& other) {
    if (&other == this) return true;
    if (other.elementType_ != elementType_) return false;
    Clear();
    for (uint16_t i = 0; i < other.Count(); ++i) Insert(Count(), other.GetObject(i));
    return true;
}

bool TwValueList::Equals(const TwValueList& other) const {
    if (other.elementType_ != elementType_ || other.Count() != Count()) return false;
    for (uint16_t i = Count(); i > 0; --i) {
        if (!elementType_->Equals(GetObject(i - 1), other.GetObject(i - 1))) return false;
    }
    return true;
}

void* TwValueList::Insert(uint16_t index, const void* value) {
    if (index > items_.Count() || items_.Count() >= kMaxCount) return nullptr;
    void* fresh = nullptr;
    CreateValue(elementType_, value, &fresh);
    if (!items_.Insert(fresh, index)) {
        DeleteValue(elementType_, fresh);
        return nullptr;
    }
    return fresh;
}

void* TwValueList::InsertDefault(uint16_t index) { return Insert(index, nullptr); }

void TwValueList::Remove(uint16_t index) {
    if (index >= items_.Count()) return;
    void* value = items_.GetObject(index);
    items_.Remove(index);
    DeleteValue(elementType_, value);
}

void TwValueList::SetCount(uint16_t n) {
    while (Count() > n) Remove(static_cast<uint16_t>(Count() - 1));
    while (Count() < n) {
        const uint16_t before = Count();
        InsertDefault(before);
        if (Count() == before) return;
    }
}
