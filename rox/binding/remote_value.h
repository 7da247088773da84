// Binding values as runtime anys: one runtime type, "BindingAny", whose
// cell holds a binding Any and whose marshal function writes it with the
// binding's own walk (type name, then the value; structs and exceptions
// member by member, sequences element by element) on the request. Every
// argument and every result of a binding call travels as one such any.
#pragma once

#include "platform/binding/any.h"
#include "rox/ROX_Any.h"
#include "rox/RoxTypeInfo.h"

namespace binding {

class RemoteValue {
public:
    static constexpr const char* kTypeName = "BindingAny";
    static constexpr const char* kPackage = "kelvarn.rox.binding";

    static const RoxTypeInfo* Type();
    // Registers the runtime types of binding values and exceptions (once
    // per process).
    static void Register();
    // A new runtime any holding a copy of value.
    static ROX_Any* ToRoxAny(const Any& value);
    // A new runtime any holding value itself; value is left void. Answers
    // are large and go out once, so they are not copied.
    static ROX_Any* ToRoxAny(Any&& value);
    // The binding value a runtime any holds; false (out untouched) for an
    // any of another type.
    static bool FromRoxAny(const ROX_Any* any, Any& out);
    // The same, taking the value out of the runtime any (left void there).
    static bool TakeFromRoxAny(ROX_Any* any, Any& out);
};

}  // namespace binding
