/*
 * Sets the calendar URL and time zones a vCalendar reader works with.
 */
#include "client/session/PrepareVCalendarImport.h"

#include "client/session/LocalDataView.h"
#include "client/session/ReadViewTimeZone.h"
#include "core/vcal/TwVCalendar.h"

void PrepareVCalendarImport(TwVCalendar& reader, LocalDataView* view, const binding::UString& calendarUrl) {
    if (!calendarUrl.IsEmpty()) reader.UserCalendarUrl = calendarUrl;
    // Cleared first so that a reused reader keeps no zones from an earlier view; an empty URL,
    // however, leaves the old one.
    reader.CalendarTimeZone.reset();
    reader.ServerTimeZones.clear();
    if (view == nullptr) return;
    reader.CalendarTimeZone = ReadViewTimeZone(*view);
    reader.ServerTimeZones = ReadServerTimeZones(*view, TwVCalendar::kMaxServerTimeZones);
}
