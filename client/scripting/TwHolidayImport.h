// The holiday import the schedule windows start as a macro: the user picks
// a vCalendar file of public holidays, and each of its events is added to
// the calendar of the schedule window that last had the focus as an all-day
// event, from 00:00 of its first day to 00:00 after its last. The file never
// picks the calendar, and the window's data view decides what may be
// written. The user is told how many were added, or why none was.
#pragma once

#include <cstdint>
#include <string_view>

class TwFrame;
class TwVCObjects;

class TwHolidayImport {
public:
    static constexpr std::u16string_view kMacro = u"Schedule.CalendarMain.CalGuidewrightTable";
    static constexpr uint16_t kTitle = 3655;
    static constexpr uint16_t kFileType = 3656;
    static constexpr uint16_t kAdded = 3657;
    static constexpr uint16_t kNoEvents = 3658;
    static constexpr uint16_t kNoWindow = 3659;

    // Puts the macro on the macro registry.
    static void Register();
    // Into the calendar of the window that last had the focus; the number
    // of holidays added.
    static uint32_t Run();
    static uint32_t ImportInto(TwFrame& root);
    // Makes every event of the parsed objects an all-day event over the
    // days its dates name; events without a start date are left out. The
    // number of events kept.
    static uint32_t MakeAllDay(TwVCObjects& objects);
};
