// Invariants: rep_->Items() holds rep_->count values in order. Values live
// either in a block of their own (CreateValue) or in the slots of the rep
// that reserved them: rep_ itself, or the rep that rep_ keeps (one that
// still holds values when the index outgrew it). A kept rep is freed as soon
// as its last value goes.
#include "core/values/TwValueList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/values/TwBuiltinTypes.h"

namespace {

// The alignment of a rep and of its first slot: what every value made by
// CreateValue gets.
constexpr size_t kRepAlignment = alignof(std::max_align_t);
// The least index a rep grows to at once.
constexpr size_t kIndexStep = 4;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A type's alignment divides its size, so the lowest set bit of the size
// (up to the rep's alignment) is enough for each slot.
size_t SlotBytes(uint32_t size) { return RoundUp(size, std::min<size_t>(kRepAlignment, size & (~size + 1))); }

}  // namespace

// ---------------------------------------------------------------------------
// Reps. The helpers are inline: only this file calls them.

inline TwValueList::Rep* TwValueList::NewRep(size_t capacity, size_t slots, size_t slotBytes) {
    // A rep without slots has the entry for the rep it keeps.
    const size_t entries = slots == 0 ? capacity + 1 : capacity;
    const size_t bytes = sizeof(Rep) + entries * sizeof(void*);
    const size_t total = slots == 0 ? bytes : RoundUp(bytes, kRepAlignment) + slots * slotBytes;
    void* memory = ::operator new(total, std::align_val_t{kRepAlignment});
    auto* rep = ::new (memory) Rep{nullptr, static_cast<uint32_t>(slotBytes), 0, static_cast<uint16_t>(capacity),
                                   static_cast<uint16_t>(slots), 0, 0};
    if (slots == 0) rep->KeptSlots() = nullptr;
    return rep;
}

inline void* TwValueList::SlotOf(Rep& rep, size_t i) {
    const size_t first = RoundUp(sizeof(Rep) + size_t{rep.capacity} * sizeof(void*), kRepAlignment);
    return reinterpret_cast<char*>(&rep) + first + i * rep.slotBytes;
}

inline bool TwValueList::InSlots(Rep* rep, const void* value) {
    if (rep == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(value);
    const auto first = reinterpret_cast<uintptr_t>(SlotOf(*rep, 0));
    return at - first < size_t{rep->slots} * rep->slotBytes;
}

inline void TwValueList::FreeRep(Rep* rep) noexcept {
    if (rep == nullptr) return;
    if (rep->slots == 0 && rep->KeptSlots() != nullptr) {
        ::operator delete(rep->KeptSlots(), std::align_val_t{kRepAlignment});
    }
    ::operator delete(rep, std::align_val_t{kRepAlignment});
}

inline TwValueList::Rep* TwValueList::SlotsRep() const {
    if (rep_ == nullptr) return nullptr;
    return rep_->slots != 0 ? rep_ : rep_->KeptSlots();
}

inline void TwValueList::DeleteOne(void* value) noexcept {
    if (value == nullptr) return;
    Rep* slots = SlotsRep();
    if (!InSlots(slots, value)) {
        DeleteValue(elementType_, value);
        return;
    }
    elementType_->Destruct(value);
    if (--slots->live == 0 && slots != rep_) {
        ::operator delete(slots, std::align_val_t{kRepAlignment});
        rep_->KeptSlots() = nullptr;
    }
}

inline bool TwValueList::GrowIndex(size_t need) {
    if (rep_ != nullptr && need <= rep_->capacity) return true;
    if (need > kMaxCount) return false;
    const size_t capacity = rep_ != nullptr ? rep_->capacity : 0;
    const size_t room = std::min<size_t>(std::max(need, capacity + std::max(kIndexStep, capacity / 2)), kMaxCount);
    Rep* fresh = NewRep(room, 0, 0);
    if (rep_ != nullptr) {
        fresh->link = rep_->link;
        fresh->count = rep_->count;
        std::memcpy(fresh->Items(), rep_->Items(), size_t{rep_->count} * sizeof(void*));
        Rep* slots = SlotsRep();
        if (slots != nullptr && slots->live != 0) {
            fresh->KeptSlots() = slots;
            if (slots == rep_) rep_ = nullptr;  // kept, not freed
            else rep_->KeptSlots() = nullptr;
        }
        FreeRep(rep_);
    }
    rep_ = fresh;
    return true;
}

inline void* TwValueList::MakeValue(const void* value, Make how) {
    if (Rep* slots = SlotsRep(); slots != nullptr && slots->used < slots->slots) {
        void* slot = SlotOf(*slots, slots->used);
        if (value != nullptr) {
            elementType_->ConstructCopy(slot, value);
        } else if (how == Make::kForRead) {
            elementType_->ConstructForRead(slot);
        } else {
            elementType_->Construct(slot);
        }
        ++slots->used;
        ++slots->live;
        return slot;
    }
    void* fresh = nullptr;
    if (value == nullptr && how == Make::kForRead) {
        CreateValueForRead(elementType_, &fresh);
    } else {
        CreateValue(elementType_, value, &fresh);
    }
    return fresh;
}

inline void* TwValueList::InsertValue(uint16_t index, const void* value, Make how) {
    const uint16_t count = Count();
    if (index > count || count >= kMaxCount) return nullptr;
    if (!GrowIndex(size_t{count} + 1)) return nullptr;
    void* fresh = MakeValue(value, how);
    void** items = rep_->Items();
    std::memmove(items + index + 1, items + index, (count - index) * sizeof(void*));
    items[index] = fresh;
    ++rep_->count;
    return fresh;
}

// ---------------------------------------------------------------------------

TwValueList::TwValueList(TwNamedObject* elementType)
    : elementType_(elementType != nullptr ? elementType : GetVoidType()) {}

TwValueList::TwValueList(const TwValueList& other) : elementType_(other.elementType_) { Assign(other); }

TwValueList::~TwValueList() {
    TwValueListWrapperLink* link = GetWrapperLink();
    Clear();
    FreeRep(rep_);
    rep_ = nullptr;
    if (link != nullptr) link->ListDestroyed(this);
}

void TwValueList::SetWrapperLink(TwValueListWrapperLink* link) {
    if (rep_ == nullptr) {
        if (link == nullptr) return;
        rep_ = NewRep(0, 0, 0);
    }
    rep_->link = link;
}

void TwValueList::Clear() {
    if (rep_ == nullptr) return;
    Rep* slots = SlotsRep();
    void** items = rep_->Items();
    for (uint16_t i = rep_->count; i > 0; --i) {
        void* value = items[i - 1];
        if (value == nullptr) continue;
        if (InSlots(slots, value)) {
            elementType_->Destruct(value);
        } else {
            DeleteValue(elementType_, value);
        }
    }
    rep_->count = 0;
    // Every slot is free again; slots of an outgrown rep go with it.
    if (slots == rep_) {
        rep_->used = 0;
        rep_->live = 0;
    } else if (slots != nullptr) {
        ::operator delete(slots, std::align_val_t{kRepAlignment});
        rep_->KeptSlots() = nullptr;
    }
}

bool TwValueList::Assign(const TwValueList& other) {
    if (&other == this) return true;
    if (other.elementType_ != elementType_) return false;
    Clear();
    const uint16_t n = other.Count();
    Reserve(n);
    for (uint16_t i = 0; i < n; ++i) InsertValue(Count(), other.rep_->Items()[i], Make::kCopy);
    return true;
}

bool TwValueList::Equals(const TwValueList& other) const {
    const uint16_t n = Count();
    if (other.elementType_ != elementType_ || other.Count() != n) return false;
    for (uint16_t i = n; i > 0; --i) {
        if (!elementType_->Equals(rep_->Items()[i - 1], other.rep_->Items()[i - 1])) return false;
    }
    return true;
}

void* TwValueList::Insert(uint16_t index, const void* value) { return InsertValue(index, value, Make::kCopy); }

void* TwValueList::InsertDefault(uint16_t index) { return InsertValue(index, nullptr, Make::kCopy); }

void* TwValueList::InsertForRead(uint16_t index) { return InsertValue(index, nullptr, Make::kForRead); }

void TwValueList::Reserve(uint16_t n) {
    if (n == 0) return;
    const uint16_t count = Count();
    const uint32_t size = elementType_->GetSize();
    if (count != 0 || size == 0) {
        GrowIndex(std::min<size_t>(size_t{count} + n, kMaxCount));
        return;
    }
    // An empty list: no value lives in any slot, so room of its own is
    // reused and anything else makes way for one rep with slots.
    const size_t slotBytes = SlotBytes(size);
    const size_t slots = std::min<size_t>(n, std::max<size_t>(1, kMaxBlockBytes / (slotBytes + sizeof(void*))));
    if (rep_ != nullptr && rep_->slots >= slots) {
        rep_->used = 0;
        rep_->live = 0;
        return;
    }
    Rep* fresh = NewRep(slots, slots, slotBytes);
    if (rep_ != nullptr) fresh->link = rep_->link;
    FreeRep(rep_);
    rep_ = fresh;
}

void TwValueList::Remove(uint16_t index) {
    const uint16_t count = Count();
    if (index >= count) return;
    void** items = rep_->Items();
    void* value = items[index];
    std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(void*));
    --rep_->count;
    DeleteOne(value);
}

void TwValueList::SetCount(uint16_t n) {
    while (Count() > n) Remove(static_cast<uint16_t>(Count() - 1));
    if (n > Count()) Reserve(static_cast<uint16_t>(n - Count()));
    while (Count() < n) {
        const uint16_t before = Count();
        InsertDefault(before);
        if (Count() == before) return;
    }
}
