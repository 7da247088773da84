#include "client/session/PrepareVCalendarImport.h"

#include "client/session/LocalDataView.h"
#include "client/session/ReadViewTimeZone.h"
#include "core/vcal/TwVCalendar.h"

void PrepareVCalendarImport(TwVCalendar& reader, LocalDataView* view, const binding::UString& calendarUrl) {
    if (!calendarUrl.IsEmpty()) reader.UserCalendarUrl = calendarUrl;
    reader.CalendarTimeZone.reset();
    if (view != nullptr) reader.CalendarTimeZone = ReadViewTimeZone(*view);
}
