/*
 * Turns times, spans and dates into display strings, with nothing kept between calls. The time
 * functions take the hour and minute without their sign and, unless the locale uses a 24-hour
 * clock, pass the hour through one conversion to the 12-hour form. The date functions hand a
 * builder for their numbered forms to a shared fitting loop, which measures each text on the
 * device and reports the form it took. A higher form number means a longer text, so the loop
 * counts down.
 */
#include "client/views/common/TimeAndDateTexts.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The hour part of the absolute time.
int32_t HourOf(tools::Time time) {
    // A negative hour loses its sign here, so a time before zero is shown by its size alone.
    const int32_t hour = time.GetHour();
    return hour < 0 ? -hour : hour;
}

int32_t MinuteOf(tools::Time time) {
    const int32_t minute = time.GetMinute();
    return minute < 0 ? -minute : minute;
}

// The hour as a 12-hour clock shows it, and whether it is after noon.
struct ClockHour {
    int32_t shown;
    bool pm;
};

ClockHour TwelveHour(int32_t hour) {
    const int32_t h = hour % 24;  // 24:00 is the midnight that ends a day
    // A 12-hour clock has no zero: hour 0 reads 12 am and hour 12 reads 12 pm, while 15 becomes 3
    // pm.
    if (h < 12) return {h == 0 ? 12 : h, false};
    return {h == 12 ? 12 : h - 12, true};
}

std::string WeekdayName(const gui::International& international, tools::Date date, bool longForm) {
    return international.GetDayName(date.GetDayOfWeek(), longForm);
}

// The long date as the locale writes it, the long weekday name and its
// separator first: the settings keep the long date's pattern without the
// weekday. A locale whose long date does not open with the weekday (no
// separator follows it) gets the long date alone.
std::string LongDate(const gui::International& international, tools::Date date) {
    if (international.weekdaySeparator.empty()) return international.FormatDate(date, true);
    return WeekdayName(international, date, true) + international.weekdaySeparator +
           international.FormatDate(date, true);
}

// Tries the forms from first down to 1 and takes the first that fits; form
// 0 is taken without a test.
template <class Build>
std::string Fit(uint16_t& form, uint16_t first, int32_t maxWidth, const gui::OutputDevice& device, Build&& build) {
    // The counter is unsigned, so the loop has to end at 1; a test for f >= 0 would hold for ever.
    // With first at 0 nothing is measured.
    for (uint16_t f = first; f > 0; --f) {
        std::string text = build(f);
        if (device.GetTextSize(text).width <= maxWidth) {
            form = f;
            return text;
        }
    }
    // This text may be wider than maxWidth; the caller gets a text in every case.
    form = 0;
    return build(uint16_t{0});
}

}  // namespace

std::string FormatHourLabel(tools::Time time, const gui::International& international) {
    const int32_t hour = HourOf(time);
    // The minutes are ignored, so 9:30 is labelled like 9:00.
    if (international.clock24) return std::to_string(hour) + ":00";
    const ClockHour clock = TwelveHour(hour);
    return std::to_string(clock.shown) + (clock.pm ? " pm" : " am");
}

binding::UString FormatTimeText(tools::Time time, bool pad, const gui::International& international) {
    const int32_t hour = HourOf(time);
    int32_t shown = hour;
    const char* suffix = "";
    if (!international.clock24) {
        const ClockHour clock = TwelveHour(hour);
        shown = clock.shown;
        suffix = clock.pm ? "pm" : "am";
    }
    // The test is on the hour as shown, so 13:05 with pad gets a blank on a 12-hour clock and none
    // on a 24-hour one.
    std::string text = pad && shown < 10 ? " " : "";
    const int32_t minute = MinuteOf(time);
    text += std::to_string(shown) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute) + suffix;
    return binding::Wide(text);
}

binding::UString FormatTimeSpan(const tools::DateTime& a, const tools::DateTime& b,
                                const gui::International& international) {
    // Both moments are counted from the same date, so a span across midnight comes out right:
    // 22:00 to 1:30 the next day is 91800 - 79200 = 12600 seconds, shown as 3:30.
    const int64_t span = b.SecondsSince(a.GetDate()) - a.SecondsSince(a.GetDate());
    const int64_t magnitude = span < 0 ? -span : span;
    std::string text = span < 0 ? "-" : "";
    if (magnitude >= kSecondsPerDay) text += std::to_string(magnitude / kSecondsPerDay) + " ";
    // What remains is below one day and so is a valid time of day: 93600 seconds give "1 " above
    // and 7200 here, which is 2:00.
    const int64_t rest = magnitude % kSecondsPerDay;
    const tools::Time time(static_cast<uint32_t>(rest / 3600), static_cast<uint32_t>(rest / 60 % 60),
                           static_cast<uint32_t>(rest % 60));
    text += international.FormatTime(time, false);
    return binding::Wide(text);
}

std::string FormatDayHeader(uint16_t& form, tools::Date date, int32_t maxWidth, const gui::OutputDevice& device,
                            uint16_t firstForm, const gui::International& international) {
    return Fit(form, std::min<uint16_t>(firstForm, 2), maxWidth, device, [&](uint16_t f) {
        if (f == 2) return LongDate(international, date);
        return WeekdayName(international, date, f == 1) + international.weekdaySeparator +
               international.FormatDate(date, false);
    });
}

std::string FormatDateFitted(uint16_t& form, tools::Date date, int32_t maxWidth, const gui::OutputDevice& device,
                             uint16_t firstForm, const gui::International& international) {
    const bool dayFirst = international.order == gui::DateOrder::kDayMonthYear;
    const std::string day = std::to_string(date.GetDay());
    const std::string& dateSeparator = international.dateSeparator;
    // Day-first locales join the parts with the date separator; all other orders, those with the
    // year first included, put the month first and use the month separator.
    const auto dayAndMonth = [&](const std::string& month) {
        return dayFirst ? day + dateSeparator + month : month + international.monthSeparator + day;
    };
    return Fit(form, std::min<uint16_t>(firstForm, 5), maxWidth, device, [&](uint16_t f) -> std::string {
        switch (f) {
            case 5:
                return LongDate(international, date);
            case 4:
            case 3:
                // Forms 4 and 3 differ in the month name alone, long for 4 and short for 3.
                return WeekdayName(international, date, true) + international.weekdaySeparator +
                       dayAndMonth(international.GetMonthName(date.GetMonth(), f == 4));
            case 2:
                return WeekdayName(international, date, false) + international.weekdaySeparator +
                       dayAndMonth(international.GetMonthName(date.GetMonth(), false));
            case 1:
                return WeekdayName(international, date, false) + international.weekdaySeparator +
                       international.monthSeparator + day;
            default: {
                const std::string month = std::to_string(date.GetMonth());
                // Both parts are numbers here, so the date separator serves either order: with "/"
                // the fifth of March is 5/3 or 3/5.
                return dayFirst ? day + dateSeparator + month : month + dateSeparator + day;
            }
        }
    });
}
