// The seam to the remote-object runtime. A proxy turns a call into an
// InvocationRequest and hands it to the invoker of its connection; the
// runtime implements XInvoker, and asks the proxy factory registered under an
// interface key to make a proxy for an object a peer passes in.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

namespace binding {

struct InvocationRequest {
    Reference<XInterface> source;             // the proxy's interface
    Any remoteObject;                         // names the object on the other side
    const TypeDescription* interfaceType = nullptr;
    UString method;
    Sequence arguments{AnyType()};            // one any per argument, in order
};

class XInvoker : public virtual XInterface {
public:
    // Sends the request and does not wait. RbSystemException when the
    // connection is broken.
    virtual void invokeOneway(const InvocationRequest& request) = 0;
    // Sends the request and waits for the result. The callee's exception
    // arrives as InvocationTargetException, a broken connection as
    // RbSystemException.
    virtual Any invoke(const InvocationRequest& request) = 0;
};

class ProxyFactory {
public:
    virtual ~ProxyFactory() = default;
    // A proxy for remoteObject that calls through invoker; empty on failure.
    virtual Reference<XInterface> CreateProxy(const Reference<XInvoker>& invoker, const Any& remoteObject) const = 0;
};

// Factories are owned by their registrants and must stay alive while
// registered. Registering a key again replaces the earlier factory.
void RegisterProxyFactory(InterfaceKey key, const ProxyFactory* factory);
// Removes the entry only when it is this factory.
void UnregisterProxyFactory(InterfaceKey key, const ProxyFactory* factory);
const ProxyFactory* FindProxyFactory(InterfaceKey key);

}  // namespace binding
