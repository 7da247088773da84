/*
 * Describes the class's one listed member, Defaults, as a sequence of any-typed values.
 */
#include "core/dataview/TwStoredClassExtendedInfo.h"

#include <array>

#include "core/values/TwSequenceType.h"

namespace {

// The table row takes a function's address, so the nested type call needs its own function.
TwNamedObject* AnySequence() { return GetSequenceType(GetAnyType()); }

}  // namespace

TwStructTable<TwStoredClassExtendedInfo> TwStoredClassExtendedInfo::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwStoredClassExtendedInfo::Defaults>(u"Defaults", &AnySequence),
    };
    return kProperties;
}
