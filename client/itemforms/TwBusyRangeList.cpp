#include "client/itemforms/TwBusyRangeList.h"

#include <algorithm>

void TwBusyRangeList::InsertSorted(const TwBusyRange* range) {
    const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const TwBusyRange* entry) {
        return entry->StartDate > range->StartDate ||
               (entry->StartDate == range->StartDate && entry->EndDate > range->EndDate);
    });
    entries_.insert(at, range);
}

bool TwBusyRangeList::Remove(const TwBusyRange* range) {
    const auto last = std::find(entries_.rbegin(), entries_.rend(), range);
    if (last == entries_.rend()) return false;
    entries_.erase(std::next(last).base());
    return true;
}
