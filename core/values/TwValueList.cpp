// Invariants: items_ holds count_ values in order, with room for capacity_;
// block_->holdsIndex exactly when items_ is the block's index; block_->live
// counts the values of the list that sit in the block's slots, and a block
// with none left that does not hold the index is freed at once.
#include "core/values/TwValueList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/values/TwBuiltinTypes.h"

namespace {

// The alignment of a shared block and of its first slot: what every value
// made by CreateValue gets.
constexpr size_t kBlockAlignment = alignof(std::max_align_t);

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A type's alignment divides its size, so the lowest set bit of the size
// (up to the block's alignment) is enough for each slot.
size_t SlotBytes(uint32_t size) { return RoundUp(size, std::min<size_t>(kBlockAlignment, size & (~size + 1))); }

}  // namespace

struct TwValueList::Block {
    size_t slotBytes;
    uint16_t slots;  // values it has room for, and entries of its index
    uint16_t used;   // slots handed out so far, in order
    uint16_t live;   // values of the list in its slots
    bool holdsIndex;

    static size_t IndexOffset() { return RoundUp(sizeof(Block), alignof(void*)); }
    static size_t ValuesOffset(size_t slots) { return RoundUp(IndexOffset() + slots * sizeof(void*), kBlockAlignment); }

    void** Index() { return reinterpret_cast<void**>(reinterpret_cast<char*>(this) + IndexOffset()); }
    char* Values() { return reinterpret_cast<char*>(this) + ValuesOffset(slots); }
    void* Slot(size_t i) { return Values() + i * slotBytes; }

    static Block* Make(size_t slots, size_t slotBytes) {
        void* memory = ::operator new(ValuesOffset(slots) + slots * slotBytes, std::align_val_t{kBlockAlignment});
        return ::new (memory) Block{slotBytes, static_cast<uint16_t>(slots), 0, 0, false};
    }
    static void Free(Block* block) noexcept { ::operator delete(block, std::align_val_t{kBlockAlignment}); }
};

// The private helpers are inline: only this file calls them, and so they
// are not called through the shared library's symbol table.

inline bool TwValueList::InBlock(const void* value) const {
    if (block_ == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(value);
    const auto first = reinterpret_cast<uintptr_t>(block_->Slot(0));
    return at >= first && at < first + size_t{block_->slots} * block_->slotBytes;
}

inline void TwValueList::DropBlockWhenUnused() noexcept {
    if (block_ == nullptr || block_->live != 0 || block_->holdsIndex) return;
    Block::Free(block_);
    block_ = nullptr;
}

inline void TwValueList::DeleteOne(void* value) noexcept {
    if (value == nullptr) return;
    if (!InBlock(value)) {
        DeleteValue(elementType_, value);
        return;
    }
    elementType_->Destruct(value);
    --block_->live;
    DropBlockWhenUnused();
}

inline void TwValueList::FreeIndex() noexcept {
    if (block_ != nullptr && block_->holdsIndex) {
        block_->holdsIndex = false;
        DropBlockWhenUnused();
    } else if (items_ != nullptr) {
        ::operator delete(items_);
    }
    items_ = nullptr;
    capacity_ = 0;
}

inline bool TwValueList::GrowIndex(size_t need) {
    if (need <= capacity_) return true;
    if (need > kMaxCount) return false;
    const size_t step = std::max<size_t>(4, capacity_ / 2);
    const size_t room = std::min<size_t>(std::max(need, capacity_ + step), kMaxCount);
    auto** fresh = static_cast<void**>(::operator new(room * sizeof(void*)));
    if (count_ != 0) std::memcpy(fresh, items_, count_ * sizeof(void*));
    FreeIndex();
    items_ = fresh;
    capacity_ = static_cast<uint16_t>(room);
    return true;
}

inline void* TwValueList::MakeValue(const void* value, Make how) {
    if (block_ != nullptr && block_->used < block_->slots) {
        void* slot = block_->Slot(block_->used);
        if (value != nullptr) {
            elementType_->ConstructCopy(slot, value);
        } else if (how == Make::kForRead) {
            elementType_->ConstructForRead(slot);
        } else {
            elementType_->Construct(slot);
        }
        ++block_->used;
        ++block_->live;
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
    if (index > count_ || count_ >= kMaxCount) return nullptr;
    if (!GrowIndex(size_t{count_} + 1)) return nullptr;
    void* fresh = MakeValue(value, how);
    std::memmove(items_ + index + 1, items_ + index, (count_ - index) * sizeof(void*));
    items_[index] = fresh;
    ++count_;
    return fresh;
}

TwValueList::TwValueList(TwNamedObject* elementType)
    : elementType_(elementType != nullptr ? elementType : GetVoidType()) {}

TwValueList::TwValueList(const TwValueList& other) : elementType_(other.elementType_) { Assign(other); }

TwValueList::~TwValueList() {
    Clear();
    FreeIndex();
    if (wrapperLink_ != nullptr) wrapperLink_->ListDestroyed(this);
}

void TwValueList::Clear() {
    // The block's values are destroyed in place and the block then goes
    // whole (with the index, when it holds it).
    const uintptr_t first = block_ != nullptr ? reinterpret_cast<uintptr_t>(block_->Slot(0)) : 0;
    const size_t span = block_ != nullptr ? size_t{block_->slots} * block_->slotBytes : 0;
    for (uint16_t i = count_; i > 0; --i) {
        void* value = items_[i - 1];
        if (value == nullptr) continue;
        if (reinterpret_cast<uintptr_t>(value) - first < span) {
            elementType_->Destruct(value);
        } else {
            DeleteValue(elementType_, value);
        }
    }
    count_ = 0;
    if (block_ != nullptr) {
        if (block_->holdsIndex) {
            items_ = nullptr;
            capacity_ = 0;
        }
        Block::Free(block_);
        block_ = nullptr;
    }
}

bool TwValueList::Assign(const TwValueList& other) {
    if (&other == this) return true;
    if (other.elementType_ != elementType_) return false;
    Clear();
    Reserve(other.count_);
    for (uint16_t i = 0; i < other.count_; ++i) InsertValue(count_, other.items_[i], Make::kCopy);
    return true;
}

bool TwValueList::Equals(const TwValueList& other) const {
    if (other.elementType_ != elementType_ || other.count_ != count_) return false;
    for (uint16_t i = count_; i > 0; --i) {
        if (!elementType_->Equals(items_[i - 1], other.items_[i - 1])) return false;
    }
    return true;
}

void* TwValueList::Insert(uint16_t index, const void* value) { return InsertValue(index, value, Make::kCopy); }

void* TwValueList::InsertDefault(uint16_t index) { return InsertValue(index, nullptr, Make::kCopy); }

void* TwValueList::InsertForRead(uint16_t index) { return InsertValue(index, nullptr, Make::kForRead); }

void TwValueList::Reserve(uint16_t n) {
    if (n == 0) return;
    const size_t need = std::min<size_t>(size_t{count_} + n, kMaxCount);
    const uint32_t size = elementType_->GetSize();
    if (count_ != 0 || size == 0) {
        GrowIndex(need);
        return;
    }
    // An empty list: nothing lives in an old block any more.
    FreeIndex();
    if (block_ != nullptr) {
        Block::Free(block_);
        block_ = nullptr;
    }
    const size_t slotBytes = SlotBytes(size);
    const size_t slots = std::min<size_t>(n, std::max<size_t>(1, kMaxBlockBytes / (slotBytes + sizeof(void*))));
    block_ = Block::Make(slots, slotBytes);
    block_->holdsIndex = true;
    items_ = block_->Index();
    capacity_ = static_cast<uint16_t>(slots);
}

void TwValueList::Remove(uint16_t index) {
    if (index >= count_) return;
    void* value = items_[index];
    std::memmove(items_ + index, items_ + index + 1, (count_ - index - 1) * sizeof(void*));
    --count_;
    DeleteOne(value);
}

void TwValueList::SetCount(uint16_t n) {
    while (count_ > n) Remove(static_cast<uint16_t>(count_ - 1));
    if (n > count_) Reserve(static_cast<uint16_t>(n - count_));
    while (count_ < n) {
        const uint16_t before = count_;
        InsertDefault(before);
        if (count_ == before) return;
    }
}
