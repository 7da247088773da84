// The root interface of every remote interface: queryInterface, acquire and
// release, reached through method tables. A local object implements the
// abstract class and is offered as {object, local table}; a remote object is
// a proxy {its context, proxy table}. Every other interface begins its
// tables with these three entries, and the runtime tells a proxy from a
// local object by the first entry of its table.
//
// Proxies count their holders in their context: acquire sends nothing, and
// the release that takes the count to 0 sends one one-way release and
// destroys the context. A stub answers every two-way call, with the
// implementation's exception when it raised one.
#pragma once

#include "rox/Rik.h"
#include "rox/RoxContext.h"
#include "rox/RoxContextId.h"
#include "rox/RoxIfc.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxTypeInfo.h"

#include <cstdint>

struct RoxRequest;

// {E227A391-33D6-11D1-A000-BEAA90559D24}
constexpr Rik kXInterfaceKey = {0xE227A391, 0x33D6, 0x11D1, {0xA0, 0x00, 0xBE, 0xAA, 0x90, 0x55, 0x9D, 0x24}};

class XInterface {
public:
    // True with out holding an acquired reference for key; out is released
    // first.
    virtual int32_t queryInterface(const Rik* key, RoxIfc* out) = 0;
    virtual int32_t acquire() = 0;
    virtual int32_t release() = 0;

protected:
    virtual ~XInterface() = default;
};

// Method indices every interface shares.
constexpr uint16_t kRoxQueryInterface = 1;
constexpr uint16_t kRoxAcquire = 2;
constexpr uint16_t kRoxRelease = 3;

// The three entries every proxy table and every local table begins with.
const RoxMethod* RoxXInterfaceProxyTable();
const RoxMethod* RoxXInterfaceLocalTable();
constexpr int kRoxXInterfaceMethods = 3;

// Calls a local implementation and records what it raised as the calling
// thread's pending exception: an ORoxException as itself, anything else as
// ORoxUnknownException. The call's result, or 0 when it raised.
template <class Call>
int32_t RoxCallLocal(Call&& call);

// Registers the key type, the interface and its type (library start).
void RoxRegisterXInterface();

// A reference holder that releases on destruction, then raises a pending
// exception; a system failure while releasing is swallowed.
class RoxIfcHolder : public RoxIfc {
public:
    RoxIfcHolder() : RoxIfc{nullptr, nullptr} {}
    ~RoxIfcHolder() noexcept(false);
    RoxIfcHolder(const RoxIfcHolder&) = delete;
    RoxIfcHolder& operator=(const RoxIfcHolder&) = delete;
};

// Descriptors of queryInterface for the caller and for the stub.
extern const RoxParamDesc kRoxQueryInterfaceProxy[3];
extern const RoxParamDesc kRoxQueryInterfaceStub[3];

// Shared by every interface's init and marshal function: the key, the
// stub dispatcher and the proxy table of the interface the cell is of.
void RoxInitInterfaceCell(void* cell, const void* source, int flag, const Rik& key);
int RoxMarshalInterfaceCell(void* cell, RoxRequest* request, int direction, const Rik& key,
                            RoxStubDispatch dispatch, RoxMethodTable proxyTable);
// Serves methods 1 to 3 of any interface; 0 for another index.
int RoxServeXInterface(RoxIfc* object, uint16_t methodIndex, RoxRequest* request);

ROX_EXPORT const RoxTypeInfo* ROX_XInterface_getTypeInfo();
ROX_EXPORT void ROX_initFunctionXInterface(void* cell, const void* source, int flag, const RoxTypeInfo* type);
ROX_EXPORT int ROX_marshalFunctionXInterface(void* cell, RoxRequest* request, int direction);
ROX_EXPORT int ROX_stubDispatchXInterface(RoxIfc* object, uint16_t methodIndex, RoxRequest* request);
ROX_EXPORT int32_t ROX_marshalMethod_XInterface_queryInterface(void* context, const Rik* key, RoxIfc* out);
ROX_EXPORT int32_t ROX_marshalMethod_XInterface_acquire(void* context);
ROX_EXPORT int32_t ROX_marshalMethod_XInterface_release(void* context);
ROX_EXPORT int ROX_unmarshalMethod_XInterface_queryInterface(RoxIfc* object, RoxRequest* request);
ROX_EXPORT int ROX_unmarshalMethod_XInterface_acquire(RoxIfc* object, RoxRequest* request);
ROX_EXPORT int ROX_unmarshalMethod_XInterface_release(RoxIfc* object, RoxRequest* request);
// The local wrappers; only ROX_ names leave the library, so these stay in it.
ROX_EXPORT int32_t _XInterface_queryInterface(void* object, const Rik* key, RoxIfc* out);
ROX_EXPORT int32_t _XInterface_acquire(void* object);
ROX_EXPORT int32_t _XInterface_release(void* object);

#include "rox/ORoxException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/RoxExceptionRegistry.h"

template <class Call>
int32_t RoxCallLocal(Call&& call) {
    try {
        return call();
    } catch (const ORoxException& raised) {
        ROX_setException(&raised, raised.GetName());
    } catch (...) {
        const ORoxUnknownException unknown;
        ROX_setException(&unknown, ORoxUnknownException::kName);
    }
    return 0;
}
