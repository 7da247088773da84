/*
 * Answers questions about a reference from its pointers and the first table entry, without calling
 * the object.
 */
#include "rox/RoxIfc.h"

#include "rox/XInterface.h"

ROX_EXPORT int ROX_isNull(const RoxIfc* ifc) { return !ifc || !ifc->object ? 1 : 0; }

ROX_EXPORT int ROX_isEqualIFC(const RoxIfc* first, const RoxIfc* second) {
    return first->object == second->object && first->methodTable == second->methodTable ? 1 : 0;
}

ROX_EXPORT int ROX_isLocalIFC(const RoxIfc* ifc) {
    if (ROX_isNull(ifc) || !ifc->methodTable) return 0;
    // Every proxy table starts with the proxy's queryInterface.
    const RoxMethod proxyQuery = reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_queryInterface);
    // Only entry 0 is compared, so a local table must not start with the proxy's function.
    return ifc->methodTable[0] != proxyQuery ? 1 : 0;
}
