/*
 * Declares the property table of an event style and hands out its registered class descriptor.
 * Apart from one number, each property is itself an option record, so the table refers to the
 * types of those records instead of listing their fields.
 */
#include "client/options/TwEventStyleOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"

TwStructTable<TwEventStyleOptions> TwEventStyleOptions::Properties() {
    using S = TwEventStyleOptions;
    // The month view type serves two properties, so only the name and the member pointer keep the
    // single month and the multi-week settings apart. DetailsPage needs kNotStored: without the
    // flag a value meant for one run would be streamed with the style.
    static constexpr std::array kProperties{
        TwStructMember<&S::EventViewOptions>(u"EventViewOptions", &TwStructType<TwEventViewOptions>),
        TwStructMember<&S::DayViewOptionsMultiDay>(u"DayViewOptionsMultiDay", &TwStructType<TwDayViewOptions>),
        TwStructMember<&S::MonthViewOptionsSingleMonth>(u"MonthViewOptionsSingleMonth",
                                                        &TwStructType<TwMonthViewOptions>),
        TwStructMember<&S::MonthViewOptionsMultiWeek>(u"MonthViewOptionsMultiWeek", &TwStructType<TwMonthViewOptions>),
        TwStructMember<&S::EventBrowserConfig>(u"EventBrowserConfig", &TwStructType<TwEventBrowserConfig>),
        TwStructMember<&S::EventParticipantBrowserConfig>(u"EventParticipantBrowserConfig",
                                                          &TwStructType<TwParticipantBrowserConfig>),
        TwStructMember<&S::BusyWindowOptions>(u"BusyWindowOptions", &TwStructType<TwBusyWindowOptions>),
        TwStructMember<&S::DetailsPage>(u"DetailsPage", &GetUInt16Type, TwPropertyFlags::kNotStored),
    };
    return kProperties;
}

TwObjectClass* TwEventStyleOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwEventStyleOptions>(); }
