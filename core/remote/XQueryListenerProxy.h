// The server's side of a client's query listener: updateQuery goes one-way
// through the connection's invoker, disposing waits for its answer and
// ignores what the listener raised. A broken connection is RbSystemException.
// A list too large for one message of the runtime (a first result of many
// items with long texts) goes as several, in order: the peer would refuse
// it and end the connection, and a client that connects again would ask
// for the same result again. The listener hears the same entries in the
// same order; only a single entry beyond the limit still goes whole.
#pragma once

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

private:
    binding::InvocationRequest Request(uint32_t method, binding::Any argument);
    // Sends argument, the form of changes, or changes in parts when it is
    // too large.
    void SendInParts(const TwPropertySetUpdateList& changes, binding::Any argument);

    const binding::Reference<binding::XInvoker> invoker_;
    const binding::Any remoteObject_;
};
