#include "core/values/TwPropertyInfx.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertyInfx::PropertyName>(u"PropertyName", &GetUStringType),
    TwStructMember<&TwPropertyInfx::Type>(u"Type", &GetUStringType),
    TwStructMember<&TwPropertyInfx::Flags>(u"Flags", &GetUInt16Type),
    TwStructMember<&TwPropertyInfx::Default>(u"Default", &GetAnyType),
};

}  // namespace

TwStructTable<TwPropertyInfx> TwPropertyInfx::Properties() { return kProperties; }

TwObjectClass* TwPropertyInfx::StaticDescriptor() { return GetBuiltinPropertyInfxClass(); }
