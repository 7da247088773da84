/*
 * Gathers the items and notices of an import, counting each one but storing them only up to fixed
 * limits, so the totals stay right after the lists stop growing.
 */
#include "core/vcal/TwImportPlan.h"

#include <utility>

void TwImportPlan::Add(Item item) {
    ++counts_[static_cast<size_t>(item.action)];
    // Noted before the limit applies, so a moving replacement counts even if it is not stored.
    if (item.action == Action::kReplace && item.Moves()) moves_ = true;
    std::vector<Item>& list = items_[static_cast<size_t>(item.action)];
    if (list.size() < kMaxItems) list.push_back(std::move(item));
}

void TwImportPlan::AddTold(const binding::UString& name, const binding::UString& calendarUrl) {
    ++notices_;
    if (toldSeen_.size() >= kMaxToldCounted) return;
    // A repeated URL raises notices_ again but is listed once.
    if (!toldSeen_.insert(std::u16string(calendarUrl.View())).second) return;
    if (told_.size() < kMaxTold) told_.push_back({name, calendarUrl});
}

uint32_t TwImportPlan::CountChanges() const {
    uint32_t changes = 0;
    for (size_t i = 0; i < kActionCount; ++i) {
        // Refused items change nothing: 3 replaced and 2 refused give 3.
        if (static_cast<Action>(i) != Action::kRefuse) changes += counts_[i];
    }
    return changes;
}
