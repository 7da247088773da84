// The record of one call: whom it addresses, its flags, the header and
// parameter streams, and an exception it carries. Marshal functions of
// types read and write their values at the parameter stream, with the
// request's contexts for the words a connection translates.
#pragma once

#include "rox/RoxContextId.h"
#include "rox/RoxMarshalStream.h"
#include "rox/RoxThreadIdentity.h"
#include "rox/RoxTypeInfo.h"
#include "rox/RoxValueContext.h"

#include <cstdint>

class RoxRequestEngine;

struct RoxRequest {
    uint32_t requestId = 0;
    RoxContextId contextId = kRoxNullContextId;
    RoxRequestEngine* engine = nullptr;
    uint16_t methodIndex = 0;
    uint32_t flags = 0;
    RoxValueContext* readContext = nullptr;
    RoxValueContext* writeContext = nullptr;
    RoxMarshalStream headerStream;
    RoxMarshalStream parameterStream;
    int32_t nestingCount = 0;
    int32_t executingThread = -1;
    void* exceptionValue = nullptr;
    const RoxTypeInfo* exceptionType = nullptr;
    RoxThreadIdentity identity = {0, 0};
};
