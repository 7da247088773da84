// The calling side of a peer's binding object: the one generic proxy, an
// XInvoker over the runtime proxy of the object. Each call sends its
// arguments as runtime anys under method index 4 + its position and reads
// one result any. The method of an InvocationRequest is the position in
// the interface as decimal text. A callee's exception arrives as
// InvocationTargetException whose target is a string any with the remote
// name of the callee's exception class; Invoke raises it as that class.
// A broken connection is RbSystemException.
#pragma once

#include "platform/binding/invoker.h"
#include "platform/binding/remote_object.h"
#include "rox/RoxIfc.h"

#include <cstdint>

struct RoxRequest;

namespace binding {

class RemoteInvoker : public RemoteObject, public XInvoker {
public:
    // Takes over the acquired proxy reference.
    RemoteInvoker(RoxIfc proxy, const TypeDescription* type) : proxy_(proxy), type_(type) {}

    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override;
    void invokeOneway(const InvocationRequest& request) override;
    Any invoke(const InvocationRequest& request) override;

    // The call at position with args on any invoker; a callee's exception
    // is raised as its own class.
    static Any Invoke(XInvoker& invoker, const TypeDescription* type, uint32_t position, const Sequence& args);

    const RoxIfc& GetProxy() const { return proxy_; }

    // Reads a reference parameter of the request: empty for the null id,
    // this process's own object when it comes back, else a proxy made by
    // the proxy factory of the type's key, or the invoker itself.
    static Reference<XInterface> Read(RoxRequest& request, const TypeDescription* type);

protected:
    ~RemoteInvoker() override;

private:
    Any Send(uint32_t position, const Sequence& args, bool oneWay);

    const RoxIfc proxy_;
    const TypeDescription* const type_;
};

}  // namespace binding
