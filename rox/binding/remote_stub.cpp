#include "rox/binding/remote_stub.h"

#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/interface_id.h"
#include "rox/binding/remote_exception.h"
#include "rox/binding/remote_invoker.h"
#include "rox/binding/remote_value.h"
#include "platform/binding/sequence.h"
#include "rox/ORoxSystemException.h"
#include "rox/ROX_Any.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequest.h"
#include "rox/RoxValueMarshal.h"
#include "rox/XInterface.h"

#include <memory>
#include <utility>
#include <vector>

namespace binding {

namespace {

struct AnyDelete {
    void operator()(ROX_Any* any) const { ROX_deleteAny(any); }
};
using AnyHolder = std::unique_ptr<ROX_Any, AnyDelete>;

const RoxMethod kProxyTable[3] = {
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_queryInterface),
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_acquire),
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_release),
};

}  // namespace

const RoxMethod RemoteStub::kTable[3] = {
    reinterpret_cast<RoxMethod>(&RemoteStub::QueryInterface),
    reinterpret_cast<RoxMethod>(&RemoteStub::Acquire),
    reinterpret_cast<RoxMethod>(&RemoteStub::Release),
};

RoxMethodTable RemoteStub::ProxyTable() { return kProxyTable; }

int32_t RemoteStub::QueryInterface(void*, const Rik*, RoxIfc*) { return 0; }

int32_t RemoteStub::Acquire(void* object) {
    return static_cast<int32_t>(static_cast<RemoteStub*>(object)->RefCounted::Acquire());
}

// The stub goes with its last reference.
int32_t RemoteStub::Release(void* object) {
    return static_cast<int32_t>(static_cast<RemoteStub*>(object)->RefCounted::Release());
}

RoxIfc RemoteStub::Offer(const Reference<XInterface>& object, const TypeDescription* type) {
    RemoteValue::Register();
    auto* stub = new RemoteStub(object, type);
    stub->RefCounted::Acquire();
    return RoxIfc{stub, kTable};
}

Reference<XInterface> RemoteStub::Unwrap(const RoxIfc& ifc) {
    if (ifc.methodTable != kTable || !ifc.object) return {};
    return static_cast<RemoteStub*>(ifc.object)->object_;
}

bool RemoteStub::KeyOf(const TypeDescription* type, Rik& key) {
    if (!type || type->Kind() != TypeClass::Interface) return false;
    const std::optional<InterfaceId> id = IdOf(type->Key());
    if (!id) return false;
    key.data1 = id->data1;
    key.data2 = id->data2;
    key.data3 = id->data3;
    for (size_t i = 0; i < 8; ++i) key.data4[i] = id->data4[i];
    return true;
}

void RemoteStub::Register(const TypeDescription* type) {
    Rik key{};
    if (KeyOf(type, key) && !ROX_getVmt(&key)) ROX_registerInterface(&key, kProxyTable, &Dispatch);
}

void RemoteStub::Write(RoxRequest& request, const Reference<XInterface>& object, const TypeDescription* type) {
    RoxContextId id = kRoxNullContextId;
    if (object) {
        if (auto* invoker = dynamic_cast<RemoteInvoker*>(object.get())) {
            // One of the peer's objects (or another peer's) goes on as its proxy.
            RoxIfc proxy = invoker->GetProxy();
            id = ROX_createContext(&proxy, &Dispatch, kProxyTable, &request);
        } else {
            RoxIfc offered = Offer(object, type);
            id = ROX_createContext(&offered, &Dispatch, kProxyTable, &request);
            RoxReleaseIfc(offered);
        }
    }
    marshalFunctionContextId(&id, &request, 1);
}

int RemoteStub::Dispatch(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
    if (methodIndex < kFirstMethod) return RoxServeXInterface(object, methodIndex, request);
    if (!object || object->methodTable != kTable || !request) return 0;
    Serve(*static_cast<RemoteStub*>(object->object), methodIndex, *request);
    return 1;
}

void RemoteStub::Serve(RemoteStub& stub, uint16_t methodIndex, RoxRequest& request) {
    Any result;
    try {
        uint32_t count = 0;
        const RoxParamDesc countDesc = {kRoxULong, RoxRequest::kOut, nullptr};
        void* countValue[] = {&count};
        request.ReadParameters(countValue, &countDesc, 1, RoxRequest::kOut);
        // Every any takes bytes, so the message bounds the count as well.
        if (count > kMaxArguments || count > request.parameterStream.Remaining()) RoxThrowMarshalError();
        Sequence args(AnyType(), count);
        const RoxParamDesc anyDesc = {kRoxAny, RoxRequest::kOut, nullptr};
        for (uint32_t i = 0; i < count; ++i) {
            ROX_Any* read = nullptr;
            void* value[] = {&read};
            try {
                request.ReadParameters(value, &anyDesc, 1, RoxRequest::kOut);
            } catch (...) {
                ROX_deleteAny(read);
                throw;
            }
            AnyHolder held(read);
            if (!RemoteValue::TakeFromRoxAny(read, args.Element<Any>(i))) RoxThrowMarshalError();
        }
        // The answer starts on an empty stream.
        request.Unmarshal(nullptr, nullptr, 0, RoxRequest::kOut);
        try {
            stub.type_->InvokeMethod(result, stub.object_.get(), methodIndex - kFirstMethod, args);
        } catch (const Exception& thrown) {
            RemoteValue::Register();
            const RemoteException carried(thrown);
            ROX_setException(&carried, RemoteException::kName);
        }
    } catch (const ORoxException& failure) {
        ROX_setException(&failure, failure.GetName());
    }
    AnyHolder answer(RemoteValue::ToRoxAny(std::move(result)));
    ROX_Any* out = answer.get();
    void* values[] = {&out};
    const RoxParamDesc resultDesc = {kRoxAny, RoxRequest::kIn, nullptr};
    ROX_marshal(&request, values, &resultDesc, 1);
    ROX_executeRequest(&request);
}

}  // namespace binding
