// The value types the value-bytes target reads: every type in the registry,
// in registration order, once the object classes are initialised and a few
// derived types exist. The input's first two bytes pick one, the rest is the
// value's byte form. The seed maker uses the same list, so a type added to
// the library gets its seed and its share of the inputs without a change here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/binding/ustring.h"

namespace fuzz {

inline constexpr size_t kValueBytesSelector = 2;

// Derived types nobody makes at load: lists and optionals of basic types and
// a list nested in a list.
inline void MakeDerivedValueTypes() {
    GetSequenceType(GetAnyType());
    GetSequenceType(GetUStringType());
    GetOptionalType(GetInt32Type());
    GetOptionalType(GetDateTimeType());
    GetSequenceType(GetSequenceType(GetVoidType()));
}

inline std::vector<TwNamedObject*> RegisteredTypes() {
    std::vector<TwNamedObject*> types;
    TwTypeRegistry::ForEach([&](TwNamedObject* type) {
        types.push_back(type);
        return true;
    });
    return types;
}

// Taken once, before any input can make more derived types.
inline const std::vector<TwNamedObject*>& ValueBytesTypes() {
    static const std::vector<TwNamedObject*> types = [] {
        MakeDerivedValueTypes();
        // Initialising a class may register more types; the walk repeats
        // until it meets no new ones. Initialisation runs outside the walk,
        // which holds the registry's lock.
        std::vector<TwNamedObject*> seen;
        while (seen.size() != TwTypeRegistry::Count()) {
            seen = RegisteredTypes();
            for (TwNamedObject* type : seen) {
                if (type->GetKind() == TwNamedObject::kKindObjectClass) GetTypeByName(type->GetName());
            }
        }
        return seen;
    }();
    return types;
}

// The type an input's selector bytes pick.
inline TwNamedObject* ValueBytesType(const uint8_t* selector) {
    const std::vector<TwNamedObject*>& types = ValueBytesTypes();
    return types[(size_t{selector[0]} << 8 | selector[1]) % types.size()];
}

// The selector bytes of a type of the list; false when it is not in it.
inline bool ValueBytesSelector(const TwNamedObject* type, uint8_t (&selector)[kValueBytesSelector]) {
    const std::vector<TwNamedObject*>& types = ValueBytesTypes();
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] != type) continue;
        selector[0] = static_cast<uint8_t>(i >> 8);
        selector[1] = static_cast<uint8_t>(i);
        return true;
    }
    return false;
}

}  // namespace fuzz
