// The free/busy window's settings: the time raster it is built on and the
// days it shows (bit n: weekday n of the client's date functions).
#pragma once

#include <cstdint>

#include "client/options/TwTimeRaster.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwBusyWindowOptions : TwStruct<TwBusyWindowOptions, TwTimeRaster> {
    static constexpr const char16_t* kClassName = u"TwBusyWindowOptions";
    static constexpr uint32_t kClassVersion = 199812121;
    static TwStructTable<TwBusyWindowOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    uint16_t WeekDays = 127;  // all seven days
};

// The initialised class descriptor.
inline TwObjectClass* GetTwBusyWindowOptionsClass() { return TwBusyWindowOptions::Class(); }
