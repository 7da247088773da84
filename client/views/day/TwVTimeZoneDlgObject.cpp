/*
 * Lists the dialog record's three fields with their property names and types; the array is static,
 * so it outlives the call that returns it.
 */
#include "client/views/day/TwVTimeZoneDlgObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwVTimeZoneDlgObject> TwVTimeZoneDlgObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwVTimeZoneDlgObject::TimeZoneUid>(kOwnZone, &GetUStringType),
        TwStructMember<&TwVTimeZoneDlgObject::TimeZoneUid_Add>(kSecondZone, &GetUStringType),
        TwStructMember<&TwVTimeZoneDlgObject::AddTimeZone_Check>(kShowSecond, &GetBoolType),
    };
    return kProperties;
}
