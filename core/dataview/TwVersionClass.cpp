/*
 * Describes the version record's single stored property, a 32-bit number, for the class built by
 * the TwStruct machinery.
 */
#include "core/dataview/TwVersionClass.h"

#include <array>

#include "core/values/TwValueType.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwVersionClass> TwVersionClass::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwVersionClass::Version>(u"Version", &GetUInt32Type),
    };
    return kProperties;
}
