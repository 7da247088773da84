/*
 * Deletes a range of in-trays, cutting count to the slots left before adding, so start + count
 * cannot overflow.
 */
#include "client/reminders/TwInTrayList.h"

#include <algorithm>

void TwInTrayList::Remove(size_t start, size_t count) {
    if (start >= trays_.size()) return;
    const size_t end = start + std::min(count, trays_.size() - start);
    trays_.erase(trays_.begin() + static_cast<std::ptrdiff_t>(start),
                 trays_.begin() + static_cast<std::ptrdiff_t>(end));
}
