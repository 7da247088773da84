// The client's exception when no data view of a server can be had, or a
// change could not be stored because the server cannot be reached. It is an
// AccessDeniedException, so a handler that must tell the two apart catches
// this one first.
#pragma once

#include "platform/binding/exceptions.h"

class TwCantConnectException
    : public binding::ExceptionOf<TwCantConnectException, binding::AccessDeniedException> {
public:
    static constexpr const char16_t* kTypeName = u"kelvarn.schedule.TwCantConnectException";
    using ExceptionOf::ExceptionOf;
};
