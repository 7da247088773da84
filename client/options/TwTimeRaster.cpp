/*
 * Keeps a span of the day as a start, a step and a step count, and snaps times to multiples of the
 * step counted from midnight. The end is not stored but computed from the three, so code that
 * changes the start or step must read the end first and then recount. The setters clamp the new
 * time, adjust it to leave at least one step, and write the adjusted value back to the caller.
 */
#include "client/options/TwTimeRaster.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "platform/tools/time_sum.h"

TwStructTable<TwTimeRaster> TwTimeRaster::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwTimeRaster::StartTime>(u"StartTime", &GetTimeType),
        TwStructMember<&TwTimeRaster::DeltaTime>(u"DeltaTime", &GetTimeType),
        TwStructMember<&TwTimeRaster::DeltaTimeCount>(u"DeltaTimeCount", &GetUInt16Type),
    };
    return kProperties;
}

TwObjectClass* TwTimeRaster::StaticDescriptor() { return GetRegisteredOptionClass<TwTimeRaster>(); }

namespace {

constexpr tools::Time kDayEnd{24, 0};
constexpr tools::Time kStepFallback{1, 0};

// The sign is dropped, so a negative time counts as its magnitude.
int64_t AbsSeconds(tools::Time time) {
    const int64_t seconds = time.GetWholeSeconds();
    return seconds < 0 ? -seconds : seconds;
}

// The step in seconds, at least 1.
int64_t StepSeconds(tools::Time step) {
    const int64_t seconds = AbsSeconds(step);
    return seconds >= 1 ? seconds : AbsSeconds(kStepFallback);
}

}  // namespace

void SnapTimeToRaster(tools::Time& time, tools::Time step, bool roundUp) {
    const int64_t t = AbsSeconds(time);
    const int64_t s = StepSeconds(step);
    // Integer division rounds down: 9:50 with a 30 minute step is 35400 / 1800 = 19 steps, or
    // 9:30, and rounding up adds a step to give 10:00.
    int64_t r = s * (t / s);
    if (roundUp && t > r) r += s;
    time = tools::TimeFromParts(0, 0, r);
}

void SnapDateTimeToRaster(tools::DateTime& dateTime, tools::Time step, bool roundUp) {
    tools::Time time = dateTime.GetTime();
    SnapTimeToRaster(time, step, roundUp);
    dateTime.SetTime(time);
}

bool IsTimeOnRaster(tools::Time time, tools::Time step) {
    tools::Time snapped = time;
    SnapTimeToRaster(snapped, step, false);
    return snapped == time;
}

// A step under one second would lead to a division by zero, so one hour takes its place.
tools::Time TwTimeRaster::GetStep() const { return AbsSeconds(DeltaTime) >= 1 ? DeltaTime : kStepFallback; }

tools::Time TwTimeRaster::GetEndTime() const {
    return tools::TimeFromHundredths(tools::TimeToHundredths(StartTime) +
                                     tools::TimeToHundredths(GetStep()) * DeltaTimeCount);
}

uint16_t TwTimeRaster::CountSteps(tools::Time from, tools::Time to) const {
    const int64_t f = AbsSeconds(from);
    const int64_t t = AbsSeconds(to);
    if (f >= t) return 0;
    const int64_t s = StepSeconds(GetStep());
    // Rounds up so that a partial step counts: 8:00 to 9:10 by 30 minutes gives 3. The cap is
    // applied before the value is narrowed to 16 bits.
    return static_cast<uint16_t>(std::min<int64_t>((t - f + s - 1) / s, kMaxSteps));
}

void TwTimeRaster::ClampStartTime(tools::Time& time, bool roundUp) const {
    const tools::Time step = GetStep();
    SnapTimeToRaster(time, step, roundUp);
    // One whole step must fit before midnight: 23:50 rounded up by 30 minutes becomes 24:00 and is
    // pulled back to 23:30.
    if (tools::AddTimes(time, step) > kDayEnd) time = tools::SubtractTimes(kDayEnd, step);
}

void TwTimeRaster::ClampEndTime(tools::Time& time, bool roundUp) const {
    const tools::Time step = GetStep();
    // The day's end is exempt from snapping, since a 7 hour step would otherwise move 24:00 to
    // 21:00.
    if (time != kDayEnd) SnapTimeToRaster(time, step, roundUp);
    if (time > kDayEnd) time = kDayEnd;
    if (tools::SubtractTimes(time, step) < tools::Time(0)) time = step;
}

void TwTimeRaster::SetStartTime(tools::Time& time) {
    const tools::Time old = StartTime;
    ClampStartTime(time, time > old);
    // Taken while StartTime and the count are still the old ones, so the end stays put: with 8:00
    // to 18:00 by the hour, a start of 9:20 becomes 10:00 and the count 8.
    const tools::Time end = GetEndTime();
    if (!(time < end)) time = tools::SubtractTimes(end, GetStep());
    if (time != old) {
        StartTime = time;
        DeltaTimeCount = CountSteps(time, end);
    }
}

void TwTimeRaster::SetEndTime(tools::Time& time) {
    const tools::Time end = GetEndTime();
    ClampEndTime(time, time > end);
    if (!(time > StartTime)) time = tools::AddTimes(StartTime, GetStep());
    if (time != end) DeltaTimeCount = CountSteps(StartTime, time);
}

void TwTimeRaster::SetDeltaTime(tools::Time step) {
    // The end depends on the step, so it must be read before DeltaTime changes. Start then rounds
    // down and end up, to cover the old span: 8:00 to 18:00 goes from 10 hourly steps to 20
    // half-hour ones.
    tools::Time end = GetEndTime();
    DeltaTime = step;
    tools::Time start = StartTime;
    ClampStartTime(start, false);
    ClampEndTime(end, true);
    StartTime = start;
    DeltaTimeCount = CountSteps(start, end);
}

// The time is passed by value, so the setters' adjustments to it do not reach the caller.
bool TwTimeRaster::Include(tools::Time time) {
    if (time < StartTime) {
        SetStartTime(time);
    } else if (!(time < GetEndTime())) {
        SetEndTime(time);
    }
    return true;
}
