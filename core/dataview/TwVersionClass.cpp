#include "core/dataview/TwVersionClass.h"

#include <array>

#include "core/values/TwValueType.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwVersionClass::Version>(u"Version", &GetUInt32Type),
};

}  // namespace

TwStructTable<TwVersionClass> TwVersionClass::Properties() { return kProperties; }
