#include "client/options/TwEventStyleOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"

namespace {

using S = TwEventStyleOptions;

constexpr std::array kProperties{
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

}  // namespace

TwStructTable<TwEventStyleOptions> TwEventStyleOptions::Properties() { return kProperties; }

TwObjectClass* TwEventStyleOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwEventStyleOptions>(); }
