/*
 * Gives a new month view record its starting dates and describes its one property to the class
 * registry.
 */
#include "client/options/TwMonthViewOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "platform/tools/date_time.h"

TwMonthViewOptions::TwMonthViewOptions() {
    tools::Date date = tools::Date::Today();
    // Made on 1 March, the record holds 1, 8, 15 and 22 March. The date advances even when Append
    // gives null.
    for (int i = 0; i < kDefaultDateCount; ++i, date += kDefaultDateStep) {
        if (TwViewDateObject* entry = DateList.Append()) entry->Date = date.GetDate();
    }
}

TwStructTable<TwMonthViewOptions> TwMonthViewOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwMonthViewOptions::DateList>(u"DateList", &TwStructSequenceType<TwViewDateObject>),
    };
    return kProperties;
}

TwObjectClass* TwMonthViewOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwMonthViewOptions>(); }
