// The two zones of the day view's time ruler: the user's own zone as last
// looked up and the second zone the options name, with the offset between
// them once it is known. The ruler's second half shows while the grid's
// secondZoneShown is set. Until the zone look-ups come, the second zone is
// kept as the bare uid the options give.
#pragma once

#include <cstdint>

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

    // Takes the uid of the second zone; its name and the offset are looked
    // up again when they are needed.
    void SetSecondZone(const binding::UString& uid) {
        secondZoneUid = uid;
        secondZoneName = binding::UString();
        offsetValid = 0;
    }
};
