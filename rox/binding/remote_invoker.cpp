/*
 * Turns a call on a peer's object into a runtime request and its outcome into a result or a
 * binding exception. The method text becomes a position, Send wraps the arguments as runtime anys,
 * makes the request and then sorts out the pending exception, the failed send and the answer, in
 * that order. Invoke wraps this for callers that want the callee's own exception class back. Read
 * works the other way: it turns an object reference found in a request into a local object or a
 * new invoker.
 */
#include "rox/binding/remote_invoker.h"

#include "platform/binding/exceptions.h"
#include "rox/binding/remote_exception.h"
#include "rox/binding/remote_stub.h"
#include "rox/binding/remote_value.h"
#include "platform/binding/sequence.h"
#include "rox/ORoxSystemException.h"
#include "rox/ROX_Any.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxRequest.h"
#include "rox/RoxValueMarshal.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace binding {

namespace {

struct AnyDelete {
    void operator()(ROX_Any* any) const { ROX_deleteAny(any); }
};
using AnyHolder = std::unique_ptr<ROX_Any, AnyDelete>;

// The whole text must be decimal digits: "12" gives 12, while "", "-1" and "12a" raise
// RbSystemException. The upper bound keeps kFirstMethod + position within the 16-bit method index;
// with a first index of 4 the highest position is 65531.
uint32_t PositionOf(const UString& method) {
    const std::string text = method.ToBytes(UString::kCharsetUtf8);
    uint32_t position = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        position > 0xFFFFu - RemoteStub::kFirstMethod) {
        throw RbSystemException(u"remote call: the method is not a position");
    }
    return position;
}

UString Utf8(const char* text) { return UString::FromBytes(text ? text : "", UString::kCharsetUtf8); }

}  // namespace

// Gives back the proxy reference that the constructor took over.
RemoteInvoker::~RemoteInvoker() { RoxReleaseIfc(proxy_); }

bool RemoteInvoker::queryInterface(InterfaceKey key, Reference<XInterface>& out) {
    if (key == keys::kXInvoker) {
        out.Set(static_cast<XInvoker*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void RemoteInvoker::invokeOneway(const InvocationRequest& request) {
    (void)Send(PositionOf(request.method), request.arguments, true);
}

Any RemoteInvoker::invoke(const InvocationRequest& request) {
    return Send(PositionOf(request.method), request.arguments, false);
}

Any RemoteInvoker::Send(uint32_t position, const Sequence& args, bool oneWay) {
    if (args.ElementType() != AnyType() || args.Length() > RemoteStub::kMaxArguments) {
        throw RbSystemException(u"remote call: arguments are not a short sequence of anys");
    }
    auto* context = static_cast<RoxContext*>(proxy_.object);
    uint32_t count = static_cast<uint32_t>(args.Length());
    // Owns the converted arguments, so they are deleted on each way out of Send, a throw included.
    std::vector<AnyHolder> held;
    std::vector<ROX_Any*> anys;
    for (uint32_t i = 0; i < count; ++i) {
        held.emplace_back(RemoteValue::ToRoxAny(args.Element<Any>(i)));
        anys.push_back(held.back().get());
    }
    ROX_Any* result = nullptr;
    // The wire order is the argument count, the arguments, then the result. Two arguments give
    // four entries, or three for a one-way call, which has no result slot. Values and descs must
    // stay in step.
    std::vector<void*> values{&count};
    std::vector<RoxParamDesc> descs{{kRoxULong, RoxRequest::kIn, nullptr}};
    // Iterates by reference because values stores the address of each element; anys must not grow
    // or shrink from here until the request is done.
    for (ROX_Any*& any : anys) {
        values.push_back(&any);
        descs.push_back({kRoxAny, RoxRequest::kIn, nullptr});
    }
    if (!oneWay) {
        values.push_back(&result);
        descs.push_back({kRoxAny, RoxRequest::kOut, nullptr});
    }
    const auto index = static_cast<uint16_t>(RemoteStub::kFirstMethod + position);
    const int sent = ROX_request(context, index, oneWay ? RoxRequest::kOneWay : 0, values.data(), descs.data(),
                                 static_cast<int32_t>(values.size()));
    // Takes ownership before the checks below, so an answer is freed even when one of them throws.
    AnyHolder answer(result);
    void* value = nullptr;
    const RoxTypeInfo* type = nullptr;
    // Looked at before sent, so that a failure with a known cause is reported with its own text
    // rather than the general one.
    if (RoxExceptionRegistry::TakePendingException(&value, &type)) {
        struct Free {
            void* value;
            ~Free() { ROX_freeException(value); }
        } free{value};
        // The callee itself threw. Its class name travels as the string target, which Invoke uses
        // to raise the class again.
        if (type == RemoteException::Type()) {
            const auto* carried = static_cast<const RemoteException*>(value);
            Any target;
            target.SetString(carried->TypeName());
            throw InvocationTargetException(carried->Message(), {}, target);
        }
        UString message = Utf8(type ? type->name : "remote call failed");
        if (type == ROX_ORoxSystemException_getTypeInfo()) {
            message = Utf8(static_cast<const ORoxSystemException*>(value)->GetMessage());
        }
        throw RbSystemException(message);
    }
    // The request failed without leaving an exception to explain it.
    if (!sent) throw RbSystemException(u"remote call failed");
    Any out;
    // A one-way call leaves the answer null, and the caller gets an empty any.
    if (answer) (void)RemoteValue::TakeFromRoxAny(answer.get(), out);
    return out;
}

Any RemoteInvoker::Invoke(XInvoker& invoker, const TypeDescription* type, uint32_t position, const Sequence& args) {
    InvocationRequest request;
    request.interfaceType = type;
    request.method = UString::FromBytes(std::to_string(position), UString::kCharsetUtf8);
    request.arguments = args;
    try {
        return invoker.invoke(request);
    } catch (const InvocationTargetException& raised) {
        UString name;
        // A target that is not a string names no class, so the original exception goes on
        // unchanged.
        if (!raised.Target().GetString(name)) throw;
        RemoteException::Raise(name, raised.Message(), 0);
    }
}

Reference<XInterface> RemoteInvoker::Read(RoxRequest& request, const TypeDescription* type) {
    RoxContextId id = kRoxNullContextId;
    marshalFunctionContextId(&id, &request, 0);
    // With a word count other than 1, data holds a pointer to allocated words, freed here on every
    // return. It must stay until the context has been created from the id.
    struct Words {
        RoxContextId& id;
        ~Words() {
            if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
        }
    } words{id};
    if (id.id == -1) return {};
    RemoteStub::Register(type);
    Rik key{};
    const bool keyed = RemoteStub::KeyOf(type, key);
    RoxIfc ifc{nullptr, nullptr};
    if (!ROX_createVirtualContext(id, &request, keyed ? &key : nullptr, RemoteStub::ProxyTable(), &ifc) ||
        !ifc.object) {
        return {};
    }
    // The reference led back to an object of this process: the caller gets the object itself, and
    // the runtime reference just acquired is given back.
    if (Reference<XInterface> own = RemoteStub::Unwrap(ifc)) {
        RoxReleaseIfc(ifc);
        return own;
    }
    RemoteValue::Register();
    // From here the invoker owns ifc and releases it when it goes.
    Reference<XInvoker> invoker(new RemoteInvoker(ifc, type));
    if (const ProxyFactory* factory = type ? FindProxyFactory(type->Key()) : nullptr) {
        return factory->CreateProxy(invoker, Any());
    }
    return Reference<XInterface>(static_cast<XInterface*>(invoker.get()));
}

}  // namespace binding
