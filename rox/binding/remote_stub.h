// The serving side of a binding object offered to a peer: a counted adapter
// that holds the object and its interface type, offered to the runtime as
// {adapter, adapter table}, and the one stub dispatch function of every
// binding interface. A call with method index 4 + n carries a count and
// that many argument anys; the stub hands them to the interface type's
// InvokeMethod(n) and answers with the result any, or with the binding
// exception the object raised (RemoteException).
//
// Each binding interface is a runtime interface keyed by its own 16-byte
// id; its proxy table is the runtime's XInterface entries.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/tools/ref.h"
#include "rox/Rik.h"
#include "rox/RoxIfc.h"

#include <cstdint>

struct RoxRequest;

namespace binding {

class RemoteStub : private tools::RefCounted {
public:
    // Most arguments one call may carry.
    static constexpr uint32_t kMaxArguments = 256;
    static constexpr uint16_t kFirstMethod = 4;

    // An acquired reference {adapter, adapter table} for object.
    static RoxIfc Offer(const Reference<XInterface>& object, const TypeDescription* type);
    // Writes object as a reference parameter of the request: the null id
    // for none, a proxy's own id for one of the peer's objects, or a context
    // of a new adapter.
    static void Write(RoxRequest& request, const Reference<XInterface>& object, const TypeDescription* type);
    // The object behind an adapter reference, or empty for another one.
    static Reference<XInterface> Unwrap(const RoxIfc& ifc);

    static int Dispatch(RoxIfc* object, uint16_t methodIndex, RoxRequest* request);
    // The runtime key of an interface type (its id); false without one.
    static bool KeyOf(const TypeDescription* type, Rik& key);
    // Registers the type's key with the runtime unless it is known there.
    static void Register(const TypeDescription* type);
    static RoxMethodTable ProxyTable();

private:
    RemoteStub(Reference<XInterface> object, const TypeDescription* type)
        : object_(std::move(object)), type_(type) {}

    static int32_t QueryInterface(void* object, const Rik* key, RoxIfc* out);
    static int32_t Acquire(void* object);
    static int32_t Release(void* object);
    static void Serve(RemoteStub& stub, uint16_t methodIndex, RoxRequest& request);

    static const RoxMethod kTable[3];

    const Reference<XInterface> object_;
    const TypeDescription* const type_;
};

}  // namespace binding
