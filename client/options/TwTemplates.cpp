/*
 * Describes the template lists, each a sequence of option records of one kind, and gets the class
 * object from the option class registry.
 */
#include "client/options/TwTemplates.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"

TwStructTable<TwTemplates> TwTemplates::Properties() {
    using S = TwTemplates;
    // The names follow a pattern that must hold for lookups by kind: the kind TaskFilter leads to
    // TaskFilterOptionsTemplates, whose elements are TwTaskFilterOptions.
    static constexpr std::array kProperties{
        TwStructMember<&S::TaskFilterOptionsTemplates>(u"TaskFilterOptionsTemplates",
                                                       &TwStructSequenceType<TwTaskFilterOptions>),
        TwStructMember<&S::EventFilterOptionsTemplates>(u"EventFilterOptionsTemplates",
                                                        &TwStructSequenceType<TwEventFilterOptions>),
        TwStructMember<&S::TaskStyleOptionsTemplates>(u"TaskStyleOptionsTemplates",
                                                      &TwStructSequenceType<TwTaskStyleOptions>),
        TwStructMember<&S::EventStyleOptionsTemplates>(u"EventStyleOptionsTemplates",
                                                       &TwStructSequenceType<TwEventStyleOptions>),
    };
    return kProperties;
}

TwObjectClass* TwTemplates::StaticDescriptor() { return GetRegisteredOptionClass<TwTemplates>(); }
