/*
 * Describes a browser column's ten properties to the struct system and works out the column's
 * title. The title comes from a string resource or, failing a resource id, from a name table that
 * the caller passes in.
 */
#include "client/options/TwBrowserColumnConfig.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwResId.h"

// Pairs each member with its registered name and a type getter. The getters are stored as
// addresses and not called here, so building the table initialises no type.
TwStructTable<TwBrowserColumnConfig> TwBrowserColumnConfig::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwBrowserColumnConfig::Header>(u"Header", &GetUInt16Type),
        TwStructMember<&TwBrowserColumnConfig::Field>(u"Field", &GetUStringType),
        TwStructMember<&TwBrowserColumnConfig::Position>(u"Position", &GetUInt16Type),
        TwStructMember<&TwBrowserColumnConfig::Width>(u"Width", &GetDoubleType),
        TwStructMember<&TwBrowserColumnConfig::DisplayType>(u"DisplayType", &GetUInt16Type),
        TwStructMember<&TwBrowserColumnConfig::Alignment>(u"Alignment", &GetUInt16Type),
        TwStructMember<&TwBrowserColumnConfig::Sortable>(u"Sortable", &GetBoolType),
        TwStructMember<&TwBrowserColumnConfig::Groupable>(u"Groupable", &GetBoolType),
        TwStructMember<&TwBrowserColumnConfig::Hidden>(u"Hidden", &GetBoolType),
        TwStructMember<&TwBrowserColumnConfig::Fixed>(u"Fixed", &GetBoolType),
    };
    return kProperties;
}

// Goes straight to the registry's slot, without the initialisation that Class() adds.
TwObjectClass* TwBrowserColumnConfig::StaticDescriptor() {
    return GetRegisteredOptionClass<TwBrowserColumnConfig>();
}

binding::UString TwBrowserColumnConfig::GetHeaderText(const TwResourcePairTable* names) const {
    // A non-zero Header wins even when a name table is given; Field is then not consulted.
    if (Header != 0) return TwResId(Header).LoadUString();
    return GetNameTableText(Field, names);
}

binding::UString TwBrowserColumnConfig::GetNameTableText(const binding::UString& field,
                                                         const TwResourcePairTable* names) {
    // Set before the search, so that the fallback stands when there is no table to ask.
    binding::UString text(TwResourcePairTable::kNotFound);
    if (names != nullptr) names->FindFirst(text, field);
    return text;
}
