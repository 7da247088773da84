// The two zones of the day view's time ruler: the user's own zone (the
// configuration's "TimeZoneUid") as last looked up and the second zone the
// options name, each with its description, and the offset between them once
// it is known. The ruler's second half shows while the grid's
// secondZoneShown is set. Descriptions come from the server through
// dataViewRef; a failed look-up leaves a description empty.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwDayTimeZones {
    LocalDataViewRef dataViewRef;
    binding::UString firstZoneUid;
    binding::UString firstZoneName;
    binding::UString secondZoneUid;
    binding::UString secondZoneName;
    uint8_t offsetValid = 0;
    tools::Date offsetDate = tools::Date::Today();
    tools::Time offsetTime = tools::Time::Now();
    int32_t offsetMinutes = 0;

    // Takes the uid of the second zone and looks its description up; the
    // offset is asked again. The same uid changes nothing.
    void SetSecondZone(const binding::UString& uid);
    // A zone's description from the server; empty when there is none or
    // the look-up fails.
    binding::UString LookUpZoneName(const binding::UString& uid) const;
    // The second zone's description, or with shortForm its uid's short form.
    binding::UString GetSecondZoneName(bool shortForm) const;
    // The own zone's description, looked up again when the configuration
    // names another zone than last time.
    const binding::UString& GetFirstZoneName();
    // The own zone's description, or with shortForm the configured uid's
    // short form.
    binding::UString GetFirstZoneText(bool shortForm);
    // The configuration's "TimeZoneUid".
    static binding::UString ConfiguredZoneUid();

    // A zone uid's short form: the text before its first "(".
    static binding::UString CutAtParenthesis(const binding::UString& uid) {
        const std::u16string_view text = uid.View();
        return binding::UString(text.substr(0, text.find(u'(')));
    }

    // Turns a wall-clock time of a zone into the own zone's; nothing when
    // it cannot (no connection, an unknown zone).
    using Convert = std::function<std::optional<tools::DateTime>(const binding::UString& zoneUid,
                                                                 const tools::DateTime& dateTime)>;
    // Minutes from a wall-clock time of the second zone to the same moment
    // in the own zone (configuredUid), kept for that date-time while the
    // own zone stays. A failed conversion gives 0 and is asked again.
    int32_t GetOffsetMinutes(const tools::DateTime& dateTime, const binding::UString& configuredUid,
                             const Convert& convert);
};
