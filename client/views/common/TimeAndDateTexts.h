// The texts of the calendar views: hour labels of the time ruler, short
// time texts, signed spans, and day headers and dates in the longest form
// that fits a width. Each takes the international settings (by default the
// application's); hours of a 12-hour clock read 12 am for both 0:00 and
// 24:00.
#pragma once

#include <cstdint>
#include <string>

#include "platform/binding/ustring.h"
#include "platform/gui/international.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/tools/date_time.h"

// "9 am", "1 pm" on a 12-hour clock; "9:00", "24:00" on a 24-hour one.
std::string FormatHourLabel(tools::Time time,
                            const gui::International& international = gui::Settings::GetInternational());

// "9:05am", "12:30pm" or "17:45"; with pad a blank goes before an hour
// shown with one digit.
binding::UString FormatTimeText(tools::Time time, bool pad,
                                const gui::International& international = gui::Settings::GetInternational());

// The span from a to b: "-" when b is earlier, the whole days and a blank
// when there is at least one, then the rest as a time of day in the
// locale's format without seconds.
binding::UString FormatTimeSpan(const tools::DateTime& a, const tools::DateTime& b,
                                const gui::International& international = gui::Settings::GetInternational());

// Day header from firstForm (above 2 counts as 2) down to the first form
// whose text is at most maxWidth wide on device; form 0 is taken untested.
// 2: the long date with its weekday; 1: long weekday, separator, short date;
// 0: short weekday, separator, short date. The form taken goes to form.
std::string FormatDayHeader(uint16_t& form, tools::Date date, int32_t maxWidth, const gui::OutputDevice& device,
                            uint16_t firstForm,
                            const gui::International& international = gui::Settings::GetInternational());

// The same over six forms (above 5 counts as 5): 5 the long date with its
// weekday; 4 long weekday and long month with the day; 3 the same with the
// short month; 2 short weekday and short month; 1 short weekday and the day;
// 0 day and month numbers. Day or month comes first as the locale orders
// dates.
std::string FormatDateFitted(uint16_t& form, tools::Date date, int32_t maxWidth, const gui::OutputDevice& device,
                             uint16_t firstForm,
                             const gui::International& international = gui::Settings::GetInternational());
