// An ordered array of pointers the caller owns: the array never deletes them.
// Its count is 16-bit, so it holds at most kMaxCount (65,535) elements; an
// insert beyond that is refused, never wrapped. Because the last position is
// 65,534, kNotFound (0xFFFF) is never a valid position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tools {

template <class T>
class PointerArray {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;
    static constexpr uint16_t kNotFound = 0xFFFF;
    static constexpr uint16_t kAppend = 0xFFFF;

    // growBy is the least the storage grows when full; larger arrays grow by
    // half their size so that filling one stays linear.
    explicit PointerArray(uint16_t initialSize = 16, uint16_t growBy = 16)
        : growBy_(std::max<uint16_t>(growBy, 1)) {
        items_.reserve(initialSize);
    }

    uint16_t Count() const { return static_cast<uint16_t>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }

    // Inserts at pos; a pos at or past the count appends. False when full.
    bool Insert(T* elem, uint16_t pos = kAppend) {
        if (items_.size() >= kMaxCount) return false;
        Grow(1);
        items_.insert(items_.begin() + std::min<size_t>(pos, items_.size()), elem);
        return true;
    }

    // Inserts every element of other at pos, all or nothing: false when the
    // result would exceed kMaxCount. other may be this array.
    bool InsertAll(const PointerArray& other, uint16_t pos = kAppend) {
        if (items_.size() + other.items_.size() > kMaxCount) return false;
        const std::vector<T*> copy(other.items_);
        Grow(copy.size());
        items_.insert(items_.begin() + std::min<size_t>(pos, items_.size()), copy.begin(), copy.end());
        return true;
    }

    // Removes up to count elements from pos; later elements move up in order.
    // Returns how many were removed.
    uint16_t Remove(uint16_t pos, uint16_t count = 1) {
        if (pos >= items_.size()) return 0;
        const size_t n = std::min<size_t>(count, items_.size() - pos);
        items_.erase(items_.begin() + pos, items_.begin() + pos + static_cast<std::ptrdiff_t>(n));
        return static_cast<uint16_t>(n);
    }

    // Puts elem at pos and returns the element it replaced (null when pos is
    // out of range and nothing changed).
    T* Replace(uint16_t pos, T* elem) {
        if (pos >= items_.size()) return nullptr;
        T* old = items_[pos];
        items_[pos] = elem;
        return old;
    }

    // Position of the first occurrence of elem, kNotFound when absent.
    uint16_t GetPos(const T* elem) const {
        auto it = std::find(items_.begin(), items_.end(), elem);
        return it == items_.end() ? kNotFound : static_cast<uint16_t>(it - items_.begin());
    }

    // The element at pos, null when pos is out of range.
    T* GetObject(uint16_t pos) const { return pos < items_.size() ? items_[pos] : nullptr; }
    T* operator[](uint16_t pos) const { return GetObject(pos); }

    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    void Grow(size_t extra) {
        const size_t need = items_.size() + extra;
        if (need <= items_.capacity()) return;
        const size_t step = std::max<size_t>(growBy_, items_.size() / 2);
        items_.reserve(std::min<size_t>(std::max(need, items_.capacity() + step), kMaxCount));
    }

    std::vector<T*> items_;
    uint16_t growBy_;
};

}  // namespace tools
