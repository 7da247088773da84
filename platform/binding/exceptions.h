// The binding's exceptions, thrown and caught as C++ exceptions by class.
// Every one carries a message and a context (the object that raised it, or
// empty). System exceptions report a failed call or a broken peer; all others
// derive from RbUserException.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace binding {

class Exception : public std::exception {
public:
    static constexpr const char16_t* kTypeName = u"kelvarn.rox.Exception";

    Exception() = default;
    explicit Exception(UString message, Reference<XInterface> context = {});

    const UString& Message() const noexcept { return message_; }
    void SetMessage(UString message);
    const Reference<XInterface>& Context() const noexcept { return context_; }
    void SetContext(Reference<XInterface> context) noexcept { context_ = std::move(context); }

    // The message as UTF-8.
    const char* what() const noexcept override;
    // The remote type name of the exception's class.
    virtual const char16_t* TypeName() const noexcept { return kTypeName; }
    // A copy of the same class.
    virtual std::unique_ptr<Exception> Clone() const;
    // Throws a copy of the same class.
    [[noreturn]] virtual void Raise() const;

private:
    UString message_;
    Reference<XInterface> context_;
    std::shared_ptr<const std::string> what_;  // shared so copies never throw
};

using RbException = Exception;

// Gives Derived its type name, copy and throw; Base is the class above it.
template <class Derived, class Base>
class ExceptionOf : public Base {
public:
    using Base::Base;
    const char16_t* TypeName() const noexcept override { return Derived::kTypeName; }
    std::unique_ptr<Exception> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    [[noreturn]] void Raise() const override { throw static_cast<const Derived&>(*this); }
};

class RbSystemException : public ExceptionOf<RbSystemException, Exception> {
public:
    static constexpr const char16_t* kTypeName = u"kelvarn.rox.RbSystemException";
    using ExceptionOf::ExceptionOf;
};

class RbUserException : public ExceptionOf<RbUserException, Exception> {
public:
    static constexpr const char16_t* kTypeName = u"kelvarn.rox.RbUserException";
    using ExceptionOf::ExceptionOf;
};

class IllegalArgumentException : public ExceptionOf<IllegalArgumentException, RbUserException> {
public:
    static constexpr const char16_t* kTypeName = u"kelvarn.rox.IllegalArgumentException";
    IllegalArgumentException() = default;
    IllegalArgumentException(UString message, int16_t argumentPosition, Reference<XInterface> context = {})
        : ExceptionOf(std::move(message), std::move(context)), argumentPosition_(argumentPosition) {}
    // The position of the refused argument, from 0.
    int16_t ArgumentPosition() const noexcept { return argumentPosition_; }

private:
    int16_t argumentPosition_ = 0;
};

// An exception of another kind, carried as an any.
template <class Derived>
class TargetExceptionOf : public ExceptionOf<Derived, RbUserException> {
public:
    TargetExceptionOf() = default;
    TargetExceptionOf(UString message, Reference<XInterface> context, Any target)
        : ExceptionOf<Derived, RbUserException>(std::move(message), std::move(context)), target_(std::move(target)) {}
    const Any& Target() const noexcept { return target_; }

private:
    Any target_;
};

class WrappedTargetException : public TargetExceptionOf<WrappedTargetException> {
public:
    static constexpr const char16_t* kTypeName = u"kelvarn.rox.WrappedTargetException";
    using TargetExceptionOf::TargetExceptionOf;
};

// A callee's exception on its way back through a proxy.
class InvocationTargetException : public TargetExceptionOf<InvocationTargetException> {
public:
    static constexpr const char16_t* kTypeName = u"kelvarn.rox.InvocationTargetException";
    using TargetExceptionOf::TargetExceptionOf;
};

#define TW_BINDING_USER_EXCEPTION(Name, RemoteName)                                 \
    class Name : public ExceptionOf<Name, RbUserException> {                         \
    public:                                                                          \
        static constexpr const char16_t* kTypeName = RemoteName;                     \
        using ExceptionOf::ExceptionOf;                                              \
    };

TW_BINDING_USER_EXCEPTION(InvalidValueException, u"kelvarn.rox.InvalidValueException")
TW_BINDING_USER_EXCEPTION(UnknownPropertyException, u"kelvarn.rox.UnknownPropertyException")
TW_BINDING_USER_EXCEPTION(ObjectDisposedException, u"kelvarn.rox.ObjectDisposedException")
TW_BINDING_USER_EXCEPTION(IndexOutOfBoundsException, u"kelvarn.rox.IndexOutOfBoundsException")
TW_BINDING_USER_EXCEPTION(DatabaseException, u"kelvarn.rox.DatabaseException")
TW_BINDING_USER_EXCEPTION(IncompatibleProtocolException, u"kelvarn.rox.IncompatibleProtocolException")
TW_BINDING_USER_EXCEPTION(PropertyVetoException, u"kelvarn.rox.PropertyVetoException")
TW_BINDING_USER_EXCEPTION(AccessDeniedException, u"kelvarn.schedule.AccessDeniedException")
TW_BINDING_USER_EXCEPTION(ContainerNotExistsException, u"kelvarn.schedule.ContainerNotExistsException")

#undef TW_BINDING_USER_EXCEPTION

}  // namespace binding
