// Invariants: a list without values may have no rep. Its rep is either a slot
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

// The least index a rep grows to at once.
constexpr size_t kIndexStep = 4;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A type's alignment divides its size, so the lowest set bit of the size
// (up to the slots' alignment) is enough for each slot.
size_t SlotBytes(uint32_t size, size_t alignment) { return RoundUp(size, std::min(alignment, size_t{size & (~size + 1)})); }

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

inline TwValueList::Rep* TwValueList::NewSlotRep(TwNamedObject* elementType, size_t slots, size_t slotBytes) {
    static_assert(kTwValueBlockAlignment % kSlotAlignment == 0, "the first slot is aligned as the rep");
    const size_t bytes = kSlotsOffset + slots * slotBytes;
    uint16_t back = 0;
    void* memory = TwValueArena::Take(bytes, back);
    const uint8_t arena = memory != nullptr ? 1 : 0;
    if (memory == nullptr) memory = NewTwValueBlock(bytes);
    return ::new (memory) Rep{elementType, static_cast<uint32_t>(slotBytes), 0, back,
                              static_cast<uint16_t>(slots), 0, 0, 0, arena};
}

inline TwValueList::Rep* TwValueList::NewIndexRep(TwNamedObject* elementType, size_t capacity) {
    // The entry after the index names the kept slot rep.
    void* memory = NewTwValueBlock(sizeof(Rep) + (capacity + 1) * sizeof(void*));
    auto* rep = ::new (memory) Rep{elementType, 0, 0, static_cast<uint16_t>(capacity), 0, 0, 0, 0, 0};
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
        TwValueArena::Give(rep, kSlotsOffset + size_t{rep->slots} * rep->slotBytes, rep->capacity);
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
        GetElementType()->ConstructCopy(slot, value);
    } else if (how == Make::kForRead) {
        GetElementType()->ConstructForRead(slot);
    } else {
        GetElementType()->Construct(slot);
    }
}

// Only with an index rep.
inline void TwValueList::DeleteOne(void* value) noexcept {
    if (value == nullptr) return;
    Rep* rep = GetRep();
    Rep* slots = rep->KeptSlots();
    if (!InSlots(slots, value)) {
        DeleteValue(rep->elementType, value);
        return;
    }
    rep->elementType->Destruct(value);
    if (--slots->live == 0) {
        FreeRoom(slots);
        rep->KeptSlots() = nullptr;
    }
}

inline bool TwValueList::GrowIndex(size_t need) {
    Rep* rep = GetRep();
    const bool slotRep = rep != nullptr && rep->slots != 0;
    if (rep != nullptr && !slotRep && need <= rep->capacity) return true;
    if (need > kMaxCount) return false;
    const size_t capacity = rep == nullptr ? 0 : slotRep ? rep->slots : rep->capacity;
    const size_t room = std::min<size_t>(std::max(need, capacity + std::max(kIndexStep, capacity / 2)), kMaxCount);
    Rep* fresh = NewIndexRep(GetElementType(), room);
    if (rep == nullptr) {
        SetRep(fresh);
        return true;
    }
    fresh->linked = rep->linked;
    fresh->count = rep->count;
    void** items = fresh->Items();
    if (slotRep) {
        for (uint16_t i = 0; i < rep->count; ++i) items[i] = SlotOf(*rep, i);
        if (rep->live != 0) {
            fresh->KeptSlots() = rep;  // kept, not freed
        } else {
            FreeRep(rep);
        }
    } else {
        std::memcpy(items, rep->Items(), size_t{rep->count} * sizeof(void*));
        fresh->KeptSlots() = std::exchange(rep->KeptSlots(), nullptr);
        FreeRep(rep);
    }
    SetRep(fresh);
    return true;
}

// Only with an index rep.
inline void* TwValueList::MakeValue(const void* value, Make how) {
    if (Rep* slots = GetRep()->KeptSlots(); slots != nullptr && slots->used < slots->slots) {
        void* slot = SlotOf(*slots, slots->used);
        ConstructIn(slot, value, how);
        ++slots->used;
        ++slots->live;
        return slot;
    }
    void* fresh = nullptr;
    if (value == nullptr && how == Make::kForRead) {
        CreateValueForRead(GetElementType(), &fresh);
    } else {
        CreateValue(GetElementType(), value, &fresh);
    }
    return fresh;
}

inline void* TwValueList::InsertValue(uint16_t index, const void* value, Make how) {
    const uint16_t count = Count();
    if (index > count || count >= kMaxCount) return nullptr;
    if (Rep* rep = GetRep(); rep != nullptr && rep->slots != 0 && index == count && count < rep->slots) {
        // Appended in slot order: the slot rep stays as it is.
        void* slot = SlotOf(*rep, count);
        ConstructIn(slot, value, how);
        ++rep->count;
        ++rep->used;
        ++rep->live;
        return slot;
    }
    if (!GrowIndex(size_t{count} + 1)) return nullptr;
    void* fresh = MakeValue(value, how);
    Rep* rep = GetRep();
    void** items = rep->Items();
    std::memmove(items + index + 1, items + index, (count - index) * sizeof(void*));
    items[index] = fresh;
    ++rep->count;
    return fresh;
}

// ---------------------------------------------------------------------------

TwValueList::TwValueList(TwNamedObject* elementType)
    : word_(reinterpret_cast<uintptr_t>(elementType != nullptr ? elementType : GetVoidType()) | kNoRep) {}

TwValueList::TwValueList(const TwValueList& other)
    : word_(reinterpret_cast<uintptr_t>(other.GetElementType()) | kNoRep) {
    Assign(other);
}

TwValueList::~TwValueList() {
    TwValueListWrapperLink* link = nullptr;
    if (const Rep* rep = GetRep(); rep != nullptr && rep->linked != 0) {
        LinkTable& table = Links();
        std::lock_guard guard(table.lock);
        if (const auto found = table.links.find(this); found != table.links.end()) {
            link = found->second;
            table.links.erase(found);
        }
    }
    Clear();
    if (Rep* rep = GetRep(); rep != nullptr) {
        word_ = reinterpret_cast<uintptr_t>(rep->elementType) | kNoRep;
        FreeRep(rep);
    }
    if (link != nullptr) link->ListDestroyed(this);
}

const void* TwValueList::GetArenaBlock() const {
    const void* room = GetArenaRoom();
    return room != nullptr ? TwValueArena::BlockOf(room, GetRep()->capacity) : nullptr;
}

TwValueListWrapperLink* TwValueList::GetWrapperLink() const {
    if (const Rep* rep = GetRep(); rep == nullptr || rep->linked == 0) return nullptr;
    LinkTable& table = Links();
    std::lock_guard guard(table.lock);
    const auto found = table.links.find(this);
    return found != table.links.end() ? found->second : nullptr;
}

void TwValueList::SetWrapperLink(TwValueListWrapperLink* link) {
    Rep* rep = GetRep();
    if (link == nullptr && (rep == nullptr || rep->linked == 0)) return;
    if (rep == nullptr) {
        rep = NewIndexRep(GetElementType(), 0);
        SetRep(rep);
    }
    LinkTable& table = Links();
    std::lock_guard guard(table.lock);
    if (link != nullptr) {
        table.links[this] = link;
        rep->linked = 1;
    } else {
        table.links.erase(this);
        rep->linked = 0;
    }
}

void TwValueList::Clear() {
    Rep* rep = GetRep();
    if (rep == nullptr) return;
    TwNamedObject* type = rep->elementType;
    if (rep->slots != 0) {
        for (uint16_t i = rep->count; i > 0; --i) type->Destruct(SlotOf(*rep, i - 1));
        rep->count = 0;
        rep->used = 0;
        rep->live = 0;
        return;
    }
    Rep* slots = rep->KeptSlots();
    void** items = rep->Items();
    for (uint16_t i = rep->count; i > 0; --i) {
        void* value = items[i - 1];
        if (value == nullptr) continue;
        if (InSlots(slots, value)) {
            type->Destruct(value);
        } else {
            DeleteValue(type, value);
        }
    }
    rep->count = 0;
    if (slots != nullptr) {
        FreeRoom(slots);
        rep->KeptSlots() = nullptr;
    }
}

bool TwValueList::Assign(const TwValueList& other) {
    if (&other == this) return true;
    if (other.GetElementType() != GetElementType()) return false;
    Clear();
    const uint16_t n = other.Count();
    Reserve(n);
    for (uint16_t i = 0; i < n; ++i) InsertValue(Count(), other.GetObject(i), Make::kCopy);
    return true;
}

bool TwValueList::Swap(TwValueList& other) noexcept {
    if (other.GetElementType() != GetElementType()) return false;
    const auto linked = [](const Rep* rep) { return rep != nullptr && rep->linked != 0; };
    if (linked(GetRep()) || linked(other.GetRep())) return false;
    std::swap(word_, other.word_);
    return true;
}

bool TwValueList::Equals(const TwValueList& other) const {
    const uint16_t n = Count();
    if (other.GetElementType() != GetElementType() || other.Count() != n) return false;
    for (uint16_t i = n; i > 0; --i) {
        if (!GetElementType()->Equals(GetObject(i - 1), other.GetObject(i - 1))) return false;
    }
    return true;
}

void* TwValueList::Insert(uint16_t index, const void* value) { return InsertValue(index, value, Make::kCopy); }

void* TwValueList::InsertDefault(uint16_t index) { return InsertValue(index, nullptr, Make::kCopy); }

void* TwValueList::InsertForRead(uint16_t index) { return InsertValue(index, nullptr, Make::kForRead); }

void TwValueList::Reserve(uint16_t n) {
    if (n == 0) return;
    const uint16_t count = Count();
    const uint32_t size = GetElementType()->GetSize();
    if (count != 0 || size == 0) {
        const size_t need = std::min<size_t>(size_t{count} + n, kMaxCount);
        if (const Rep* rep = GetRep(); rep != nullptr && rep->slots != 0 && need <= rep->slots) return;
        GrowIndex(need);
        return;
    }
    // An empty list: no value lives in any slot, so room of its own is
    // reused and anything else makes way for one slot rep.
    const size_t slotBytes = SlotBytes(size, kSlotAlignment);
    const size_t slots = std::min<size_t>(n, std::max<size_t>(1, kMaxBlockBytes / (slotBytes + sizeof(void*))));
    Rep* rep = GetRep();
    if (rep != nullptr && rep->slots >= slots) return;
    Rep* fresh = NewSlotRep(GetElementType(), slots, slotBytes);
    if (rep != nullptr) fresh->linked = rep->linked;
    FreeRep(rep);
    SetRep(fresh);
}

void TwValueList::Remove(uint16_t index) {
    const uint16_t count = Count();
    if (index >= count) return;
    if (Rep* rep = GetRep(); rep->slots != 0) {
        if (index == count - 1) {
            // The last value: the values left are still in slot order.
            rep->elementType->Destruct(SlotOf(*rep, index));
            --rep->count;
            --rep->used;
            --rep->live;
            return;
        }
        GrowIndex(count);
    }
    Rep* rep = GetRep();
    void** items = rep->Items();
    void* value = items[index];
    std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(void*));
    --rep->count;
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
