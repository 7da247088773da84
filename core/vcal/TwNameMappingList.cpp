/*
 * Holds name mappings in a vector and manages its room itself. Init sets the step, inserts make
 * room in multiples of it before they shift entries, and removals give room back once more than a
 * step lies unused. The count always fits 16 bits: an insert past that is refused whole, an
 * adopted vector is cut.
 */
#include "core/vcal/TwNameMappingList.h"

#include <algorithm>
#include <iterator>

void TwNameMappingList::Init(uint8_t size, uint8_t growth) {
    growth_ = growth != 0 ? growth : std::max<uint8_t>(size, 1);
    entries_.clear();
    entries_.reserve(size);
}

void TwNameMappingList::Reserve(size_t count) {
    if (count <= entries_.capacity()) return;
    // With a step of 4, a fifth entry asks for (5 + 3) / 4 * 4 = 8 places.
    entries_.reserve((count + growth_ - 1) / growth_ * growth_);
}

bool TwNameMappingList::Insert(const TwNameMapping& entry, uint16_t index) { return InsertRange(&entry, 1, index); }

bool TwNameMappingList::InsertRange(const TwNameMapping* entries, uint16_t count, uint16_t index) {
    if (entries == nullptr || size_t{Count()} + count > kMaxCount) return false;
    Reserve(size_t{Count()} + count);
    // Taken after Reserve, which may move the entries and invalidate iterators.
    const auto at = entries_.begin() + std::min(index, Count());
    entries_.insert(at, entries, entries + count);
    return true;
}

void TwNameMappingList::RemoveRange(uint16_t index, uint16_t count) {
    if (index >= Count()) return;
    const auto first = entries_.begin() + index;
    entries_.erase(first, first + std::min<uint16_t>(count, static_cast<uint16_t>(Count() - index)));
    // Give back what is more than a step beyond the entries.
    if (entries_.capacity() - entries_.size() > growth_) {
        std::vector<TwNameMapping> smaller;
        smaller.reserve((entries_.size() + growth_ - 1) / growth_ * growth_);
        std::move(entries_.begin(), entries_.end(), std::back_inserter(smaller));
        entries_ = std::move(smaller);
    }
}

void TwNameMappingList::Adopt(std::vector<TwNameMapping> entries) {
    if (entries.size() > kMaxCount) entries.resize(kMaxCount);
    entries_ = std::move(entries);
}
