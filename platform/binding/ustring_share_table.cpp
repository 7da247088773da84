/*
 * A text maps to one slot, and Find moves that slot from unused to hash noted to text held, never
 * back. There is no probing, so a lookup costs one hash and at most one text comparison.
 */
#include "platform/binding/ustring_share_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace binding {

namespace {

// Four units at a time; never 0.
uint64_t HashUnits(std::u16string_view units) {
    uint64_t h = 0x9E3779B97F4A7C15u ^ units.size();
    size_t i = 0;
    for (; i + 4 <= units.size(); i += 4) {
        uint64_t word;
        std::memcpy(&word, units.data() + i, sizeof word);
        h = (h ^ word) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
    }
    for (; i < units.size(); ++i) h = (h ^ units[i]) * 0x100000001B3u;
    h ^= h >> 29;
    // 0 marks a slot never used, so a text hashing to 0 would pass as met before on its first
    // call.
    return h == 0 ? 1 : h;
}

size_t SlotCount(size_t wanted) { return std::bit_ceil(std::max<size_t>(wanted, 2)); }

}  // namespace

UStringShareTable::UStringShareTable(size_t slots)
    : slots_(std::make_unique<Slot[]>(SlotCount(slots))), mask_(SlotCount(slots) - 1) {}

UStringShareTable::~UStringShareTable() = default;

bool UStringShareTable::Find(std::u16string_view units, UString& out) {
    if (units.size() <= UString::kInlineUnits) return false;
    const uint64_t hash = HashUnits(units);
    Slot& slot = slots_[hash & mask_];
    if (!slot.text.IsEmpty()) {
        if (slot.hash != hash || slot.text.View() != units) return false;
        out = slot.text;
        return true;
    }
    // Until a text is held, the slot remembers only the latest hash: texts A, B, A landing in one
    // slot overwrite each other and none is shared.
    if (slot.hash != hash) {
        slot.hash = hash;  // the first meeting
        return false;
    }
    slot.text = UString(units);
    ++shared_;
    out = slot.text;
    return true;
}

}  // namespace binding
