/*
 * Gives each newly constructed named record a Uid of its own and lists its three properties for
 * the class registry.
 */
#include "client/options/TwNamedOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/values/TwBuiltinTypes.h"

// The defaulted copy operations bypass this body, so a copied record shares its source's Uid.
TwNamedOptions::TwNamedOptions() { MakeUniqueId(Uid); }

TwStructTable<TwNamedOptions> TwNamedOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwNamedOptions::Name>(u"Name", &GetUStringType),
        TwStructMember<&TwNamedOptions::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwNamedOptions::Modifiable>(u"Modifiable", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwNamedOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwNamedOptions>(); }
