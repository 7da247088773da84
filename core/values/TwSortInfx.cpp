#include "core/values/TwSortInfx.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwSortInfx::PropertyName>(u"PropertyName", &GetUStringType),
    TwStructMember<&TwSortInfx::Ascending>(u"Ascending", &GetBoolType),
};

}  // namespace

TwStructTable<TwSortInfx> TwSortInfx::Properties() { return kProperties; }

TwObjectClass* TwSortInfx::StaticDescriptor() { return GetBuiltinSortInfxClass(); }
