#include "core/dataview/TwJobList.h"

#include <algorithm>
#include <cstddef>

bool TwJobList::Append(std::unique_ptr<TwJob> job) {
    if (jobs_.size() >= kMaxCount) return false;
    jobs_.push_back(std::move(job));
    return true;
}

TwJob* TwJobList::Get(uint16_t position) const {
    return position < jobs_.size() ? jobs_[position].get() : nullptr;
}

void TwJobList::DeleteRange(uint16_t start, uint16_t count) {
    if (count == 0 || start >= jobs_.size()) return;
    const size_t end = std::min<size_t>(size_t{start} + count, jobs_.size());
    // Destroyed in slot order before the slots go, as a caller walking the
    // list would see it.
    for (size_t i = start; i < end; ++i) jobs_[i].reset();
    jobs_.erase(jobs_.begin() + start, jobs_.begin() + static_cast<std::ptrdiff_t>(end));
}
