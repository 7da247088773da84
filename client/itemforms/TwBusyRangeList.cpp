/*
 * Keeps the pointer list in order by a linear search on each insertion.
 */
#include "client/itemforms/TwBusyRangeList.h"

#include <algorithm>
#include <cstddef>

void TwBusyRangeList::InsertSorted(const TwBusyRange* range) {
    const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const TwBusyRange* entry) {
        return entry->GetStart() > range->GetStart() ||
               (entry->GetStart() == range->GetStart() && entry->GetEnd() > range->GetEnd());
    });
    entries_.insert(at, range);
}

bool TwBusyRangeList::Remove(const TwBusyRange* range) {
    const auto last = std::find(entries_.rbegin(), entries_.rend(), range);
    if (last == entries_.rend()) return false;
    // A reverse iterator's base() is one past its element, so one more step gives the forward
    // iterator to the element itself.
    entries_.erase(std::next(last).base());
    return true;
}

void TwBusyRangeList::DeleteRange(size_t first, size_t count) {
    if (first >= entries_.size()) return;
    // Clamping count first avoids an overflowing sum: first 2, count 5 of 4 entries gives last 4.
    const size_t last = first + std::min(count, entries_.size() - first);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(first),
                   entries_.begin() + static_cast<std::ptrdiff_t>(last));
}
