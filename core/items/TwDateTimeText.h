// Fixed text forms of dates and times: YYYYMMDD, HHMMSS and YYYYMMDDTHHMMSS,
// decimal digits without separators, and their readers.
//
// The readers validate nothing. They start from the clock's today and now;
// each field whose characters are in the text is set from the tools number
// read of them (leading digits; none read as 0), and a field whose first
// character lies past the end of the text keeps the clock's value. So an
// empty text gives today (or now, with hundredths 0), and "2024" gives this
// month and day in 2024.
#pragma once

#include "platform/tools/date_time.h"
#include "platform/tools/string.h"

// 8 characters: the last four digits of the year, the month and the day as
// two digits each (only their last two digits when larger).
tools::String DateToText(tools::Date date);
// 6 characters: hours, minutes and seconds of |time| as two digits each;
// the sign and the hundredths are dropped.
tools::String TimeToText(tools::Time time);
// 15 characters: the date, "T", the time.
tools::String DateTimeToText(const tools::DateTime& dateTime);

// Year from characters 0-3, month from 4-5, day from 6-7.
tools::Date DateFromText(const tools::String& text);
// Hour from characters 0-1, minute from 2-3, second from 4-5; hundredths 0.
tools::Time TimeFromText(const tools::String& text);
// The date from characters 0-7 and the time from character 9 on; character 8
// (the "T") is not looked at. The clock is read once for both.
tools::DateTime DateTimeFromText(const tools::String& text);
