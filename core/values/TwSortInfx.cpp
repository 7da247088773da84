/*
 * Lists the sort key's two properties, a text and a flag, for generic access, and takes its
 * descriptor from the built-in types.
 */
#include "core/values/TwSortInfx.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwSortInfx> TwSortInfx::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwSortInfx::PropertyName>(u"PropertyName", &GetUStringType),
        TwStructMember<&TwSortInfx::Ascending>(u"Ascending", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwSortInfx::StaticDescriptor() { return GetBuiltinSortInfxClass(); }
