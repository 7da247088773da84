// What an event view shows: the selection and container of a view state,
// the selected and shown days, the days of the current week and the current
// day (the day the record is made).
#pragma once

#include <cstdint>

#include "client/options/TwViewStateDescriptor.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "platform/tools/date_time.h"

struct TwEventViewStateDescriptor : TwStruct<TwEventViewStateDescriptor, TwViewStateDescriptor> {
    static constexpr const char16_t* kClassName = u"TwEventViewStateDescriptor";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwEventViewStateDescriptor> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    TwEventViewStateDescriptor();

    TwValueList SelectedDays{GetDateType()};  // []Date
    TwValueList ShownDays{GetDateType()};     // []Date
    TwValueList CurrentWeek{GetDateType()};   // []Date
    tools::Date CurrentDay;                   // today, from the tools clock
};

// The initialised class descriptor.
inline TwObjectClass* GetTwEventViewStateDescriptorClass() { return TwEventViewStateDescriptor::Class(); }
