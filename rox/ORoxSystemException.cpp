/*
 * Connects the system exception to the runtime: kType hands out the functions that build, marshal
 * and raise a value, and both text fields pass through ORoxException::MarshalField.
 */
#include "rox/ORoxSystemException.h"

namespace {

constexpr RoxTypeInfo kType = {sizeof(ORoxSystemException), kRoxException, ORoxSystemException::kName, "kelvarn.rox",
                               ROX_initFunctionORoxSystemException, ROX_marshalFunctionORoxSystemException,
                               RoxRaiseException<ORoxSystemException>, nullptr};

}  // namespace

ORoxSystemException::ORoxSystemException() : ORoxException(nullptr), message(ROX_newEmptyString()) {}

// The name is fixed to kName; the caller's text becomes the message.
ORoxSystemException::ORoxSystemException(const char* text) : ORoxException(kName), message(ROX_newString(text)) {}

ORoxSystemException::ORoxSystemException(const ORoxSystemException& other)
    : ORoxException(other), message(ROX_duplicateString(other.message)) {}

// Only the message goes here; the base destructor, which runs next, deletes the name.
ORoxSystemException::~ORoxSystemException() { ROX_deleteString(message); }

ROX_EXPORT const RoxTypeInfo* ROX_ORoxSystemException_getTypeInfo() { return &kType; }

ROX_EXPORT void ROX_initFunctionORoxSystemException(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    RoxInitException<ORoxSystemException>(cell, source, flag);
}

ROX_EXPORT int ROX_marshalFunctionORoxSystemException(void* value, RoxRequest* request, int direction) {
    auto* exception = static_cast<ORoxSystemException*>(value);
    // Name first, then message, in both directions: a reader must take them in the order the
    // writer put them.
    ORoxException::MarshalField(&exception->name, request, direction);
    ORoxException::MarshalField(&exception->message, request, direction);
    return 1;
}
