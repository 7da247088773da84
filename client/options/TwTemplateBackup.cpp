/*
 * Describes the four template copies as nested records, and gets the class object from the option
 * class registry.
 */
#include "client/options/TwTemplateBackup.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"

TwStructTable<TwTemplateBackup> TwTemplateBackup::Properties() {
    using S = TwTemplateBackup;
    // These names also occur in the running options with the same record types, so a rename on one
    // side would break the pairing.
    static constexpr std::array kProperties{
        TwStructMember<&S::TaskFilterOptions>(u"TaskFilterOptions", &TwStructType<TwTaskFilterOptions>),
        TwStructMember<&S::TaskStyleOptions>(u"TaskStyleOptions", &TwStructType<TwTaskStyleOptions>),
        TwStructMember<&S::EventFilterOptions>(u"EventFilterOptions", &TwStructType<TwEventFilterOptions>),
        TwStructMember<&S::EventStyleOptions>(u"EventStyleOptions", &TwStructType<TwEventStyleOptions>),
    };
    return kProperties;
}

TwObjectClass* TwTemplateBackup::StaticDescriptor() { return GetRegisteredOptionClass<TwTemplateBackup>(); }
