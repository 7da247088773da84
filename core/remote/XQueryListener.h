// The remote interface of a client's query listener: a live query hands it
// every change of its result; disposing (from the event-listener base) tells
// it that the source goes away.
#pragma once

#include <cstdint>

#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/type_description.h"

class XQueryListener : public binding::XEventListener {
public:
    // Method numbers on the wire: the listener's own method, then the one it
    // takes from the event-listener base.
    static constexpr uint32_t kUpdateQuery = 0;
    static constexpr uint32_t kDisposing = 1;

    // One-way: the changed objects. Callers catch and ignore
    // RbSystemException from it.
    virtual void updateQuery(const TwPropertySetUpdateList& changes) = 0;
};

// The key objects are asked with; the same on every call.
binding::InterfaceKey GetRikXQueryListener();
// "kelvarn.schedule.XQueryListener", registered by name at load
// (RegisterScheduleRoxTypes).
const binding::TypeDescription* GetXQueryListenerRoxType();

// out becomes the object's listener interface, or empty when the object is
// null or has none.
void QueryXQueryListener(binding::Reference<XQueryListener>& out, binding::XInterface* object);
