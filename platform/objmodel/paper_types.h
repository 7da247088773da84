// Remote types of page settings: the paper orientation and the paper format
// (each one signed 32-bit code word, the GUI layer's codes) and a size
// (width then height, two signed 32-bit words, members 0 and 1). Every word
// is representable, so a reader refuses only data that ends early. The types
// are registered by name at load.
#pragma once

#include <cstdint>

#include "platform/binding/any.h"
#include "platform/binding/type_description.h"

namespace objmodel {

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
};

// Each getter returns the same object every time.
const binding::TypeDescription* PaperOrientationType();  // int32_t
const binding::TypeDescription* PaperFormatType();       // int32_t
const binding::TypeDescription* SizeType();              // Size

binding::Any PaperOrientationToAny(int32_t orientation);
binding::Any PaperFormatToAny(int32_t format);
binding::Any ToAny(const Size& size);

// Each is false, out untouched, when the any holds another type.
[[nodiscard]] bool PaperOrientationFromAny(const binding::Any& any, int32_t& orientation);
[[nodiscard]] bool PaperFormatFromAny(const binding::Any& any, int32_t& format);
[[nodiscard]] bool FromAny(const binding::Any& any, Size& out);

}  // namespace objmodel
