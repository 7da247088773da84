// The busy ranges the free/busy view draws and searches: pointers to ranges
// that belong to the participants' queries, kept in ascending order of start
// and, for equal starts, of end (shorter first), the order the view's painting
// and free-slot search were made for; the core's own ordering
// (TwBusyRange::InsertSorted) puts the longer first. The list never owns or
// deletes its entries.
#pragma once

#include <cstddef>
#include <vector>

#include "core/dataview/TwBusyRange.h"

class TwBusyRangeList {
public:
    using const_iterator = std::vector<const TwBusyRange*>::const_iterator;

    // Before the first entry that starts later, or starts together and ends
    // later; equal ranges keep their order of insertion.
    void InsertSorted(const TwBusyRange* range);
    // Takes out the last entry that is range; false when there is none.
    bool Remove(const TwBusyRange* range);
    // Takes out the entries first .. first + count - 1 (as far as there are
    // any). The ranges stay: their participants' queries own and delete them.
    void DeleteRange(size_t first, size_t count);
    void Clear() { entries_.clear(); }

    size_t Count() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.empty(); }
    const TwBusyRange* operator[](size_t index) const { return entries_[index]; }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    std::vector<const TwBusyRange*> entries_;
};
