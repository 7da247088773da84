/*
 * Keeps texts in individually allocated slots, so a pointer from At stays valid while other slots
 * are added or removed, until its own slot is deleted.
 */
#include "core/values/TwStringList.h"

#include <algorithm>

const binding::UString* TwStringList::At(uint16_t index) const {
    return index < items_.size() ? items_[index].get() : nullptr;
}

bool TwStringList::Append(const binding::UString& text) {
    if (items_.size() >= kMaxCount) return false;
    items_.push_back(std::make_unique<binding::UString>(text));
    return true;
}

bool TwStringList::AppendEmpty() {
    if (items_.size() >= kMaxCount) return false;
    items_.emplace_back();
    return true;
}

void TwStringList::DeleteRange(uint16_t start, uint16_t count) {
    if (count == 0 || start >= items_.size()) return;
    // Added as size_t because 16 bits could wrap: 65,000 + 1,000 would become 464.
    const size_t end = std::min<size_t>(items_.size(), size_t{start} + count);
    items_.erase(items_.begin() + start, items_.begin() + static_cast<std::ptrdiff_t>(end));
}

uint16_t TwStringList::Find(const binding::UString& text) const {
    // With at most 65,535 entries the highest index is 65,534, so kNotFound never names a real
    // slot.
    for (size_t i = items_.size(); i > 0; --i) {
        if (items_[i - 1] && *items_[i - 1] == text) return static_cast<uint16_t>(i - 1);
    }
    return kNotFound;
}
