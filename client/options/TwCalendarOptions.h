// One calendar of a configured server: its uid and whether its alarms ring
// on this client.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwCalendarOptions : TwStruct<TwCalendarOptions> {
    static constexpr const char16_t* kClassName = u"TwCalendarOptions";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwCalendarOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    uint8_t ShowAlarms = 0;  // "BOOL"
    binding::UString CalendarUid;
};

using TwCalendarOptionsList = TwStructList<TwCalendarOptions>;

// The initialised class descriptor.
inline TwObjectClass* GetTwCalendarOptionsClass() { return TwCalendarOptions::Class(); }
