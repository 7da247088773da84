// The one preparation of every vCalendar reader the client imports with (a
// file, a drop or paste into a view or browser, a mail): times without a
// zone are meant as the calendar shows them, a series of a file's own zone
// can live in the server's zone of that clock, rows without an organiser
// stand for the calendar's owner. A writer (an export, a drag) prepared so
// describes each series' zone beside its uid.
#pragma once

#include "platform/binding/ustring.h"

class LocalDataView;
class TwVCalendar;

// view: the data view of the calendar's server, whose time zone the
// calendar shows (none: UTC); calendarUrl: the calendar's, empty when not
// known. The server's exceptions reach the caller.
void PrepareVCalendarImport(TwVCalendar& reader, LocalDataView* view, const binding::UString& calendarUrl);
