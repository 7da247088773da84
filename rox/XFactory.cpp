/*
 * Carries instancedObject across a connection from either end. The proxy method packs name,
 * argument, key and two result cells into a request, then turns the context id that comes back
 * into a proxy in out. The stub unpacks the same five values, calls the factory through its table
 * and answers with an id and a boolean. Both ends walk descriptor arrays that must agree in order
 * and type, with the directions reversed.
 */
#include "rox/XFactory.h"

#include "rox/RoxContextTable.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <cstdlib>

namespace {

constexpr RoxTypeInfo kType = {sizeof(RoxIfc), kRoxInterface, "XFactory", "kelvarn.rox",
                               ROX_initFunctionXFactory, ROX_marshalFunctionXFactory, nullptr, nullptr};

// A method's entry is its index less one: kRoxInstancedObject is 4 and lies at entry 3, the number
// the stub calls. The casts erase the signatures, so the compiler will not notice two entries
// swapped.
const RoxMethod kProxyTable[] = {
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_queryInterface),
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_acquire),
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_release),
    reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XFactory_instancedObject),
};

const RoxMethod kLocalTable[] = {
    reinterpret_cast<RoxMethod>(&_XInterface_queryInterface),
    reinterpret_cast<RoxMethod>(&_XInterface_acquire),
    reinterpret_cast<RoxMethod>(&_XInterface_release),
    reinterpret_cast<RoxMethod>(&_XFactory_instancedObject),
};

// With a word count of 1, data is the word itself and must not be freed; with another count it is
// a malloc'ed pointer or 0, which free accepts. Clearing data keeps a second call from freeing
// twice.
void FreeIdWords(RoxContextId& id) {
    if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
    id.data = 0;
}

}  // namespace

// The factory's method has the environment's calling form.
static_assert(std::is_same_v<decltype(&_XFactory_instancedObject), RoxInstancedObjectMethod>);
static_assert(std::is_same_v<decltype(&ROX_marshalMethod_XFactory_instancedObject), RoxInstancedObjectMethod>);

// Same order as the values array of the proxy method. The fourth value is declared an interface,
// yet its cell is a RoxContextId: the method makes the proxy itself once it knows the result is
// true.
const RoxParamDesc kRoxInstancedObjectProxy[5] = {
    {kRoxString, RoxRequest::kIn, nullptr},
    {kRoxInterface, RoxRequest::kIn, ROX_marshalFunctionXInterface},
    {kRoxStruct, RoxRequest::kIn, ROX_marshalFunction_RIK},
    {kRoxInterface, RoxRequest::kOut, marshalFunctionContextId},
    {kRoxBoolean, RoxRequest::kOut, nullptr},
};
const RoxParamDesc kRoxInstancedObjectStub[5] = {
    {kRoxString, RoxRequest::kOut, nullptr},
    {kRoxInterface, RoxRequest::kOut, ROX_marshalFunctionXInterface},
    {kRoxStruct, RoxRequest::kOut, ROX_marshalFunction_RIK},
    {kRoxInterface, RoxRequest::kIn, marshalFunctionContextId},
    {kRoxBoolean, RoxRequest::kIn, nullptr},
};

const RoxMethod* RoxXFactoryProxyTable() { return kProxyTable; }
const RoxMethod* RoxXFactoryLocalTable() { return kLocalTable; }

void RoxRegisterXFactory() {
    ROX_registerInterface(&kXFactoryKey, kProxyTable, ROX_stubDispatchXFactory);
    ROX_registerType(&kType);
}

ROX_EXPORT const RoxTypeInfo* ROX_XFactory_getTypeInfo() { return &kType; }

ROX_EXPORT void ROX_initFunctionXFactory(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    RoxInitInterfaceCell(cell, source, flag, kXFactoryKey);
}

ROX_EXPORT int ROX_marshalFunctionXFactory(void* cell, RoxRequest* request, int direction) {
    return RoxMarshalInterfaceCell(cell, request, direction, kXFactoryKey, ROX_stubDispatchXFactory, kProxyTable);
}

ROX_EXPORT int ROX_stubDispatchXFactory(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
    if (methodIndex == kRoxInstancedObject) return ROX_unmarshalMethod_XFactory_instancedObject(object, request);
    return RoxServeXInterface(object, methodIndex, request);
}

ROX_EXPORT int32_t ROX_marshalMethod_XFactory_instancedObject(void* context, ROX_String** name, RoxIfc* argument,
                                                              const Rik* key, RoxIfc* out) {
    auto* proxy = static_cast<RoxContext*>(context);
    if (!proxy || !name || !key || !out) return 0;
    const RoxMethodTable wanted = ROX_getVmt(key);
    if (!wanted) return 0;
    // The request gets local copies, so what it writes does not reach the caller's cells. given is
    // a bare copy of the argument pair without a reference of its own, hence it is not released
    // here.
    ROX_String* text = *name;
    RoxIfc given = argument ? *argument : RoxIfc{nullptr, nullptr};
    Rik asked = *key;
    RoxContextId id = kRoxNullContextId;
    uint32_t result = 0;
    void* values[] = {&text, &given, &asked, &id, &result};
    ROX_request(proxy, kRoxInstancedObject, 0, values, kRoxInstancedObjectProxy, 5);
    // A null name was given an empty string to travel.
    if (text != *name) ROX_deleteString(text);
    if (result) {
        RoxReleaseIfc(*out);
        *out = RoxIfc{nullptr, nullptr};
        ROX_createRemoteContext(id, proxy, key, wanted, out);
    }
    FreeIdWords(id);
    return result ? 1 : 0;
}

ROX_EXPORT int ROX_unmarshalMethod_XFactory_instancedObject(RoxIfc* object, RoxRequest* request) {
    ROX_String* name = ROX_newEmptyString();
    RoxIfc argument{nullptr, nullptr};
    Rik key{};
    RoxContextId id = kRoxNullContextId;
    uint32_t result = 0;
    {
        // The holder keeps the factory's reference until the reply has been marshalled and
        // executed, then releases it.
        RoxIfcHolder out;
        void* values[] = {&name, &argument, &key, &id, &result};
        try {
            if (ROX_unmarshal(request, values, kRoxInstancedObjectStub, 5)) {
                const auto make = reinterpret_cast<RoxInstancedObjectMethod>(object->methodTable[3]);
                result = make(object->object, &name, &argument, &key, &out);
            }
            // RoxCallLocal turns a local factory's exception into a pending one and a 0. Raising
            // it here leads to the handler below and skips making a context.
            ROX_handleException(1);
            if (result) id = ROX_createContext(&out, ROX_getDispatch(&key), RoxXInterfaceProxyTable(), request);
        } catch (const ORoxException& raised) {
            // Making the context can raise after the factory said true; the reply must then not
            // claim an object.
            result = 0;
            ROX_setException(&raised, raised.GetName());
        }
        ROX_marshal(request, values, kRoxInstancedObjectStub, 5);
        ROX_executeRequest(request);
    }
    // The call is over: what the factory keeps it has counted itself.
    ROX_deleteString(name);
    RoxIfcHolder release;
    static_cast<RoxIfc&>(release) = argument;
    return 1;
}

ROX_EXPORT int32_t _XFactory_instancedObject(void* object, ROX_String** name, RoxIfc* argument, const Rik* key,
                                             RoxIfc* out) {
    // The shared entries read the same void pointer as an XInterface, so it is cast to that first
    // and only then down to XFactory.
    return RoxCallLocal(
        [&] { return static_cast<XFactory*>(static_cast<XInterface*>(object))->instancedObject(*name, argument, key, out); });
}
