/*
 * Checks a from-to range and expands it into single days, both ends included.
 */
#include "client/frame/TwPrintRange.h"

bool TwPrintRange::IsValidFromTo(tools::Date start, tools::Date end) {
    if (!start.IsValid() || !end.IsValid() || end < start) return false;
    // The difference is one less than the day count: 65534 still passes and means 65535 days.
    return static_cast<uint32_t>(end - start) < kMaxDays;
}

std::vector<tools::Date> TwPrintRange::GetFromToDays() const {
    std::vector<tools::Date> days;
    if (!IsValidFromTo(StartDate, EndDate)) return days;
    days.reserve(static_cast<size_t>(EndDate - StartDate) + 1);
    for (tools::Date day = StartDate; day <= EndDate; ++day) days.push_back(day);
    return days;
}
