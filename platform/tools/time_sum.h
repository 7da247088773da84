// Sums and differences of times of day, and a time from parts that need not
// be normalised (0 hours, 0 minutes and 5400 seconds is 1:30). Results are
// not wrapped at 24:00 and may be negative: a negative time holds negative
// fields, as Time reads them.
#pragma once

#include <cstdint>

#include "platform/tools/date_time.h"

namespace tools {

// Signed hundredths of a second since 0:00 of a time's fields.
int64_t TimeToHundredths(Time time);
// The time of signed hundredths since 0:00; beyond what 32 bits hold as
// HHMMSShh the result is the largest time that fits (2147:48:36.47).
Time TimeFromHundredths(int64_t hundredths);

// The parts are added up after carrying: seconds over 59 into minutes and
// so on, negative parts subtracting.
Time TimeFromParts(int64_t hours, int64_t minutes, int64_t seconds, int64_t hundredths = 0);

Time AddTimes(Time a, Time b);
Time SubtractTimes(Time a, Time b);  // a - b

}  // namespace tools
