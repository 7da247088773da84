// The factory interface: XInterface and instancedObject, which makes the
// object of a name for an interface key. Environments call a registered
// factory through entry 3 of its table, so a proxy of a peer's factory
// serves as well as a local one.
//
// Whoever calls instancedObject keeps the name and the argument: a stub
// deletes the name string and releases the argument reference after the
// call, so a factory that keeps either takes its own copy or reference.
#pragma once

#include "rox/ROX_String.h"
#include "rox/XInterface.h"

// {E227A50E-33D6-11D1-A000-BEAA90559D24}
constexpr Rik kXFactoryKey = {0xE227A50E, 0x33D6, 0x11D1, {0xA0, 0x00, 0xBE, 0xAA, 0x90, 0x55, 0x9D, 0x24}};

class XFactory : public XInterface {
public:
    // True with out holding an acquired reference to the object of name
    // for key; out is released first. The name handle may be given
    // another string, which the caller then frees.
    virtual int32_t instancedObject(ROX_String*& name, RoxIfc* argument, const Rik* key, RoxIfc* out) = 0;
};

constexpr uint16_t kRoxInstancedObject = 4;

const RoxMethod* RoxXFactoryProxyTable();
const RoxMethod* RoxXFactoryLocalTable();

// Descriptors of instancedObject for the caller and for the stub.
extern const RoxParamDesc kRoxInstancedObjectProxy[5];
extern const RoxParamDesc kRoxInstancedObjectStub[5];

// Registers the interface and its type (library start).
void RoxRegisterXFactory();

ROX_EXPORT const RoxTypeInfo* ROX_XFactory_getTypeInfo();
ROX_EXPORT void ROX_initFunctionXFactory(void* cell, const void* source, int flag, const RoxTypeInfo* type);
ROX_EXPORT int ROX_marshalFunctionXFactory(void* cell, RoxRequest* request, int direction);
ROX_EXPORT int ROX_stubDispatchXFactory(RoxIfc* object, uint16_t methodIndex, RoxRequest* request);
ROX_EXPORT int32_t ROX_marshalMethod_XFactory_instancedObject(void* context, ROX_String** name, RoxIfc* argument,
                                                              const Rik* key, RoxIfc* out);
ROX_EXPORT int ROX_unmarshalMethod_XFactory_instancedObject(RoxIfc* object, RoxRequest* request);
ROX_EXPORT int32_t _XFactory_instancedObject(void* object, ROX_String** name, RoxIfc* argument, const Rik* key,
                                             RoxIfc* out);
