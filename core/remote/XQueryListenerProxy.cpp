/*
 * Carries calls on a client's listener over the connection's invoker. updateQuery and SendChanges
 * encode the list once and pass it to SendInParts, which either sends it whole or cuts it and
 * calls itself on each part; Send then picks the one-way or the waiting call. Request wraps each
 * argument with the remote object, the type and the method number. The proxy holds no state that
 * changes between calls.
 */
#include "core/remote/XQueryListenerProxy.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/remote/TwScheduleRoxTypes.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/interface_id.h"
#include "rox/RoxLimits.h"

namespace {

class Factory final : public binding::ProxyFactory {
public:
    binding::Reference<binding::XInterface> CreateProxy(const binding::Reference<binding::XInvoker>& invoker,
                                                        const binding::Any& remoteObject) const override {
        // Without an invoker no proxy is made, because Send and disposing use invoker_ without
        // testing it.
        if (!invoker) return {};
        return binding::Reference<binding::XInterface>(
            static_cast<XQueryListener*>(new XQueryListenerProxy(invoker, remoteObject)));
    }
};

}  // namespace

XQueryListenerProxy::XQueryListenerProxy(binding::Reference<binding::XInvoker> invoker, binding::Any remoteObject)
    : invoker_(std::move(invoker)), remoteObject_(std::move(remoteObject)) {}

const binding::ProxyFactory& XQueryListenerProxy::GetFactory() {
    static const Factory factory;
    return factory;
}

bool XQueryListenerProxy::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    // XQueryListener derives from the event listener, so the same pointer serves both keys; other
    // keys go to the RemoteObject base.
    if (key == GetRikXQueryListener() || key == binding::keys::kXEventListener) {
        out.Set(static_cast<XQueryListener*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// The invoker finds the method by its number, written as text: the binding
// names every method that way on both ends, these two as well.
binding::InvocationRequest XQueryListenerProxy::Request(uint32_t method, binding::Any argument) {
    binding::InvocationRequest request;
    request.source = binding::Reference<binding::XInterface>(static_cast<XQueryListener*>(this));
    request.remoteObject = remoteObject_;
    request.interfaceType = GetXQueryListenerRoxType();
    request.method = binding::UString::FromBytes(std::to_string(method), binding::UString::kCharsetUtf8);
    request.arguments = binding::Sequence(binding::AnyType(), 1);
    request.arguments.Element<binding::Any>(0) = std::move(argument);
    return request;
}

void XQueryListenerProxy::updateQuery(const TwPropertySetUpdateList& changes) {
    binding::Any argument;
    ListToAny(argument, changes);
    (void)SendInParts(changes, std::move(argument), false, false);
}

uint64_t XQueryListenerProxy::SendChanges(const TwPropertySetUpdateList& changes, bool acknowledged) {
    binding::Any argument;
    ListToAny(argument, changes);
    return SendInParts(changes, std::move(argument), acknowledged, false);
}

// Only an exception raised by the listener is swallowed. A failure of the connection passes
// through to the caller, in both the one-way and the waiting case.
void XQueryListenerProxy::Send(binding::Any argument, bool answered) {
    if (!answered) {
        invoker_->invokeOneway(Request(kUpdateQuery, std::move(argument)));
        return;
    }
    try {
        (void)invoker_->invoke(Request(kUpdateQuery, std::move(argument)));
    } catch (const binding::InvocationTargetException&) {
        // The list reached the listener; its own trouble is its own.
    }
}

uint64_t XQueryListenerProxy::SendInParts(const TwPropertySetUpdateList& changes, binding::Any argument,
                                          bool acknowledged, bool answered) {
    const uint16_t count = changes.Count();
    const auto* block = argument.ValueAs<TwPropertySetUpdateBlock>(GetTwPropertySetUpdateBlockRoxType());
    // An argument that holds no block counts as 0 bytes and is sent whole.
    const uint64_t bytes = block != nullptr ? block->bytes.size() : 0;
    // A quarter of the message limit leaves the rest of the request ample room.
    const uint64_t room = std::max<uint64_t>(RoxLimits::GetMessageBytes() / 4, 1);
    // A single entry cannot be cut further, so the count test also ends the recursion.
    if (bytes <= room || count <= 1) {
        Send(std::move(argument), acknowledged);
        return bytes;
    }
    // Parts of about room each by their entries' count; one that is still
    // larger (its entries larger than the others) is cut again.
    const uint64_t parts = std::min<uint64_t>((bytes + room - 1) / room, count);
    uint16_t sent = 0;
    uint64_t total = 0;
    // If a part throws, the earlier parts have already been sent and the later ones are not.
    for (uint64_t part = 1; part <= parts; ++part) {
        // There are at least 2 parts and at most one per entry, so no part is empty and each is
        // smaller than the whole. With 250 bytes, a room of 100 and 10 entries there are 3 parts,
        // ending at entries 3, 6 and 10.
        const auto end = static_cast<uint16_t>(count * part / parts);
        TwPropertySetUpdateList list;
        for (uint16_t i = sent; i < end; ++i) list.Append(*changes.At(i));
        binding::Any partArgument;
        ListToAny(partArgument, list);
        // The acknowledgement is asked of the last part alone; if that part is cut again, it moves
        // to the last piece of it, so the wait comes after everything else was sent.
        total += SendInParts(list, std::move(partArgument), answered || (acknowledged && part == parts), answered);
        sent = end;
    }
    return total;
}

void XQueryListenerProxy::disposing(const binding::EventObject& event) {
    try {
        (void)invoker_->invoke(Request(kDisposing, binding::Any(binding::EventObjectType(), &event)));
    } catch (const binding::InvocationTargetException&) {
        // The listener's own trouble does not disturb the server.
    }
}
