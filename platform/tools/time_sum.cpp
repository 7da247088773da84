/*
 * Does arithmetic on packed HHMMSShh times by way of a plain count of hundredths, since the packed
 * digits do not carry at 60. Results return through TimeFromHundredths, which limits them to the
 * largest storable time in either direction.
 */
#include "platform/tools/time_sum.h"

#include <algorithm>

namespace tools {

namespace {

// 2147:48:36.47 (2147483647) is the largest time a signed 32-bit HHMMSShh holds.
constexpr int64_t kMaxHundredths = ((2147LL * 60 + 48) * 60 + 36) * 100 + 47;
// Each part is kept far below where the sum of parts could overflow.
constexpr int64_t kPartLimit = int64_t{1} << 40;

// With hours at 2^40, the factor of 360,000 gives about 4 * 10^17, well inside int64_t.
int64_t CapPart(int64_t v) { return std::clamp(v, -kPartLimit, kPartLimit); }

}  // namespace

int64_t TimeToHundredths(Time time) {
    return ((int64_t{time.GetHour()} * 60 + time.GetMinute()) * 60 + time.GetSecond()) * 100 + time.GetHundredths();
}

Time TimeFromHundredths(int64_t hundredths) {
    const bool negative = hundredths < 0;
    const int64_t magnitude = std::min(negative ? -hundredths : hundredths, kMaxHundredths);
    const int64_t seconds = magnitude / 100;
    // 502507 hundredths are 5025 seconds and 7 hundredths, or 1:23:45.07, packed as 1234507. The
    // sign is put back afterwards.
    const int64_t value =
        seconds / 3600 * 1000000 + seconds / 60 % 60 * 10000 + seconds % 60 * 100 + magnitude % 100;
    return Time(static_cast<int32_t>(negative ? -value : value));
}

Time TimeFromParts(int64_t hours, int64_t minutes, int64_t seconds, int64_t hundredths) {
    return TimeFromHundredths(((CapPart(hours) * 60 + CapPart(minutes)) * 60 + CapPart(seconds)) * 100 +
                              CapPart(hundredths));
}

Time AddTimes(Time a, Time b) { return TimeFromHundredths(TimeToHundredths(a) + TimeToHundredths(b)); }

Time SubtractTimes(Time a, Time b) { return TimeFromHundredths(TimeToHundredths(a) - TimeToHundredths(b)); }

}  // namespace tools
