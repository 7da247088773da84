// The time raster of the calendar views: a first time of day, a step and a
// number of steps. The free/busy window's options are built on it.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/tools/date_time.h"

struct TwTimeRaster : TwStruct<TwTimeRaster> {
    static constexpr const char16_t* kClassName = u"TwTimeRaster";
    static constexpr uint32_t kClassVersion = 199812021;
    static TwStructTable<TwTimeRaster> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    tools::Time StartTime{9, 0};
    tools::Time DeltaTime{3, 0};
    uint16_t DeltaTimeCount = 4;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTimeRasterClass() { return TwTimeRaster::Class(); }
