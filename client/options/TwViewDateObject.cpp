/*
 * Publishes a single date as a property of type unsigned 32-bit number, so it travels as a plain
 * number, not a date type.
 */
#include "client/options/TwViewDateObject.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwViewDateObject> TwViewDateObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwViewDateObject::Date>(u"Date", &GetUInt32Type),
    };
    return kProperties;
}

TwObjectClass* TwViewDateObject::StaticDescriptor() { return GetRegisteredOptionClass<TwViewDateObject>(); }
