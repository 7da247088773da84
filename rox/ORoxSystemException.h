// The runtime's own failures: a name ("ORoxSystemException") and a message.
#pragma once

#include "rox/ORoxException.h"
#include "rox/RoxTypeInfo.h"

class ORoxSystemException : public ORoxException {
public:
    static constexpr const char* kName = "ORoxSystemException";

    // Empty name and message: the type's default value.
    ORoxSystemException();
    explicit ORoxSystemException(const char* message);
    // The name's text is copied, the message duplicated.
    ORoxSystemException(const ORoxSystemException& other);
    ORoxSystemException& operator=(const ORoxSystemException&) = delete;
    ~ORoxSystemException();

    const char* GetMessage() const { return ROX_getString(message); }

    ROX_String* message;
};

ROX_EXPORT const RoxTypeInfo* ROX_ORoxSystemException_getTypeInfo();
ROX_EXPORT void ROX_initFunctionORoxSystemException(void* cell, const void* source, int flag,
                                                    const RoxTypeInfo* type);
ROX_EXPORT int ROX_marshalFunctionORoxSystemException(void* value, RoxRequest* request, int direction);
