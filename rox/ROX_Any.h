// The runtime's any: a value of any registered type with the description
// it needs to be copied, destroyed and marshalled. An any always owns its
// name, package and value. Values of at most four bytes live in the any
// itself; the others in a block of their own.
#pragma once

#include "rox/RoxTypeInfo.h"

#include <cstdint>

// Typecode query result for a null any: no type.
constexpr uint8_t kRoxNoType = 127;

struct ROX_Any {
    void* data;  // the inline field, a block, or null for void and no value
    uint32_t size;
    uint8_t typeCode;
    char* name;
    char* package;
    RoxInitFunction initFunction;
    RoxMarshalFunction marshalFunction;
    const RoxTypeInfo* elementType;  // sequences only
    uint32_t inlineValue;
};

ROX_EXPORT ROX_Any* ROX_newAny(const void* value, uint32_t size, uint8_t typeCode, const char* name,
                               const char* package, RoxInitFunction init, RoxMarshalFunction marshal);
ROX_EXPORT ROX_Any* ROX_newVoidAny();
ROX_EXPORT ROX_Any* ROX_duplicateAny(const ROX_Any* any);
ROX_EXPORT void ROX_deleteAny(ROX_Any* any);
ROX_EXPORT void ROX_setAnyValue(ROX_Any* any, const void* value, uint32_t size, uint8_t typeCode, const char* name,
                                const char* package, RoxInitFunction init, RoxMarshalFunction marshal);
// 1 when the request matches the any and its value was copied into out.
ROX_EXPORT int ROX_getAnyValue(const ROX_Any* any, void* out, uint32_t size, uint8_t typeCode, const char* name,
                               const char* package, RoxInitFunction init);
ROX_EXPORT void* ROX_getAnyData(const ROX_Any* any);
ROX_EXPORT uint8_t ROX_getAnyTypeCode(const ROX_Any* any);
ROX_EXPORT const char* ROX_getAnyName(const ROX_Any* any);
ROX_EXPORT const char* ROX_getAnyPackage(const ROX_Any* any);
ROX_EXPORT void ROX_initFunctionROX_Any(void* cell, const void* source, int flag, const RoxTypeInfo* type);

// The marshal function of "any" (the cell holds the handle): a header of
// typecode, name, package and sequence depth, then the value. A reader
// only looks names up, never registers them; a type it does not know is an
// ORoxSystemException and leaves the any as it was.
int ROX_marshalFunctionROX_Any(void* cell, RoxRequest* request, int direction);
