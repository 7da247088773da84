/*
 * Walks the shown dates once, emits the whole week around the first date not yet covered, then
 * skips the dates inside that week.
 */
#include "client/frame/MakeCurrentWeek.h"

std::vector<tools::Date> MakeCurrentWeek(std::span<const tools::Date> shown, uint16_t firstWeekDay) {
    std::vector<tools::Date> days;
    size_t next = 0;
    while (next < shown.size()) {
        const tools::Date day = shown[next];
        if (!day.IsValid()) {
            ++next;
            continue;
        }
        // Steps back to the first weekday: Wednesday (2) with Sunday (6) first gives (2 + 7 - 6) %
        // 7 = 3 days.
        const tools::Date start = day - static_cast<int32_t>((day.GetDayOfWeek() + 7u - firstWeekDay % 7u) % 7u);
        for (int32_t i = 0; i < 7; ++i) days.push_back(start + i);
        const tools::Date end = start + 7;
        // The shown day itself lies in this week, so each round moves on.
        while (next < shown.size() && shown[next] < end) ++next;
    }
    return days;
}
