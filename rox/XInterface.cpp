/*
 * Implements the three root methods for both ends of a connection, and the cell helpers that other
 * interfaces reuse. A proxy counts its holders locally, asks the peer only for interfaces other
 * than its own, and tells it of the release that ends the proxy. Objects travel as context ids:
 * writing a cell makes a context for its object, and reading one fills the cell from the id. An
 * implementation's exception becomes pending in the local wrapper and is raised again in the stub,
 * which still answers.
 */
#include "rox/XInterface.h"

#include "platform/osl/interlocked.h"
#include "rox/ORoxSystemException.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using QueryInterfaceMethod = int32_t (*)(void* object, const Rik* key, RoxIfc* out);

constexpr RoxTypeInfo kType = {sizeof(RoxIfc), kRoxInterface, "XInterface", "kelvarn.rox",
                               ROX_initFunctionXInterface, ROX_marshalFunctionXInterface, nullptr, nullptr};

const RoxMethod kProxyTable[] = {
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_queryInterface),
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_acquire),
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_release),
};

const RoxMethod kLocalTable[] = {
    reinterpret_cast<RoxMethod>(&_XInterface_queryInterface),
    reinterpret_cast<RoxMethod>(&_XInterface_acquire),
    reinterpret_cast<RoxMethod>(&_XInterface_release),
};

void FreeIdWords(RoxContextId& id) {
    if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
    id.data = 0;
}

}  // namespace

const RoxParamDesc kRoxQueryInterfaceProxy[3] = {
    {kRoxStruct, RoxRequest::kIn, ROX_marshalFunction_RIK},
    {kRoxInterface, RoxRequest::kOut, marshalFunctionContextId},
    {kRoxBoolean, RoxRequest::kOut, nullptr},
};
const RoxParamDesc kRoxQueryInterfaceStub[3] = {
    {kRoxStruct, RoxRequest::kOut, ROX_marshalFunction_RIK},
    {kRoxInterface, RoxRequest::kIn, marshalFunctionContextId},
    {kRoxBoolean, RoxRequest::kIn, nullptr},
};

const RoxMethod* RoxXInterfaceProxyTable() { return kProxyTable; }
const RoxMethod* RoxXInterfaceLocalTable() { return kLocalTable; }

void RoxRegisterXInterface() {
    ROX_registerType(ROX__RIK_getTypeInfo());
    ROX_registerInterface(&kXInterfaceKey, kProxyTable, ROX_stubDispatchXInterface);
    ROX_registerType(&kType);
}

// An empty holder returns without looking at pending exceptions. Otherwise the cell is cleared
// first, so it holds no stale pair when ROX_handleException throws; an exception other than a
// system one leaves the destructor, which noexcept(false) permits.
RoxIfcHolder::~RoxIfcHolder() noexcept(false) {
    if (!object) return;
    RoxReleaseIfc(*this);
    object = nullptr;
    methodTable = nullptr;
    try {
        ROX_handleException(1);
    } catch (const ORoxSystemException&) {
    }
}

// Flag 0 empties a live cell; another flag treats the cell as raw memory and overwrites it without
// a release, so a reference still held there would be lost.
void RoxInitInterfaceCell(void* cell, const void* source, int flag, const Rik& key) {
    auto* target = static_cast<RoxIfc*>(cell);
    if (flag == 0) {
        RoxReleaseIfc(*target);
        *target = RoxIfc{nullptr, nullptr};
        return;
    }
    *target = RoxIfc{nullptr, nullptr};
    // Asking the source for key, rather than copying its pair, gives the cell the table of this
    // interface and a counted reference of its own.
    const auto* from = static_cast<const RoxIfc*>(source);
    if (!from || !from->object || !from->methodTable) return;
    (void)reinterpret_cast<QueryInterfaceMethod>(from->methodTable[0])(from->object, &key, target);
}

// A nonzero direction writes the cell, 0 reads it. An empty cell is written as the null id, and an
// id of -1 is read as an empty cell with success.
int RoxMarshalInterfaceCell(void* cell, RoxRequest* request, int direction, const Rik& key,
                            RoxStubDispatch dispatch, RoxMethodTable proxyTable) {
    if (!cell || !request) RoxThrowMarshalError();
    auto* ifc = static_cast<RoxIfc*>(cell);
    if (direction != 0) {
        RoxContextId id = ifc->object ? ROX_createContext(ifc, dispatch, proxyTable, request) : kRoxNullContextId;
        return marshalFunctionContextId(&id, request, 1);
    }
    RoxContextId id = kRoxNullContextId;
    marshalFunctionContextId(&id, request, 0);
    // Frees the id's words on each way out from here, including a throw from the calls below.
    struct Words {
        RoxContextId& id;
        ~Words() { FreeIdWords(id); }
    } words{id};
    // The old reference goes only after the id has been read, so a malformed message leaves the
    // cell as it was.
    RoxReleaseIfc(*ifc);
    *ifc = RoxIfc{nullptr, nullptr};
    if (id.id == -1) return 1;
    return ROX_createVirtualContext(id, request, &key, proxyTable, ifc);
}

int RoxServeXInterface(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
    switch (methodIndex) {
        case kRoxQueryInterface:
            return ROX_unmarshalMethod_XInterface_queryInterface(object, request);
        case kRoxAcquire:
            return ROX_unmarshalMethod_XInterface_acquire(object, request);
        case kRoxRelease:
            return ROX_unmarshalMethod_XInterface_release(object, request);
        default:
            return 0;
    }
}

ROX_EXPORT const RoxTypeInfo* ROX_XInterface_getTypeInfo() { return &kType; }

ROX_EXPORT void ROX_initFunctionXInterface(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    RoxInitInterfaceCell(cell, source, flag, kXInterfaceKey);
}

ROX_EXPORT int ROX_marshalFunctionXInterface(void* cell, RoxRequest* request, int direction) {
    return RoxMarshalInterfaceCell(cell, request, direction, kXInterfaceKey, ROX_stubDispatchXInterface, kProxyTable);
}

ROX_EXPORT int ROX_stubDispatchXInterface(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
    return RoxServeXInterface(object, methodIndex, request);
}

ROX_EXPORT int32_t ROX_marshalMethod_XInterface_queryInterface(void* context, const Rik* key, RoxIfc* out) {
    auto* proxy = static_cast<RoxContext*>(context);
    if (!proxy || !key || !out) return 0;
    const RoxMethodTable wanted = ROX_getVmt(key);
    if (!wanted) return 0;
    // This proxy already has the table asked for, so the answer is the proxy itself with one more
    // holder and no request: a count of 2 becomes 3.
    if (wanted == proxy->methodTable) {
        RoxReleaseIfc(*out);
        *out = RoxIfc{proxy->object, wanted};
        osl::InterlockedIncrement(proxy->referenceCount);
        return 1;
    }
    Rik asked = *key;
    RoxContextId id = kRoxNullContextId;
    uint32_t result = 0;
    void* values[] = {&asked, &id, &result};
    ROX_request(proxy, kRoxQueryInterface, 0, values, kRoxQueryInterfaceProxy, 3);
    if (result) {
        RoxReleaseIfc(*out);
        *out = RoxIfc{nullptr, nullptr};
        ROX_createRemoteContext(id, proxy, key, wanted, out);
    }
    FreeIdWords(id);
    return result ? 1 : 0;
}

ROX_EXPORT int32_t ROX_marshalMethod_XInterface_acquire(void* context) {
    return osl::InterlockedIncrement(static_cast<RoxContext*>(context)->referenceCount);
}

ROX_EXPORT int32_t ROX_marshalMethod_XInterface_release(void* context) {
    auto* proxy = static_cast<RoxContext*>(context);
    RoxContextTable& table = RoxContextTable::Get();
    std::shared_ptr<RoxEngineUses> engineHold;
    // With two holders this leaves 1 and returns; with one it leaves 0 and goes on. An empty
    // engineHold then means that no message is sent and the proxy is just destroyed.
    const int32_t left = table.DropProxy(proxy, engineHold);
    if (left != 0) return left;
    if (engineHold) {
        try {
            // The message needs the proxy, so it comes before Destroy. A failure is raised and
            // dropped on the spot; left pending, it would surface at some later, unrelated check
            // on this thread.
            if (!ROX_request(proxy, kRoxRelease, RoxContextTable::kProxyReleaseFlags, nullptr, nullptr, 0)) {
                // The peer is gone or the write failed: its objects went with it.
                ROX_handleException(1);
            }
        } catch (const ORoxException&) {
        } catch (...) {
            // The use of the engine must be given back before an exception of another kind goes on
            // to the caller.
            engineHold->Leave(std::this_thread::get_id());
            throw;
        }
        engineHold->Leave(std::this_thread::get_id());
    }
    table.Destroy(proxy);
    return 0;
}

ROX_EXPORT int ROX_unmarshalMethod_XInterface_queryInterface(RoxIfc* object, RoxRequest* request) {
    Rik key{};
    RoxContextId id = kRoxNullContextId;
    uint32_t result = 0;
    RoxIfcHolder out;
    void* values[] = {&key, &id, &result};
    try {
        if (ROX_unmarshal(request, values, kRoxQueryInterfaceStub, 3)) {
            result = reinterpret_cast<QueryInterfaceMethod>(object->methodTable[0])(object->object, &key, &out);
        }
        ROX_handleException(1);
        // The dispatcher is that of the interface asked for, while the proxy table is XInterface's
        // whatever the key.
        if (result) id = ROX_createContext(&out, ROX_getDispatch(&key), kProxyTable, request);
    } catch (const ORoxException& raised) {
        result = 0;
        ROX_setException(&raised, raised.GetName());
    }
    // Runs after success and exception alike, since the caller is waiting for an answer; a cleared
    // result tells it that id names no object.
    ROX_marshal(request, values, kRoxQueryInterfaceStub, 3);
    ROX_executeRequest(request);
    return 1;
}

// The object's own acquire is not called here: the context table handles the message from the
// request alone. Neither this nor the release handler marshals a reply.
ROX_EXPORT int ROX_unmarshalMethod_XInterface_acquire(RoxIfc*, RoxRequest* request) {
    RoxContextTable::Get().RemoteAcquire(*request);
    return 1;
}

ROX_EXPORT int ROX_unmarshalMethod_XInterface_release(RoxIfc*, RoxRequest* request) {
    RoxContextTable::Get().RemoteRelease(*request);
    return 1;
}

ROX_EXPORT int32_t _XInterface_queryInterface(void* object, const Rik* key, RoxIfc* out) {
    return RoxCallLocal([&] { return static_cast<XInterface*>(object)->queryInterface(key, out); });
}

ROX_EXPORT int32_t _XInterface_acquire(void* object) {
    return RoxCallLocal([&] { return static_cast<XInterface*>(object)->acquire(); });
}

// A 0 can mean that the last reference went or that release raised; only the pending exception
// tells the two apart.
ROX_EXPORT int32_t _XInterface_release(void* object) {
    return RoxCallLocal([&] { return static_cast<XInterface*>(object)->release(); });
}
