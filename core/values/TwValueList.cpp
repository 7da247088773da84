// Invariants: a list without values may have no rep. rep_ is either a slot
// rep whose slots 0..count-1 hold the values in order, or an index rep whose
// Items() holds count values, each either in a block of its own
// (CreateValue) or in a slot of the slot rep it keeps (the one it replaced,
// while that still holds values). A kept rep is freed as soon as its last
// value goes. A list's wrapper link, when it has one, is in the link table
// under the list's address, and its rep says so (linked); every rep that
// replaces it carries the flag over.
#include "core/values/TwValueList.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueArena.h"
#include "core/values/TwValueBlock.h"
#include "platform/binding/immortal.h"

namespace {

// The alignment of a rep and of its first slot: what every value made by
// CreateValue gets.
constexpr size_t kRepAlignment = kTwValueBlockAlignment;
// The least index a rep grows to at once.
constexpr size_t kIndexStep = 4;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A type's alignment divides its size, so the lowest set bit of the size
// (up to the rep's alignment) is enough for each slot.
size_t SlotBytes(uint32_t size) { return RoundUp(size, std::min<size_t>(kRepAlignment, size & (~size + 1))); }

// The wrapper links of lists that have one. Lists may go away after the
// statics of this library, so the table never does.
struct LinkTable {
    std::mutex lock;
    std::unordered_map<const TwValueList*, TwValueListWrapperLink*> links;  // guarded by lock
};

LinkTable& Links() {
    static binding::detail::Immortal<LinkTable> table;
    return *table.get();
}

}  // namespace

// ---------------------------------------------------------------------------
// Reps. The helpers are inline: only this file calls them.

inline TwValueList::Rep* TwValueList::NewSlotRep(size_t slots, size_t slotBytes) {
    static_assert(kSlotsOffset % kRepAlignment == 0, "the first slot is aligned as the rep");
    const size_t bytes = kSlotsOffset + slots * slotBytes;
    void* memory = TwValueArena::Take(bytes);
    const uint8_t arena = memory != nullptr ? 1 : 0;
    if (memory == nullptr) memory = NewTwValueBlock(bytes);
    return ::new (memory) Rep{static_cast<uint32_t>(slotBytes), 0, static_cast<uint16_t>(slots),
                              static_cast<uint16_t>(slots), 0, 0, 0, arena};
}

inline TwValueList::Rep* TwValueList::NewIndexRep(size_t capacity) {
    // The entry after the index names the kept slot rep.
    void* memory = NewTwValueBlock(sizeof(Rep) + (capacity + 1) * sizeof(void*));
    auto* rep = ::new (memory) Rep{0, 0, static_cast<uint16_t>(capacity), 0, 0, 0, 0, 0};
    rep->KeptSlots() = nullptr;
    return rep;
}

inline bool TwValueList::InSlots(Rep* rep, const void* value) {
    if (rep == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(value);
    const auto first = reinterpret_cast<uintptr_t>(SlotOf(*rep, 0));
    return at - first < size_t{rep->slots} * rep->slotBytes;
}

inline void TwValueList::FreeRoom(Rep* rep) noexcept {
    if (rep->arena != 0) {
        TwValueArena::Give(rep, kSlotsOffset + size_t{rep->slots} * rep->slotBytes);
    } else {
        FreeTwValueBlock(rep);
    }
}

inline void TwValueList::FreeRep(Rep* rep) noexcept {
    if (rep == nullptr) return;
    if (rep->slots == 0 && rep->KeptSlots() != nullptr) FreeRoom(rep->KeptSlots());
    FreeRoom(rep);
}

inline void TwValueList::ConstructIn(void* slot, const void* value, Make how) const {
    if (value != nullptr) {
        elementType_->ConstructCopy(slot, value);
    } else if (how == Make::kForRead) {
        elementType_->ConstructForRead(slot);
    } else {
        elementType_->Construct(slot);
    }
}

// Only with an index rep.
inline void TwValueList::DeleteOne(void* value) noexcept {
    if (value == nullptr) return;
    Rep* slots = rep_->KeptSlots();
    if (!InSlots(slots, value)) {
        DeleteValue(elementType_, value);
        return;
    }
    elementType_->Destruct(value);
    if (--slots->live == 0) {
        FreeRoom(slots);
        rep_->KeptSlots() = nullptr;
    }
}

inline bool TwValueList::GrowIndex(size_t need) {
    const bool slotRep = rep_ != nullptr && rep_->slots != 0;
    if (rep_ != nullptr && !slotRep && need <= rep_->capacity) return true;
    if (need > kMaxCount) return false;
    const size_t capacity = rep_ != nullptr ? rep_->capacity : 0;
    const size_t room = std::min<size_t>(std::max(need, capacity + std::max(kIndexStep, capacity / 2)), kMaxCount);
    Rep* fresh = NewIndexRep(room);
    if (rep_ == nullptr) {
        rep_ = fresh;
        return true;
    }
    fresh->linked = rep_->linked;
    fresh->count = rep_->count;
    void** items = fresh->Items();
    if (slotRep) {
        for (uint16_t i = 0; i < rep_->count; ++i) items[i] = SlotOf(*rep_, i);
        if (rep_->live != 0) {
            fresh->KeptSlots() = rep_;  // kept, not freed
        } else {
            FreeRep(rep_);
        }
    } else {
        std::memcpy(items, rep_->Items(), size_t{rep_->count} * sizeof(void*));
        fresh->KeptSlots() = std::exchange(rep_->KeptSlots(), nullptr);
        FreeRep(rep_);
    }
    rep_ = fresh;
    return true;
}

// Only with an index rep.
inline void* TwValueList::MakeValue(const void* value, Make how) {
    if (Rep* slots = rep_->KeptSlots(); slots != nullptr && slots->used < slots->slots) {
        void* slot = SlotOf(*slots, slots->used);
        ConstructIn(slot, value, how);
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
    if (rep_ != nullptr && rep_->slots != 0 && index == count && count < rep_->slots) {
        // Appended in slot order: the slot rep stays as it is.
        void* slot = SlotOf(*rep_, count);
        ConstructIn(slot, value, how);
        ++rep_->count;
        ++rep_->used;
        ++rep_->live;
        return slot;
    }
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
    TwValueListWrapperLink* link = nullptr;
    if (rep_ != nullptr && rep_->linked != 0) {
        LinkTable& table = Links();
        std::lock_guard guard(table.lock);
        if (const auto found = table.links.find(this); found != table.links.end()) {
            link = found->second;
            table.links.erase(found);
        }
    }
    Clear();
    FreeRep(rep_);
    rep_ = nullptr;
    if (link != nullptr) link->ListDestroyed(this);
}

TwValueListWrapperLink* TwValueList::GetWrapperLink() const {
    if (rep_ == nullptr || rep_->linked == 0) return nullptr;
    LinkTable& table = Links();
    std::lock_guard guard(table.lock);
    const auto found = table.links.find(this);
    return found != table.links.end() ? found->second : nullptr;
}

void TwValueList::SetWrapperLink(TwValueListWrapperLink* link) {
    if (link == nullptr && (rep_ == nullptr || rep_->linked == 0)) return;
    if (rep_ == nullptr) rep_ = NewIndexRep(0);
    LinkTable& table = Links();
    std::lock_guard guard(table.lock);
    if (link != nullptr) {
        table.links[this] = link;
        rep_->linked = 1;
    } else {
        table.links.erase(this);
        rep_->linked = 0;
    }
}

void TwValueList::Clear() {
    if (rep_ == nullptr) return;
    if (rep_->slots != 0) {
        for (uint16_t i = rep_->count; i > 0; --i) elementType_->Destruct(SlotOf(*rep_, i - 1));
        rep_->count = 0;
        rep_->used = 0;
        rep_->live = 0;
        return;
    }
    Rep* slots = rep_->KeptSlots();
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
    if (slots != nullptr) {
        FreeRoom(slots);
        rep_->KeptSlots() = nullptr;
    }
}

bool TwValueList::Assign(const TwValueList& other) {
    if (&other == this) return true;
    if (other.elementType_ != elementType_) return false;
    Clear();
    const uint16_t n = other.Count();
    Reserve(n);
    for (uint16_t i = 0; i < n; ++i) InsertValue(Count(), other.GetObject(i), Make::kCopy);
    return true;
}

bool TwValueList::Swap(TwValueList& other) noexcept {
    if (other.elementType_ != elementType_) return false;
    if ((rep_ != nullptr && rep_->linked != 0) || (other.rep_ != nullptr && other.rep_->linked != 0)) return false;
    std::swap(rep_, other.rep_);
    return true;
}

bool TwValueList::Equals(const TwValueList& other) const {
    const uint16_t n = Count();
    if (other.elementType_ != elementType_ || other.Count() != n) return false;
    for (uint16_t i = n; i > 0; --i) {
        if (!elementType_->Equals(GetObject(i - 1), other.GetObject(i - 1))) return false;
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
        const size_t need = std::min<size_t>(size_t{count} + n, kMaxCount);
        if (rep_ != nullptr && rep_->slots != 0 && need <= rep_->slots) return;
        GrowIndex(need);
        return;
    }
    // An empty list: no value lives in any slot, so room of its own is
    // reused and anything else makes way for one slot rep.
    const size_t slotBytes = SlotBytes(size);
    const size_t slots = std::min<size_t>(n, std::max<size_t>(1, kMaxBlockBytes / (slotBytes + sizeof(void*))));
    if (rep_ != nullptr && rep_->slots >= slots) return;
    Rep* fresh = NewSlotRep(slots, slotBytes);
    if (rep_ != nullptr) fresh->linked = rep_->linked;
    FreeRep(rep_);
    rep_ = fresh;
}

void TwValueList::Remove(uint16_t index) {
    const uint16_t count = Count();
    if (index >= count) return;
    if (rep_->slots != 0) {
        if (index == count - 1) {
            // The last value: the values left are still in slot order.
            elementType_->Destruct(SlotOf(*rep_, index));
            --rep_->count;
            --rep_->used;
            --rep_->live;
            return;
        }
        GrowIndex(count);
    }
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
