// The uid index of a stored container: where in the container's object
// vector the object of each uid sits. An open-addressing table of {hash,
// position} pairs, at most four fifths full, so an object costs ten to
// twenty bytes here and no allocation of its own; the uids stay in the objects and
// Find reads them through the caller's function. Removal shifts the entries
// after a hole back (linear probing), so the table never holds tombstones.
//
// Invariant: each position is in the table at most once, under the hash of
// the uid of the object at that position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TwUidIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // The position whose entry has hash and for which sameKey(position) is
    // true; kNone when there is none.
    template <class SameKey>
    uint32_t Find(uint32_t hash, SameKey&& sameKey) const {
        if (count_ == 0) return kNone;
        for (size_t i = Home(hash);; i = (i + 1) & mask_) {
            const Entry& e = entries_[i];
            if (e.position == kNone) return kNone;
            if (e.hash == hash && sameKey(e.position)) return e.position;
        }
    }
    // Adds position under hash. Grows the table when needed (may throw
    // std::bad_alloc; the index is then unchanged).
    void Insert(uint32_t hash, uint32_t position);
    // Removes the entry of position, found under hash; false when absent.
    bool Erase(uint32_t hash, uint32_t position) noexcept;
    // Room for n entries: Insert does not allocate until the count passes n.
    void Reserve(size_t n);
    // Gives every entry the position newPositions[old position].
    void Renumber(std::span<const uint32_t> newPositions) noexcept;
    void Clear() noexcept;
    size_t Count() const { return count_; }
    // Entries the table has room for, full or empty.
    size_t Capacity() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t hash;
        uint32_t position;  // kNone: empty
    };

    size_t Home(uint32_t hash) const { return (hash * 0x9E3779B9u) >> shift_; }
    // The table with capacity slots (a power of two), every entry moved in.
    void Rehash(size_t capacity);

    std::vector<Entry> entries_;
    size_t mask_ = 0;
    uint32_t shift_ = 32;
    size_t count_ = 0;
};
