// What the stubs of the object model's interfaces share: keys from their id
// texts, a stub type over an invoke function, registration, and checks that
// the target implements the interface and each argument is there with its
// type, since both arrive from a peer.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace objmodel::detail {

template <class T>
T& StubTarget(binding::XInterface* target, const char16_t* interfaceName) {
    T* typed = dynamic_cast<T*>(target);
    if (!typed) throw binding::RbSystemException(binding::UString(u"stub: target is not an ").Concat(interfaceName));
    return *typed;
}

// The object model's ids share the family tail of the runtime's interfaces.
inline binding::InterfaceKey KeyOfText(std::string_view text) {
    return binding::KeyOf(*binding::InterfaceId::Parse(text));
}

// The stub of interface T: its operations numbered from 0 in slot order.
template <class T>
class StubType final : public binding::InterfaceTypeDescription {
public:
    using Invoke = void (*)(binding::Any& result, T& target, uint32_t method, const binding::Sequence& arguments);
    StubType(const char16_t* name, binding::InterfaceKey key, const char16_t* shortName, Invoke invoke)
        : InterfaceTypeDescription(name, key), shortName_(shortName), invoke_(invoke) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence& arguments) const override {
        T& typed = StubTarget<T>(target, shortName_);
        result.Clear();
        invoke_(result, typed, method, arguments);
    }

private:
    const char16_t* shortName_;
    Invoke invoke_;
};

template <class T>
const binding::TypeDescription* Registered(binding::detail::Immortal<const T>& type) {
    binding::RegisterType(type.get());
    return type.get();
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
