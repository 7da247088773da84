// Small helpers shared by the recurrence and time-zone tests: rules from a
// field table, date-times from numbers, readable occurrence lists, and
// time-zone periods.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/items/TwRecurrency.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/values/TwBuiltinTypes.h"

namespace recurrence_test {

// The fields of a rule, defaults as a new TwRecurrency has them; 0 for
// endDate means none.
struct RuleSpec {
    uint16_t type = 1;
    uint16_t frequency = 1;
    bool onlyWeekDays = false;
    bool byWeekDay = false;
    std::vector<uint16_t> weekDays = {};
    uint32_t endDate = 0;
    std::vector<uint32_t> exceptions = {};
    uint16_t dayOfMonth = 1;
    uint16_t month = 1;
    uint16_t weekDay = 1;
    uint16_t weekNumber = 1;
};

inline void Fill(TwRecurrency& rule, const RuleSpec& spec) {
    rule.Type = spec.type;
    rule.Frequency = spec.frequency;
    rule.OnlyWeekDays = spec.onlyWeekDays;
    rule.ByWeekDay = spec.byWeekDay;
    rule.WeekDays.Clear();
    for (uint16_t d : spec.weekDays) rule.WeekDays.Insert(rule.WeekDays.Count(), &d);
    if (spec.endDate != 0) rule.EndDate.Set(tools::Date(spec.endDate));
    else rule.EndDate.Reset();
    rule.Exceptions.Clear();
    for (uint32_t e : spec.exceptions) {
        const tools::Date d(e);
        rule.Exceptions.Insert(rule.Exceptions.Count(), &d);
    }
    rule.DayOfMonth = spec.dayOfMonth;
    rule.Month = spec.month;
    rule.WeekDay = spec.weekDay;
    rule.WeekNumber = spec.weekNumber;
}

// yyyymmdd and hhmm (24:00 is 2400).
inline tools::DateTime At(uint32_t yyyymmdd, int32_t hhmm = 0) {
    return tools::DateTime(tools::Date(yyyymmdd), tools::Time(hhmm * 10000));
}

inline std::string Show(const tools::DateTime& dt) {
    // YYYYMMDD HHMM, and :SSHH only when there are seconds.
    const int32_t t = dt.GetTime().GetTime();
    std::string text = std::to_string(dt.GetDate().GetDate()) + " " + std::to_string(t / 10000);
    if (t % 10000 != 0) text += ":" + std::to_string(t % 10000);
    return text;
}

inline std::vector<std::string> Show(const std::vector<tools::DateTime>& list) {
    std::vector<std::string> out;
    for (const auto& dt : list) out.push_back(Show(dt));
    return out;
}

inline std::vector<tools::DateTime> Values(const TwValueList& list) {
    std::vector<tools::DateTime> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(*static_cast<const tools::DateTime*>(list[i]));
    return out;
}

// GetOccurrences into a fresh list.
inline std::vector<tools::DateTime> Occurrences(const TwRecurrency& rule, const tools::DateTime& start,
                                                const tools::DateTime& from, const tools::DateTime& to,
                                                uint16_t max = 65535) {
    TwValueList list(GetDateTimeType());
    rule.GetOccurrences(start, from, to, list, max);
    return Values(list);
}

// A period beginning at startDate and again by a yearly last-weekday rule
// (none when month is 0).
inline TwTimeZoneInfo Period(int32_t offset, const tools::DateTime& startDate, uint16_t month,
                             uint16_t frequency = 1) {
    TwTimeZoneInfo info;
    info.StartDate = startDate;
    info.Offset = offset;
    if (month != 0) {
        TwRecurrency* rule = info.StartRecurrencies.Append();
        Fill(*rule, {.type = 4, .frequency = frequency, .byWeekDay = true, .month = month, .weekDay = 7,
                     .weekNumber = 5});
    }
    return info;
}

}  // namespace recurrence_test
