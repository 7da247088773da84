/*
 * Pairs each listed member of a stored class definition with its property name and type function.
 */
#include "core/dataview/TwStoredClassInfo.h"

#include <array>

#include "core/values/TwValueType.h"

TwStructTable<TwStoredClassInfo> TwStoredClassInfo::Properties() {
    // The row named Properties maps to PropertyList, since a data member cannot share this
    // function's name.
    static constexpr std::array kProperties{
        TwStructMember<&TwStoredClassInfo::PropertyList>(u"Properties", &TwStructSequenceType<TwStoredPropertyInfo>),
        TwStructMember<&TwStoredClassInfo::Version>(u"Version", &GetUInt32Type),
        TwStructMember<&TwStoredClassInfo::ClassName>(u"ClassName", &GetUStringType),
    };
    return kProperties;
}
