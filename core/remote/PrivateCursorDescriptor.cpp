/*
 * Clones a local cursor descriptor under its wrapper's lock, so the object cannot go away between
 * the class check and the copy, and wraps the clone for the caller.
 */
#include "core/remote/PrivateCursorDescriptor.h"

#include "core/remote/TwPropertySet.h"
#include "core/values/TwCursorDescriptor.h"
#include "platform/osl/mutex.h"

using binding::Reference;
using binding::XPropertyAccessor;

Reference<XPropertyAccessor> PrivateCursorDescriptor(const Reference<XPropertyAccessor>& configured) {
    TwPropertySet* local = TwPropertySet::CastTo(configured.get());
    if (local == nullptr) return configured;
    TwObject::Ptr copy;
    {
        osl::Guard guard(local->GetLock());
        const TwObject* object = local->GetWrappedObject();
        if (object == nullptr || object->GetClass() != GetTwCursorDescriptorClass()) return configured;
        copy = object->Clone();
    }
    Reference<XPropertyAccessor> out;
    // The last argument makes a new wrapper the owner of its object, which is why the clone is
    // released to it.
    TwPropertySet::GetWrapper(out, static_cast<binding::XInterface*>(nullptr), copy.release(), 1);
    return out;
}
