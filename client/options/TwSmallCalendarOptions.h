// What the small month calendar shows.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwSmallCalendarOptions : TwStruct<TwSmallCalendarOptions> {
    static constexpr const char16_t* kClassName = u"TwSmallCalendarOptions";
    static constexpr uint32_t kClassVersion = 199804061;
    static TwStructTable<TwSmallCalendarOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    uint8_t ShowWeekNumbers = 1;  // "BOOL"
    uint8_t ShowEvents = 0;       // "BOOL"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwSmallCalendarOptionsClass() { return TwSmallCalendarOptions::Class(); }
