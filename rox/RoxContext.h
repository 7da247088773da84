// One object known across a connection. On the side that owns the object
// the context ties its interface reference to the stub dispatch function
// that executes incoming calls; on the other side the context is the proxy
// (then it is its own object). The id's word array, when it has more than
// one word, belongs to the context.
#pragma once

#include "rox/RoxContextId.h"
#include "rox/RoxIfc.h"

#include <cstdint>

struct RoxRequest;
class RoxRequestEngine;

// Executes an incoming call on the object: 1 when the method index is served.
using RoxStubDispatch = int (*)(RoxIfc* object, uint16_t methodIndex, RoxRequest* request);

struct RoxContext {
    RoxContextId contextId;
    void* object;
    RoxMethodTable methodTable;
    RoxStubDispatch stubDispatch;
    RoxRequestEngine* engine;    // the connection it is used on; null once dropped
    int32_t referenceCount;      // changed by interlocked increment and decrement
};
