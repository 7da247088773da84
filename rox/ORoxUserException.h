// An exception of the application, known by the name it is given.
#pragma once

#include "rox/ORoxException.h"
#include "rox/RoxTypeInfo.h"

class ORoxUserException : public ORoxException {
public:
    static constexpr const char* kName = "ORoxUserException";

    // An empty name: the type's default value.
    ORoxUserException();
    explicit ORoxUserException(const char* name);
    ORoxUserException(const ORoxUserException& other) = default;
    ORoxUserException& operator=(const ORoxUserException&) = delete;
};

ROX_EXPORT const RoxTypeInfo* ROX_ORoxUserException_getTypeInfo();
ROX_EXPORT void ROX_initFunctionORoxUserException(void* cell, const void* source, int flag,
                                                  const RoxTypeInfo* type);
ROX_EXPORT int ROX_marshalFunctionORoxUserException(void* value, RoxRequest* request, int direction);
