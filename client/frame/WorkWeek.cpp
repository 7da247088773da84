#include "client/frame/WorkWeek.h"

#include <bit>

namespace {

constexpr uint16_t kWeekBits = 0x7F;

// A weekday outside 0..6 (a stored first weekday may be any number)
// counts as Monday.
constexpr uint16_t DayIndex(uint16_t weekday) {
    return weekday > 6 ? 0 : weekday;
}

bool IsSet(uint16_t mask, uint16_t weekday) {
    return (mask >> DayIndex(weekday)) & 1u;
}

// Walks from the weekday in steps of step (1 forward, 6 back) until a set
// day; a walk of seven steps is back where it began.
uint16_t DaysToWorkDay(uint16_t mask, uint16_t weekday, uint16_t step) {
    uint16_t day = DayIndex(weekday);
    uint16_t days = 0;
    do {
        day = static_cast<uint16_t>((day + step) % 7u);
        ++days;
    } while (!IsSet(mask, day) && days < 7);
    return days;
}

}  // namespace

uint16_t DaysToNextWorkDay(uint16_t mask, uint16_t weekday) {
    return DaysToWorkDay(mask, weekday, 1);
}

uint16_t DaysToPreviousWorkDay(uint16_t mask, uint16_t weekday) {
    return DaysToWorkDay(mask, weekday, 6);
}

uint16_t CountWorkDays(uint16_t mask) {
    return static_cast<uint16_t>(std::popcount(static_cast<uint16_t>(mask & kWeekBits)));
}

void SetWorkWeekDay(uint16_t& mask, uint16_t weekday, bool set) {
    const auto bit = static_cast<uint16_t>(1u << DayIndex(weekday));
    mask = static_cast<uint16_t>(set ? mask | bit : mask & ~bit);
}

uint16_t WeekdayDistance(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>((DayIndex(a) + 7u - DayIndex(b)) % 7u);
}

uint16_t WorkDayIndex(uint16_t mask, uint16_t weekday, uint16_t firstWeekDay) {
    uint16_t day = DayIndex(weekday);
    const uint16_t first = DayIndex(firstWeekDay);
    uint16_t index = 0;
    if (!IsSet(mask, day)) {
        day = static_cast<uint16_t>((day + 7u - DaysToPreviousWorkDay(mask, day)) % 7u);
        index = 1;
    }
    for (uint16_t d = first; d != day; d = static_cast<uint16_t>((d + 1u) % 7u)) {
        if (IsSet(mask, d)) ++index;
    }
    return index;
}
