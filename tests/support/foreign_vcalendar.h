// One event at 09:00 on 5 July 2026 as other programs write it: with a
// floating time (no zone at all), in UTC ("Z"), and in local time of a zone
// the envelope declares ("TZ" +01 with "DAYLIGHT" +02 over the summer).
// Imported into a calendar shown in Tokyo time (+09:00, no summer time),
// each lands at its own UTC hour.
#pragma once

#include <string>
#include <vector>

namespace test_support {

inline constexpr char kTokyoZoneUid[] = "JST(Asia/Tokyo)";

struct ForeignVCalendar {
    const char* what;   // also the event's SUMMARY
    std::string zone;   // envelope lines
    const char* start;  // DTSTART value; DTEND is an hour later
    const char* end;
    int utcHour;        // the start in UTC, on 5 July 2026
};

inline std::vector<ForeignVCalendar> ForeignVCalendars() {
    return {
        {"floating", "", "20260705T090000", "20260705T100000", 0},
        {"utc", "", "20260705T090000Z", "20260705T100000Z", 9},
        {"zoned", "TZ:+01\r\nDAYLIGHT:TRUE;+02;20260329T010000Z;20261025T010000Z;;\r\n", "20260705T090000",
         "20260705T100000", 7},
    };
}

// The calendar text of c, with further lines in the event (UID, ATTENDEE,
// X-METHOD), each ending in CR LF.
inline std::string ForeignVCalendarText(const ForeignVCalendar& c, const std::string& eventLines = "") {
    return "BEGIN:VCALENDAR\r\nPRODID:-//Other Vendor//Other Calendar//EN\r\nVERSION:1.0\r\n" + c.zone +
           "BEGIN:VEVENT\r\n" + eventLines + "SUMMARY:" + c.what + "\r\nDTSTART:" + c.start + "\r\nDTEND:" + c.end +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

}  // namespace test_support
