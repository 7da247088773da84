// What the user chose to print in the template dialog: a from-to range,
// what is printed ("tasks" or the event view's mode name), which range
// choice (0 none, 1 shown days, 2 from-to, 3 selection) and whether the
// printout is to be edited.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwPrintRange {
    static constexpr uint16_t kModeNone = 0;
    static constexpr uint16_t kModeShownDays = 1;
    static constexpr uint16_t kModeFromTo = 2;
    static constexpr uint16_t kModeSelection = 3;
    // A print context's date list holds at most this many days.
    static constexpr uint32_t kMaxDays = 65535;

    tools::Date StartDate = tools::Date::Today();
    tools::Date EndDate = tools::Date::Today();
    binding::UString Name;
    uint16_t Mode = kModeNone;
    uint8_t EditInWriter = 0;

    // A from-to range is refused when its end lies before its start or it
    // holds more days than a date list takes: it is never cut short.
    static bool IsValidFromTo(tools::Date start, tools::Date end);
    // Every day from StartDate to EndDate; empty when the range is refused.
    std::vector<tools::Date> GetFromToDays() const;
};
