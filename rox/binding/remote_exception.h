// A binding exception on the wire: the runtime exception that carries the
// remote type name of the callee's exception class, its message and, for an
// IllegalArgumentException, the argument position. Texts travel as UTF-8
// byte sequences, so a message of any length arrives whole.
#pragma once

#include "platform/binding/exceptions.h"
#include "platform/binding/ustring.h"
#include "rox/ORoxException.h"
#include "rox/RoxTypeInfo.h"

#include <cstdint>

namespace binding {

class RemoteException : public ORoxException {
public:
    static constexpr const char* kName = "RbRemoteException";

    RemoteException();
    explicit RemoteException(const Exception& thrown);
    RemoteException(const RemoteException& other);
    RemoteException& operator=(const RemoteException&) = delete;
    ~RemoteException();

    const UString& TypeName() const { return *typeName; }
    const UString& Message() const { return *message; }
    // Throws the binding exception of the carried class: the binding's own
    // classes by their remote names, any other as RbUserException with the
    // name before the message.
    [[noreturn]] void Raise() const;
    // Throws the exception of class typeName with message.
    [[noreturn]] static void Raise(const UString& typeName, const UString& message, int16_t position);

    static const RoxTypeInfo* Type();
    // Registers the runtime type and its raise function (once per process).
    static void Register();

    UString* typeName;
    UString* message;
    int16_t position = 0;
};

}  // namespace binding
