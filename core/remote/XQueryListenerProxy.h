// The server's side of a client's query listener: updateQuery goes one-way
// through the connection's invoker, disposing waits for its answer and
// ignores what the listener raised. A broken connection is RbSystemException.
// A list too large for one message of the runtime (a first result of many
// items with long texts) goes as several, in order: the peer would refuse
// it and end the connection, and a client that connects again would ask
// for the same result again. The listener hears the same entries in the
// same order; only a single entry beyond the limit still goes whole.
//
// One-way calls have no end of their own: a sender that writes faster than
// the client reads would fill the connection's send queue until the runtime
// closes it. SendChanges lets such a sender pace itself by the peer's
// answers.
#pragma once

#include <cstdint>

#include "core/remote/XQueryListener.h"
#include "platform/binding/any.h"
#include "platform/binding/invoker.h"
#include "platform/binding/remote_object.h"

class XQueryListenerProxy final : public binding::RemoteObject, public XQueryListener {
public:
    XQueryListenerProxy(binding::Reference<binding::XInvoker> invoker, binding::Any remoteObject);

    // Makes a proxy for each listener a peer hands over; registered under
    // the listener's key with its type.
    static const binding::ProxyFactory& GetFactory();

    // The listener's key and the event-listener key give the proxy itself.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    void updateQuery(const TwPropertySetUpdateList& changes) override;
    void disposing(const binding::EventObject& event) override;

    // Sends changes as updateQuery does and returns the bytes of their
    // form. With acknowledged the call waits for the peer's answer (the last
    // part's, for a list sent in parts): everything sent before it on the
    // connection has then been read. What the listener raised is ignored,
    // as for a one-way call.
    uint64_t SendChanges(const TwPropertySetUpdateList& changes, bool acknowledged);

private:
    binding::InvocationRequest Request(uint32_t method, binding::Any argument);
    // Sends argument, the form of changes, or changes in parts when it is
    // too large (each part answered when answered is set); the bytes sent.
    uint64_t SendInParts(const TwPropertySetUpdateList& changes, binding::Any argument, bool acknowledged,
                         bool answered);
    void Send(binding::Any argument, bool answered);

    const binding::Reference<binding::XInvoker> invoker_;
    const binding::Any remoteObject_;
};
