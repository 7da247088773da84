// Stands for an exception that is not one of the runtime's family, or whose
// type the receiving side does not know.
#pragma once

#include "rox/ORoxException.h"
#include "rox/RoxTypeInfo.h"

class ORoxUnknownException : public ORoxException {
public:
    static constexpr const char* kName = "ORoxUnknownException";

    ORoxUnknownException();
    ORoxUnknownException(const ORoxUnknownException& other) = default;
    ORoxUnknownException& operator=(const ORoxUnknownException&) = delete;
};

ROX_EXPORT const RoxTypeInfo* ROX_ORoxUnknownException_getTypeInfo();
ROX_EXPORT void ROX_initFunctionORoxUnknownException(void* cell, const void* source, int flag,
                                                     const RoxTypeInfo* type);
ROX_EXPORT int ROX_marshalFunctionORoxUnknownException(void* value, RoxRequest* request, int direction);
