/*
 * Gives the unknown exception its type description and its build and marshal functions; the name
 * is its one field.
 */
#include "rox/ORoxUnknownException.h"

namespace {

constexpr RoxTypeInfo kType = {sizeof(ORoxUnknownException), kRoxException, ORoxUnknownException::kName,
                               "kelvarn.rox", ROX_initFunctionORoxUnknownException,
                               ROX_marshalFunctionORoxUnknownException, RoxRaiseException<ORoxUnknownException>,
                               nullptr};

}  // namespace

// Even a default value carries the name kName here, so one built without a source is not nameless.
ORoxUnknownException::ORoxUnknownException() : ORoxException(kName) {}

ROX_EXPORT const RoxTypeInfo* ROX_ORoxUnknownException_getTypeInfo() { return &kType; }

ROX_EXPORT void ROX_initFunctionORoxUnknownException(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    RoxInitException<ORoxUnknownException>(cell, source, flag);
}

ROX_EXPORT int ROX_marshalFunctionORoxUnknownException(void* value, RoxRequest* request, int direction) {
    // Reading replaces that name with the one sent.
    ORoxException::MarshalField(&static_cast<ORoxUnknownException*>(value)->name, request, direction);
    return 1;
}
