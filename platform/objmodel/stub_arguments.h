// Checks shared by the stubs of the object model's interfaces: the target
// must implement the interface and each argument must be there with its
// type, since both arrive from a peer.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"

#include <cstddef>
#include <cstdint>

namespace objmodel::detail {

template <class T>
T& StubTarget(binding::XInterface* target, const char16_t* interfaceName) {
    T* typed = dynamic_cast<T*>(target);
    if (!typed) throw binding::RbSystemException(binding::UString(u"stub: target is not an ").Concat(interfaceName));
    return *typed;
}

inline int32_t Int32Argument(const binding::Sequence& arguments, size_t position) {
    const auto argumentPosition = static_cast<int16_t>(position);
    if (arguments.ElementType() != binding::AnyType() || position >= arguments.Length())
        throw binding::IllegalArgumentException(u"stub: argument missing", argumentPosition);
    int32_t value = 0;
    if (!arguments.Element<binding::Any>(position).GetInt32(value))
        throw binding::IllegalArgumentException(u"stub: argument is not a long", argumentPosition);
    return value;
}

inline binding::UString StringArgument(const binding::Sequence& arguments, size_t position) {
    const auto argumentPosition = static_cast<int16_t>(position);
    if (arguments.ElementType() != binding::AnyType() || position >= arguments.Length())
        throw binding::IllegalArgumentException(u"stub: argument missing", argumentPosition);
    binding::UString value;
    if (!arguments.Element<binding::Any>(position).GetString(value))
        throw binding::IllegalArgumentException(u"stub: argument is not a string", argumentPosition);
    return value;
}

// An interface argument; the empty reference travels as one too.
inline binding::Reference<binding::XInterface> InterfaceArgument(const binding::Sequence& arguments, size_t position) {
    const auto argumentPosition = static_cast<int16_t>(position);
    if (arguments.ElementType() != binding::AnyType() || position >= arguments.Length())
        throw binding::IllegalArgumentException(u"stub: argument missing", argumentPosition);
    binding::Reference<binding::XInterface> value;
    if (!arguments.Element<binding::Any>(position).GetInterface(value))
        throw binding::IllegalArgumentException(u"stub: argument is not an interface", argumentPosition);
    return value;
}

}  // namespace objmodel::detail
