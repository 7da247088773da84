#include "client/views/day/TwDayTimeZones.h"

#include <algorithm>
#include <limits>

int32_t TwDayTimeZones::GetOffsetMinutes(const tools::DateTime& dateTime, const binding::UString& configuredUid,
                                         const Convert& convert) {
    if (offsetValid && offsetDate == dateTime.GetDate() && offsetTime == dateTime.GetTime() &&
        firstZoneUid == configuredUid)
        return offsetMinutes;
    if (!(firstZoneUid == configuredUid)) firstZoneUid = configuredUid;
    offsetValid = 0;
    std::optional<tools::DateTime> converted;
    if (convert) {
        // Painting asks for this: whatever the conversion throws leaves the
        // ruler unshifted rather than the paint unfinished.
        try {
            converted = convert(secondZoneUid, dateTime);
        } catch (...) {
            converted.reset();
        }
    }
    if (!converted) return 0;
    const tools::Date base = dateTime.GetDate();
    const int64_t d = converted->SecondsSince(base) - dateTime.SecondsSince(base);
    const int64_t minutes = std::min<int64_t>((d < 0 ? -d : d) / 60, std::numeric_limits<int32_t>::max());
    offsetMinutes = static_cast<int32_t>(d <= 0 ? -minutes : minutes);
    offsetDate = dateTime.GetDate();
    offsetTime = dateTime.GetTime();
    offsetValid = 1;
    return offsetMinutes;
}
