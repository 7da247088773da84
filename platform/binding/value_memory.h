// Raw storage for values of a type description, shared by Any and Sequence:
// suitably aligned, sized for a number of values, built and destroyed by the
// caller through the type's own operations.
#pragma once

#include "platform/binding/type_description.h"

#include <cstddef>

namespace binding::detail {

// Storage for count values, or null when that is no bytes at all. The caller
// has checked that count * Size() does not overflow.
void* AllocateValues(const TypeDescription* type, size_t count);
void FreeValues(const TypeDescription* type, void* memory) noexcept;

inline void* ValueAt(void* base, const TypeDescription* type, size_t index) noexcept {
    return static_cast<char*>(base) + index * type->Size();
}
inline const void* ValueAt(const void* base, const TypeDescription* type, size_t index) noexcept {
    return static_cast<const char*>(base) + index * type->Size();
}

}  // namespace binding::detail
