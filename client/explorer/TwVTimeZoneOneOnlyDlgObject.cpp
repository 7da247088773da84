/*
 * Supplies the property table that ties the name "TimeZoneUid" to the record's one string member
 * and its type.
 */
#include "client/explorer/TwVTimeZoneOneOnlyDlgObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwVTimeZoneOneOnlyDlgObject> TwVTimeZoneOneOnlyDlgObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwVTimeZoneOneOnlyDlgObject::TimeZoneUid>(u"TimeZoneUid", &GetUStringType),
    };
    return kProperties;
}
