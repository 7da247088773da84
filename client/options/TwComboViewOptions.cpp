/*
 * Lists the shown panes, the chosen event view and the pane sizes as named properties, each a
 * 16-bit number. The panes therefore travel as one sum of bits: the default of tasks, events and
 * calendar is 1 + 2 + 4 = 7.
 */
#include "client/options/TwComboViewOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwComboViewOptions> TwComboViewOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwComboViewOptions::Visibility>(u"Visibility", &GetUInt16Type),
        TwStructMember<&TwComboViewOptions::WhichEventView>(u"WhichEventView", &GetUInt16Type),
        TwStructMember<&TwComboViewOptions::CalendarWidth>(u"CalendarWidth", &GetUInt16Type),
        TwStructMember<&TwComboViewOptions::CalendarHeight>(u"CalendarHeight", &GetUInt16Type),
        TwStructMember<&TwComboViewOptions::AddressbookHeight>(u"AddressbookHeight", &GetUInt16Type),
        TwStructMember<&TwComboViewOptions::ItemSearchHeight>(u"ItemSearchHeight", &GetUInt16Type),
    };
    return kProperties;
}

TwObjectClass* TwComboViewOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwComboViewOptions>(); }
