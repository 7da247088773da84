/*
 * Walks its list once, forward; after the last object Next keeps returning null.
 */
#include "core/dataview/TwContainerCursor.h"

TwContainerCursor::~TwContainerCursor() = default;

bool TwContainerCursor::HasNext() { return next_ < objects_.size(); }

TwObject* TwContainerCursor::Next() {
    if (next_ >= objects_.size()) return nullptr;
    return objects_[next_++];
}
