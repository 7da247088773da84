/*
 * Lays out the running view settings as one property table, in which plain members take a builtin
 * type and nested option records take the type made from their own class. The nested records are
 * members held by value and are described by tables of their own, not flattened into this one. The
 * class object comes from the option class registry.
 */
#include "client/options/TwRunningOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwRunningOptions> TwRunningOptions::Properties() {
    using S = TwRunningOptions;
    // The search entries reuse the filter record types, so a property added to TwTaskFilterOptions
    // shows up under both TaskFilterOptions and TaskSearchOptions. Each getter must fit its
    // member's storage, as with the 16-bit InspectorHeight.
    static constexpr std::array kProperties{
        TwStructMember<&S::TaskFilter>(u"TaskFilter", &GetUStringType),
        TwStructMember<&S::TaskFilterOptions>(u"TaskFilterOptions", &TwStructType<TwTaskFilterOptions>),
        TwStructMember<&S::TaskStyle>(u"TaskStyle", &GetUStringType),
        TwStructMember<&S::TaskStyleOptions>(u"TaskStyleOptions", &TwStructType<TwTaskStyleOptions>),
        TwStructMember<&S::EventFilter>(u"EventFilter", &GetUStringType),
        TwStructMember<&S::EventFilterOptions>(u"EventFilterOptions", &TwStructType<TwEventFilterOptions>),
        TwStructMember<&S::EventStyle>(u"EventStyle", &GetUStringType),
        TwStructMember<&S::EventStyleOptions>(u"EventStyleOptions", &TwStructType<TwEventStyleOptions>),
        TwStructMember<&S::TaskSearchOptions>(u"TaskSearchOptions", &TwStructType<TwTaskFilterOptions>),
        TwStructMember<&S::EventSearchOptions>(u"EventSearchOptions", &TwStructType<TwEventFilterOptions>),
        TwStructMember<&S::CombinedViewOptions>(u"CombinedViewOptions", &TwStructType<TwComboViewOptions>),
        TwStructMember<&S::SmallCalendarOptions>(u"SmallCalendarOptions", &TwStructType<TwSmallCalendarOptions>),
        TwStructMember<&S::InspectorVisible>(u"InspectorVisible", &GetBoolType),
        TwStructMember<&S::InspectorDocked>(u"InspectorDocked", &GetBoolType),
        TwStructMember<&S::InspectorHeight>(u"InspectorHeight", &GetUInt16Type),
    };
    return kProperties;
}

TwObjectClass* TwRunningOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwRunningOptions>(); }
