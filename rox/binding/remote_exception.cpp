/*
 * Carries a binding exception across the runtime as a runtime exception and turns it back into a
 * C++ throw. A value built from the thrown exception holds its class name, message and position;
 * MarshalValue writes these fields or reads them back, and Raise looks the class name up in a
 * fixed table to throw the matching class. Register hands the runtime kType, which ties the value
 * to its init, marshal and raise functions.
 */
#include "rox/binding/remote_exception.h"

#include "rox/binding/request_stream.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <functional>
#include <mutex>

namespace binding {

namespace {

void InitValue(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    RoxInitException<RemoteException>(cell, source, flag);
}

// Direction 0 reads and any other value writes. Both branches must keep the same order (name,
// class name, message, position), because the reader takes the fields in sequence.
int MarshalValue(void* value, RoxRequest* request, int direction) {
    if (!value || !request) RoxThrowMarshalError();
    auto* carried = static_cast<RemoteException*>(value);
    ORoxException::MarshalField(&carried->name, request, direction);
    RequestStream stream(*request);
    try {
        if (direction != 0) {
            stream.WriteString(*carried->typeName);
            stream.WriteString(*carried->message);
            stream.WriteInt16(carried->position);
        } else {
            *carried->typeName = stream.ReadString();
            *carried->message = stream.ReadString();
            carried->position = stream.ReadInt16();
        }
    } catch (const Exception&) {
        // The runtime reaches this function through kType, so a binding exception from the stream
        // is turned into the runtime's own marshal error here.
        RoxThrowMarshalError();
    }
    return 1;
}

const RoxTypeInfo kType = {sizeof(RemoteException), kRoxException, RemoteException::kName, "kelvarn.rox.binding",
                           InitValue, MarshalValue, RoxRaiseException<RemoteException>, nullptr};

// The position is dropped for these classes; the parameter stays so that each instance fits
// Known::raise.
template <class E>
[[noreturn]] void Throw(const UString& message, int16_t) {
    throw E(message);
}

template <>
[[noreturn]] void Throw<IllegalArgumentException>(const UString& message, int16_t position) {
    throw IllegalArgumentException(message, position);
}

// Pairs a remote name with a function that throws its class. A raise function must not return,
// since the lookup relies on the throw to end it.
struct Known {
    const char16_t* name;
    void (*raise)(const UString& message, int16_t position);
};

// The binding's own classes, found again by their remote names.
const Known kKnown[] = {
    {RbSystemException::kTypeName, Throw<RbSystemException>},
    {RbUserException::kTypeName, Throw<RbUserException>},
    {IllegalArgumentException::kTypeName, Throw<IllegalArgumentException>},
    {InvalidValueException::kTypeName, Throw<InvalidValueException>},
    {UnknownPropertyException::kTypeName, Throw<UnknownPropertyException>},
    {ObjectDisposedException::kTypeName, Throw<ObjectDisposedException>},
    {IndexOutOfBoundsException::kTypeName, Throw<IndexOutOfBoundsException>},
    {DatabaseException::kTypeName, Throw<DatabaseException>},
    {IncompatibleProtocolException::kTypeName, Throw<IncompatibleProtocolException>},
    {PropertyVetoException::kTypeName, Throw<PropertyVetoException>},
    {AccessDeniedException::kTypeName, Throw<AccessDeniedException>},
    {ContainerNotExistsException::kTypeName, Throw<ContainerNotExistsException>},
};

}  // namespace

RemoteException::RemoteException() : ORoxException(kName), typeName(new UString()), message(new UString()) {}

// Position keeps its default of 0 unless the thrown object is an IllegalArgumentException or
// derives from it.
RemoteException::RemoteException(const Exception& thrown)
    : ORoxException(kName), typeName(new UString(thrown.TypeName())), message(new UString(thrown.Message())) {
    if (const auto* argument = dynamic_cast<const IllegalArgumentException*>(&thrown)) {
        position = argument->ArgumentPosition();
    }
}

// The strings are copied into new allocations because the destructor deletes both; shared pointers
// would be deleted twice.
RemoteException::RemoteException(const RemoteException& other)
    : ORoxException(other),
      typeName(new UString(*other.typeName)),
      message(new UString(*other.message)),
      position(other.position) {}

RemoteException::~RemoteException() {
    delete typeName;
    delete message;
}

void RemoteException::Raise() const { Raise(*typeName, *message, position); }

void RemoteException::Raise(const UString& typeName, const UString& message, int16_t position) {
    for (const Known& known : kKnown) {
        if (typeName == UString(known.name)) known.raise(message, position);
    }
    // No listed class matched, so the name survives in the text: class "a.B" with message "lost"
    // becomes "a.B: lost".
    throw RbUserException(typeName.Concat(UString(u": ")).Concat(message));
}

const RoxTypeInfo* RemoteException::Type() { return &kType; }

void RemoteException::Register() {
    static std::once_flag once;
    std::call_once(once, [] {
        ROX_registerType(&kType);
        ROX_registerException(&RemoteException::Type, 1);
    });
}

}  // namespace binding
