// A recurrence rule: how a rule started at an item's start expands into
// occurrences, finds the next and the previous one, and follows a moved
// start; also an expansion into a plain vector for callers that expand in
// bulk, and typed access for holders.
//
// Every walk is bounded: it jumps straight to the period of the window start,
// stops after a full calendar cycle of periods without any candidate, and
// never passes the last valid year, whatever the stored fields hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/tools/date_time.h"

using TwOptionalDate = TwOptionalMember<tools::Date, GetDateType>;

struct TwRecurrency : TwStruct<TwRecurrency> {
    static constexpr const char16_t* kClassName = u"TwRecurrency";
    static constexpr uint32_t kClassVersion = 199805051;
    static TwStructTable<TwRecurrency> Properties();

    // Date-times are in the item's own zone; lists of occurrences hold
    // DateTime values. The small members come first: they fill the bytes
    // after the TwObject header.

    // The start of the period from which a walk toward target begins.
    tools::DateTime GetFirstPeriodStart(const tools::DateTime& start, const tools::DateTime& target) const;
    void AdvancePeriod(tools::DateTime& periodStart) const;
    // Appends occurrence unless its date is invalid or excepted.
    void AddOccurrence(const tools::DateTime& occurrence, TwValueList& list) const;
    void AddOccurrencesInPeriod(const tools::DateTime& periodStart, const tools::DateTime& from,
                                const tools::DateTime& to, TwValueList& list) const;
    // Appends the occurrences in [max(start, from), to] in ascending order,
    // stopping between periods once the list holds maxCount entries.
    void GetOccurrences(const tools::DateTime& start, const tools::DateTime& from, const tools::DateTime& to,
                        TwValueList& list, uint16_t maxCount) const;
    bool GetNextOccurrence(const tools::DateTime& start, const tools::DateTime& from, tools::DateTime& out,
                           bool inclusive) const;
    bool GetPreviousOccurrence(const tools::DateTime& start, const tools::DateTime& at, tools::DateTime& out,
                               bool inclusive) const;
    // True when the rule started at start still has an occurrence within
    // EndDate (at once, out untouched, when there is no EndDate).
    bool HasOccurrenceFrom(const tools::DateTime& start, tools::DateTime& out) const;
    // True when an occurrence lasting as long as the item contains dateTime.
    bool CoversDateTime(const tools::DateTime& dateTime, const tools::DateTime& itemStart,
                        const tools::DateTime& itemEnd) const;
    // Adapts the rule so that it follows an item moved to newStart.
    void MoveStartDate(const tools::DateTime& oldStart, const tools::DateTime& newStart);

    uint16_t Type = 1;  // 1 daily, 2 weekly, 3 monthly, 4, 20, 21 yearly
    uint16_t Frequency = 1;
    uint8_t OnlyWeekDays = 0;  // "BOOL"
    uint8_t ByWeekDay = 0;     // "BOOL"
    TwValueList WeekDays{GetUInt16Type()};  // []UINT16, 1 Monday to 7 Sunday
    TwOptionalDate EndDate;                 // absent: no end
    TwValueList Exceptions{GetDateType()};  // []Date
    uint16_t DayOfMonth = 1;
    uint16_t Month = 1;
    uint16_t WeekDay = 1;
    uint16_t WeekNumber = 1;  // see the codes below

    // WeekNumber codes: 1 to 4 the first to fourth such weekday of the month, 5 the last; 6 to 9 the
    // second to fifth from the end and 10 the fifth, which months without one skip. Codes above 10 stay
    // the last, as every code from 5 on once was; the added ones keep rules read from calendar files
    // (second to last, fifth) from turning into "the last" on import.
    static constexpr uint16_t kWeekNumberLast = 5;
    static constexpr uint16_t kWeekNumberSecondLast = 6;
    static constexpr uint16_t kWeekNumberFifthLast = 9;
    static constexpr uint16_t kWeekNumberFifth = 10;
    // Whether every month has the weekday at this position.
    static constexpr bool IsInEveryMonth(uint16_t weekNumber) {
        return weekNumber >= 1 && weekNumber != kWeekNumberFifthLast && weekNumber != kWeekNumberFifth;
    }
};

using TwRecurrencyList = TwStructList<TwRecurrency>;

// The initialised class descriptor.
inline TwObjectClass* GetTwRecurrencyClass() { return TwRecurrency::Class(); }

// The next-occurrence search finds nothing later than this.
inline constexpr tools::DateTime kOccurrenceSearchEnd{tools::Date(3000, 1, 1), tools::Time(0)};

// Periods a single walk may visit at most: more than there are days in the
// years 1 to 9999, so no legitimate walk reaches it.
inline constexpr int64_t kMaxWalkPeriods = 4'000'000;

// The occurrences TwRecurrency::GetOccurrences would add, appended to out
// (same order, same stop rule with maxCount counting out's entries).
void ExpandOccurrences(const TwRecurrency& rule, const tools::DateTime& start, const tools::DateTime& from,
                       const tools::DateTime& to, std::vector<tools::DateTime>& out, size_t maxCount);

// Holds a copy of list as []TwRecurrency; a list of another element type is
// refused and the holder is left as it was.
void InsertRecurrencyList(TwValueHolder& holder, const TwValueList& list);
