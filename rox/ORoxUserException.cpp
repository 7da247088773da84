/*
 * Gives the application's exception its type description and its build and marshal functions; a
 * value holds a name and nothing else.
 */
#include "rox/ORoxUserException.h"

namespace {

constexpr RoxTypeInfo kType = {sizeof(ORoxUserException), kRoxException, ORoxUserException::kName, "kelvarn.rox",
                               ROX_initFunctionORoxUserException, ROX_marshalFunctionORoxUserException,
                               RoxRaiseException<ORoxUserException>, nullptr};

}  // namespace

ORoxUserException::ORoxUserException() : ORoxException(nullptr) {}

// The name is the caller's own; kName goes into kType as the name of the type instead.
ORoxUserException::ORoxUserException(const char* text) : ORoxException(text) {}

ROX_EXPORT const RoxTypeInfo* ROX_ORoxUserException_getTypeInfo() { return &kType; }

ROX_EXPORT void ROX_initFunctionORoxUserException(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    RoxInitException<ORoxUserException>(cell, source, flag);
}

ROX_EXPORT int ROX_marshalFunctionORoxUserException(void* value, RoxRequest* request, int direction) {
    // On reading, the empty name of a default value gives way to the one sent.
    ORoxException::MarshalField(&static_cast<ORoxUserException*>(value)->name, request, direction);
    return 1;
}
