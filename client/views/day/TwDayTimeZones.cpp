/*
 * Keeps the names of the ruler's two time zones and the minutes between them, so that repeated
 * paints need not look up or convert again. SetSecondZone stores the second zone and drops the
 * kept offset; the first zone is compared with the session's options when its name is asked for.
 * GetOffsetMinutes takes the conversion as a callback and keeps its result for one date and time.
 */
#include "client/views/day/TwDayTimeZones.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/remote/XRemoteScheduleDataView.h"

void TwDayTimeZones::SetSecondZone(const binding::UString& uid) {
    // An unchanged uid keeps its name even if the lookup left it empty, so a failing server is not
    // asked again for it.
    if (uid == secondZoneUid) return;
    secondZoneUid = uid;
    secondZoneName = LookUpZoneName(uid);
    offsetValid = 0;
}

binding::UString TwDayTimeZones::LookUpZoneName(const binding::UString& uid) const {
    binding::UString name;
    // The ruler paints with it: a failing server leaves the name empty
    // rather than the paint unfinished.
    try {
        const TwPropertyValueTexts::DataView view = binding::QueryInterfaceAs<XRemoteScheduleDataView>(
            dataViewRef.ref.get(), GetRikXRemoteScheduleDataView());
        TwPropertyValueTexts::GetPropertyValueText(name, view, binding::UString(), binding::UString(u"TimeZoneUid"),
                                                   uid);
    } catch (const std::exception&) {
        name = binding::UString();
    }
    return name;
}

binding::UString TwDayTimeZones::GetSecondZoneName(bool shortForm) const {
    return shortForm ? CutAtParenthesis(secondZoneUid) : secondZoneName;
}

// The reference is to the kept name, so a later call that finds another configured zone changes
// the text behind it.
const binding::UString& TwDayTimeZones::GetFirstZoneName() {
    const binding::UString configured = ConfiguredZoneUid();
    if (!(configured == firstZoneUid)) {
        firstZoneUid = configured;
        firstZoneName = LookUpZoneName(configured);
    }
    return firstZoneName;
}

binding::UString TwDayTimeZones::GetFirstZoneText(bool shortForm) {
    return shortForm ? CutAtParenthesis(ConfiguredZoneUid()) : GetFirstZoneName();
}

binding::UString TwDayTimeZones::ConfiguredZoneUid() { return TwClientSession::Get().GetOptions().TimeZoneUid; }

int32_t TwDayTimeZones::GetOffsetMinutes(const tools::DateTime& dateTime, const binding::UString& configuredUid,
                                         const Convert& convert) {
    if (offsetValid && offsetDate == dateTime.GetDate() && offsetTime == dateTime.GetTime() &&
        firstZoneUid == configuredUid)
        return offsetMinutes;
    if (!(firstZoneUid == configuredUid)) {
        firstZoneUid = configuredUid;
        firstZoneName = LookUpZoneName(configuredUid);
    }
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
    // Nothing is stored on failure and offsetValid stays 0, so the next call tries the conversion
    // again.
    if (!converted) return 0;
    const tools::Date base = dateTime.GetDate();
    // Both times count from the same date, so a change of day is included: 23:00 converted to
    // 01:00 the next day gives 7200 seconds, or 120 minutes.
    const int64_t d = converted->SecondsSince(base) - dateTime.SecondsSince(base);
    const int64_t minutes = std::min<int64_t>((d < 0 ? -d : d) / 60, std::numeric_limits<int32_t>::max());
    offsetMinutes = static_cast<int32_t>(d <= 0 ? -minutes : minutes);
    offsetDate = dateTime.GetDate();
    offsetTime = dateTime.GetTime();
    offsetValid = 1;
    return offsetMinutes;
}
