/*
 * Supplies the table through which the struct's members are reached as named, typed properties.
 */
#include "core/dataview/TwStoredPropertyInfo.h"

#include <array>

#include "core/values/TwObjectClass.h"
#include "core/values/TwValueType.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwStoredPropertyInfo> TwStoredPropertyInfo::Properties() {
    // The type getters are stored as addresses and not called here, which lets the table be a
    // compile-time constant.
    static constexpr std::array kProperties{
        TwStructMember<&TwStoredPropertyInfo::TypeName>(u"TypeName", &GetUStringType),
        TwStructMember<&TwStoredPropertyInfo::Flags>(u"Flags", &GetUInt16Type),
        TwStructMember<&TwStoredPropertyInfo::PropertyName>(u"PropertyName", &GetUStringType),
        TwStructMember<&TwStoredPropertyInfo::Default>(u"Default", &GetAnyType, TwPropertyFlags::kNotStored),
    };
    return kProperties;
}
