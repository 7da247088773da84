// Interface references: XInterface, the root every remote interface derives
// from (virtually, so an object has one XInterface however many interfaces it
// implements), and Reference<T>, the counted holder of an interface pointer.
#pragma once

#include "platform/binding/interface_id.h"
#include "platform/tools/ref.h"

namespace binding {

class RemoteObject;
struct ClassRecord;

// The counted holder of an interface: the tools layer's one reference
// template, which counts interfaces through acquire/release.
template <class T>
using Reference = tools::Ref<T>;

class XInterface {
public:
    virtual void acquire() noexcept = 0;
    // The object may be gone when this returns.
    virtual void release() noexcept = 0;
    // True with out set to the interface when the object offers the
    // interface of key; otherwise false with out empty.
    virtual bool queryInterface(InterfaceKey key, Reference<XInterface>& out) = 0;
    // The object when its class record, or an ancestor of it, is record;
    // otherwise null.
    virtual RemoteObject* castTo(const ClassRecord* record) = 0;

protected:
    virtual ~XInterface() = default;
};

// Asks a possibly null object for an interface; empty when it has none.
inline Reference<XInterface> QueryInterface(XInterface* object, InterfaceKey key) {
    Reference<XInterface> out;
    if (object && !object->queryInterface(key, out)) out.Clear();
    return out;
}

// Typed form: empty also when what the object answers is not a T.
template <class T>
Reference<T> QueryInterfaceAs(XInterface* object, InterfaceKey key) {
    const Reference<XInterface> found = QueryInterface(object, key);
    return Reference<T>(dynamic_cast<T*>(found.get()));
}

}  // namespace binding
