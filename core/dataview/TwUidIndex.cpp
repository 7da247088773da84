/*
 * Places each entry at a slot taken from its hash and, if that is full, at the next free one,
 * wrapping at the end. Insert grows the table before it gets too full, so a free slot remains to
 * end each probe. Erase closes the gap it makes, and Rehash places everything anew.
 */
#include "core/dataview/TwUidIndex.h"

#include <algorithm>
#include <bit>

namespace {

constexpr size_t kMinCapacity = 16;

// The capacity that holds n entries at most four fifths full.
size_t CapacityFor(size_t n) { return std::bit_ceil(std::max(kMinCapacity, n + n / 4 + 1)); }

}  // namespace

void TwUidIndex::Insert(uint32_t hash, uint32_t position) {
    // The first insert makes 32 slots. The 26th finds 26 * 5 = 130 above 32 * 4 = 128 and grows to
    // 128. This comes before Home, whose result depends on the table's size.
    if (entries_.empty() || (count_ + 1) * 5 > entries_.size() * 4) Rehash(CapacityFor(count_ + 1) * 2);
    size_t i = Home(hash);
    while (entries_[i].position != kNone) i = (i + 1) & mask_;
    entries_[i] = {hash, position};
    ++count_;
}

bool TwUidIndex::Erase(uint32_t hash, uint32_t position) noexcept {
    if (count_ == 0) return false;
    size_t i = Home(hash);
    while (entries_[i].position != position) {
        if (entries_[i].position == kNone) return false;
        i = (i + 1) & mask_;
    }
    // Entries after the hole whose home is not between the hole and them
    // move into it, so no probe meets an empty slot before its entry.
    for (size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
        const Entry& e = entries_[j];
        if (e.position == kNone) break;
        const size_t home = Home(e.hash);
        // Distances are taken back from j, modulo the size. With the hole at 3 and j at 5, an
        // entry with home 4 stays (1 < 2), while one with home 3 moves (2 >= 2).
        if (((j - home) & mask_) >= ((j - i) & mask_)) {
            entries_[i] = e;
            i = j;
        }
    }
    entries_[i].position = kNone;
    --count_;
    return true;
}

void TwUidIndex::Reserve(size_t n) {
    if (n > count_ && CapacityFor(n) > entries_.size()) Rehash(CapacityFor(n));
}

void TwUidIndex::Renumber(std::span<const uint32_t> newPositions) noexcept {
    for (Entry& e : entries_) {
        // Slots depend on the hash alone, so entries stay put; newPositions must cover every
        // stored position.
        if (e.position != kNone) e.position = newPositions[e.position];
    }
}

void TwUidIndex::Clear() noexcept {
    for (Entry& e : entries_) e.position = kNone;
    count_ = 0;
}

void TwUidIndex::Rehash(size_t capacity) {
    // The only allocation comes first, so if it throws, the members are untouched.
    std::vector<Entry> old(capacity, Entry{0, kNone});
    old.swap(entries_);
    mask_ = capacity - 1;
    // Home keeps the top bits of the product: 32 slots give a shift of 27 and homes 0 to 31.
    shift_ = static_cast<uint32_t>(32 - std::countr_zero(capacity));
    for (const Entry& e : old) {
        if (e.position == kNone) continue;
        size_t i = Home(e.hash);
        while (entries_[i].position != kNone) i = (i + 1) & mask_;
        entries_[i] = e;
    }
}
