/*
 * Gives a new multi-day view its default dates and lists them as a single sequence property.
 */
#include "client/options/TwDayViewOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"

TwDayViewOptions::TwDayViewOptions() {
    for (uint32_t date : kDefaultDates) {
        // A date that cannot be appended is left out. Copies do not run this constructor, so they
        // hold the source's dates only.
        if (TwViewDateObject* entry = DateList.Append()) entry->Date = date;
    }
}

TwStructTable<TwDayViewOptions> TwDayViewOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwDayViewOptions::DateList>(u"DateList", &TwStructSequenceType<TwViewDateObject>),
    };
    return kProperties;
}

TwObjectClass* TwDayViewOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwDayViewOptions>(); }
