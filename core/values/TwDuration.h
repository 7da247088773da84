// Durations: a signed count of seconds (positive points forward in time),
// the duration between two date-times, a date-time moved by a duration, and
// the duration's text and stream forms.
// Sums of durations wrap at 32 bits, computed unsigned so wrapping is defined.
#pragma once

#include <cstdint>

#include "platform/tools/date_time.h"
#include "platform/tools/stream.h"
#include "platform/tools/string.h"

// A thin wrapper over the stored 32-bit value; converts to and from int32_t
// both ways so stored values and durations mix freely.
class TwDuration {
public:
    constexpr TwDuration() = default;
    constexpr TwDuration(int32_t seconds) : seconds_(seconds) {}  // implicit: stored values are durations
    constexpr operator int32_t() const { return seconds_; }
    constexpr int32_t GetSeconds() const { return seconds_; }

    // this becomes this + other, wrapping at 32 bits.
    TwDuration& Add(TwDuration other);

private:
    int32_t seconds_ = 0;
};
static_assert(sizeof(TwDuration) == 4);

// to − from in whole seconds (hundredths do not count); negative when `to` is
// earlier. A span beyond the 32-bit range saturates at its minimum or maximum.
TwDuration DurationBetween(const tools::DateTime& from, const tools::DateTime& to);

// dt moved by d seconds; the result keeps whole seconds only. A result before
// 0000-01-01 00:00:00 or after the last day of the date range stops there.
tools::DateTime AddDurationToDateTime(const tools::DateTime& dt, TwDuration d);

// a + b, wrapping at 32 bits.
TwDuration AddDurations(TwDuration a, TwDuration b);

// "+" and the digits when above 0, else "-" and the digits of the absolute
// value: 3600 → "+3600", 0 → "-0", INT32_MIN → "-2147483648".
tools::String DurationToText(TwDuration d);
// The sign is +1 for a leading "+", otherwise −1 (also for a leading digit,
// so "3600" reads as −600); the magnitude is the tools number read of the
// rest of the text (leading digits, all of them). Values beyond the 32-bit
// range saturate; a text without digits there reads 0.
// Every text DurationToText writes reads back as the same value.
TwDuration DurationFromText(const tools::String& text);

// One byte (1 when d > 0, else 0), then d as a signed 32-bit number.
tools::Stream& WriteDurationToStream(tools::Stream& stream, TwDuration d);
// Flag 0 makes the value −|value|. On a failed read d is left unchanged and
// the stream carries the error.
tools::Stream& ReadDurationFromStream(tools::Stream& stream, TwDuration& d);
tools::Stream& ReadDurationFromStream(tools::Stream& stream, int32_t& d);
