/*
 * Describes an opened group to the class registry as two properties: a value under the any type
 * and a 16-bit level.
 */
#include "client/options/TwOpenGroupInfo.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwOpenGroupInfo> TwOpenGroupInfo::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwOpenGroupInfo::GroupValue>(u"GroupValue", &GetAnyType),
        TwStructMember<&TwOpenGroupInfo::Level>(u"Level", &GetUInt16Type),
    };
    return kProperties;
}

TwObjectClass* TwOpenGroupInfo::StaticDescriptor() { return GetRegisteredOptionClass<TwOpenGroupInfo>(); }
