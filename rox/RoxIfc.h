// An interface reference: the object and the method table through which it
// is called. A method table is an array of function pointers in method-index
// order; its first three entries are queryInterface, acquire and release,
// and every one of them takes the object first.
#pragma once

#include "rox/RoxTypeInfo.h"

#include <cstdint>

using RoxMethod = void (*)();
using RoxMethodTable = const RoxMethod*;
// Entries 1 (acquire) and 2 (release).
using RoxObjectMethod = int32_t (*)(void* object);

struct RoxIfc {
    void* object;
    RoxMethodTable methodTable;
};

// Calls entry 1 of the reference's table on its object.
inline void RoxAcquireIfc(const RoxIfc& ifc) {
    if (ifc.object && ifc.methodTable) reinterpret_cast<RoxObjectMethod>(ifc.methodTable[1])(ifc.object);
}

// Calls entry 2 of the reference's table on its object.
inline void RoxReleaseIfc(const RoxIfc& ifc) {
    if (ifc.object && ifc.methodTable) reinterpret_cast<RoxObjectMethod>(ifc.methodTable[2])(ifc.object);
}

// 1 when the pointer or the reference's object is null.
ROX_EXPORT int ROX_isNull(const RoxIfc* ifc);
// 1 when object and table are both equal; both must be valid.
ROX_EXPORT int ROX_isEqualIFC(const RoxIfc* first, const RoxIfc* second);
// 1 for a reference to a local object, 0 for a proxy or a null reference.
ROX_EXPORT int ROX_isLocalIFC(const RoxIfc* ifc);
