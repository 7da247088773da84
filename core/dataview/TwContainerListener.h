// What a container tells the levels and live queries above it: an object
// changed, arrived or is about to go. Every container level implements this
// to pass a change made in the stored container upwards.
#pragma once

#include "core/values/TwPropertyValue.h"

class TwContainerListener {
public:
    virtual ~TwContainerListener();

    // Both lists hold only the properties that changed, entry by entry in
    // the same order.
    virtual void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                               const TwPropertyValueList& changed) = 0;
    virtual void ObjectInserted(TwObject* object) = 0;
    // Called while the object still exists.
    virtual void ObjectRemoved(TwObject* object) = 0;

    // True for a listener that hears its notices later, on a thread of the
    // listener list's own and about a copy of the object as it was, so that
    // the writer does not wait for it (a live query whose client is in
    // another process). Read without a lock, on the writer's thread.
    virtual bool HearsLater() const { return false; }
};
