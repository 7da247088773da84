// Walks a busy-range list by position: First starts at the beginning, Next
// steps on; both give null past the end, where the position stays at the
// count. The list must outlive the iterator and not change under it.
#pragma once

#include <cstddef>

#include "client/itemforms/TwBusyRangeList.h"

class TwBusyRangeIterator {
public:
    explicit TwBusyRangeIterator(const TwBusyRangeList& list) : list_(&list) {}

    const TwBusyRange* First() {
        index_ = 0;
        return Current();
    }
    const TwBusyRange* Next() {
        if (index_ < list_->Count()) ++index_;
        return Current();
    }
    size_t GetIndex() const { return index_; }

private:
    const TwBusyRange* Current() const { return index_ < list_->Count() ? (*list_)[index_] : nullptr; }

    const TwBusyRangeList* list_;
    size_t index_ = 0;
};
