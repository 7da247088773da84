// The time raster of the calendar views: a first time of day, a step and a
// number of steps. The free/busy window's options are built on it.
//
// The setters keep start and end on multiples of the step (counted from
// 0:00; an end of exactly 24:00 is kept as it is), the start at least one
// step before 24:00, the end at most 24:00 and at least one step after the
// start. A step under one second counts as 1:00 everywhere, so no
// operation divides by zero or runs long; step counts stop at 65,535.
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
    // The descriptor after its one-time initialisation.
    static TwObjectClass* GetClassDescriptor() { return Class(); }

    // Most steps a count holds.
    static constexpr uint16_t kMaxSteps = 0xFFFF;

    // StartTime plus the step DeltaTimeCount times.
    tools::Time GetEndTime() const;
    // Widens the raster so that time lies inside it; always true.
    bool Include(tools::Time time);
    // Each moves one end and keeps the other; time gets the value taken.
    void SetStartTime(tools::Time& time);
    void SetEndTime(tools::Time& time);
    // A new step; start and end are fitted to it outward.
    void SetDeltaTime(tools::Time step);
    // Snap a candidate start or end to the raster and keep it in the day.
    void ClampStartTime(tools::Time& time, bool roundUp) const;
    void ClampEndTime(tools::Time& time, bool roundUp) const;
    // Steps from from until to is reached (rounded up); 0 when to is not
    // later.
    uint16_t CountSteps(tools::Time from, tools::Time to) const;
    // The step the operations use: DeltaTime, or 1:00 for one under a second.
    tools::Time GetStep() const;

    tools::Time StartTime{9, 0};
    tools::Time DeltaTime{3, 0};
    uint16_t DeltaTimeCount = 4;
};

// Snapping to multiples of step counted in whole seconds from 0:00 (a
// negative time as its absolute value, hundredths dropped); a step under one
// second counts as 1:00.
void SnapTimeToRaster(tools::Time& time, tools::Time step, bool roundUp);
// Only the time word changes: 23:50 rounded up to half hours is 24:00 of
// the same date.
void SnapDateTimeToRaster(tools::DateTime& dateTime, tools::Time step, bool roundUp);
bool IsTimeOnRaster(tools::Time time, tools::Time step);

// The initialised class descriptor.
inline TwObjectClass* GetTwTimeRasterClass() { return TwTimeRaster::Class(); }
