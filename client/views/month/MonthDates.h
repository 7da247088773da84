// The date rules of the month and multi-week view, as plain functions over
// date lists: which weeks a month needs, the days of the shown weeks, week
// rows, trimming to a new week start, row and column edges, where an event
// is cut into pieces and where the cell cursor lands.
//
// Weekdays are 0 Monday .. 6 Sunday; column position p holds weekday
// (first weekday + p) mod 7. Shown-date lists are ascending and hold whole
// weeks of the shown weekdays. Weeks are told apart by their first day, so
// the same week number in two years makes two rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "client/frame/CDateList.h"
#include "client/options/TwMonthViewOptions.h"
#include "platform/tools/date_time.h"

namespace monthdates {

// The shown flag of every column position.
using ShownPositions = std::array<bool, 7>;

constexpr uint16_t kNoIndex = 0xFFFF;
// The answer of FirstShownOnOrAfter and LastShownOnOrBefore without one.
constexpr tools::Date kNoShownDate{19980101};

// The column flags of a weekday mask (bit 0 Monday .. bit 6 Sunday).
ShownPositions PositionsFromMask(uint16_t mask, uint16_t firstWeekday);
uint16_t PositionOfWeekday(uint16_t weekday, uint16_t firstWeekday);

// One date of every week holding a day of the date's month (four to six).
void BuildMonthDates(CDateList& list, tools::Date date, uint16_t firstWeekday);
// Replaces the list by the shown days of every week it touches; a run of
// dates in one week gives that week once.
void ExpandWeeks(CDateList& list, const ShownPositions& shown, uint16_t firstWeekday);
// Week rows the list needs: the changes of week start along the list.
uint16_t CountWeekRows(const CDateList& list, uint16_t firstWeekday);
// Stored week lists: sorted, one date per week, and no more weeks than
// rows of cellsPerRow cells keep below 0xFFFF cells.
void NormaliseWeekDates(CDateList& list, uint16_t firstWeekday, uint16_t cellsPerRow);
// Cuts the list to whole weeks of a new first weekday (only meaningful for
// more than one row): leading dates before the new week start go when the
// old start lies at most three days before it, else trailing ones.
void TrimToWeekStart(CDateList& list, uint16_t oldWeekday, uint16_t newWeekday);
// Inserts in order; false when the list is full.
bool AddShownDate(CDateList& list, tools::Date date);
// Removes every date of the date's week.
void RemoveShownWeek(CDateList& list, tools::Date date, uint16_t firstWeekday);

// The stored weeks of the multi-week view: the dates of the option set's
// DateList (none or an empty list leaves the list and answers false), kept
// as NormaliseWeekDates does.
bool LoadMonthDates(const TwMonthViewOptions* options, CDateList& list, uint16_t firstWeekday, uint16_t cellsPerRow);
// Stores the first date of every row of cellsPerRow shown dates (an empty
// date for an empty list) as the option set's DateList.
void StoreMonthDates(TwMonthViewOptions* options, const CDateList& shown, uint16_t cellsPerRow);

// rowCount + 1 top edges: rows share height less the header below it.
// A height of less than headerHeight + 1 gives all edges 0.
std::vector<int32_t> RowEdges(int32_t rowCount, int32_t height, int32_t headerHeight);
// columnCount + 1 left edges over width. With compressHorizontally the
// columns of Saturday and Sunday (0-based, -1 when hidden) are half wide.
std::vector<int32_t> ColumnEdges(int32_t columnCount, int32_t width, bool compressHorizontally, int32_t satColumn,
                                 int32_t sunColumn);

// Where events are cut: the shown dates and the weekdays after which a
// row ends (bits 0..6).
struct CutRules {
    std::span<const tools::Date> shown;
    uint8_t breakWeekdays = 0;
};
uint16_t IndexOfShownDate(std::span<const tools::Date> shown, tools::Date date);
bool IsDateShown(std::span<const tools::Date> shown, tools::Date date);
tools::Date FirstShownOnOrAfter(std::span<const tools::Date> shown, tools::Date date);
tools::Date LastShownOnOrBefore(std::span<const tools::Date> shown, tools::Date date);
// The first break day on or after the date.
tools::Date NextBreakDay(tools::Date date, uint8_t breakWeekdays);
// Whether a piece from start to end must be cut. Every day (timed events)
// cuts each shown day off; otherwise pieces end at break days. In both a
// run of hidden days becomes one piece of its own.
bool NeedsSplit(const CutRules& rules, tools::Date start, tools::Date end, bool everyDay);
// The last day of the piece that begins on the date.
tools::Date GetPieceEndDay(const CutRules& rules, tools::Date date, bool everyDay);

// The cell cursor over a date range: a start not shown moves to the last
// shown date before it (to the first shown date when none is earlier), an
// end not shown to the start. kNoIndex for both without shown dates.
struct CellRange {
    uint16_t start = 0;
    uint16_t end = 0;
    bool operator==(const CellRange&) const = default;
};
CellRange SelectDateRange(std::span<const tools::Date> shown, tools::Date start, tools::Date end);

// The scroll bar's period of months around the shown weeks: its range
// (from 0) and the thumb, in weeks. 0 months means 12; more than
// kMaxScrollMonths gives nothing (the period stays as it was).
constexpr uint32_t kMaxScrollMonths = 1200;
struct ScrollPeriod {
    int32_t maximum = 0;
    int32_t thumb = 0;
    bool operator==(const ScrollPeriod&) const = default;
};
std::optional<ScrollPeriod> ComputeScrollPeriod(uint32_t months, tools::Date first, tools::Date lastShown,
                                                uint16_t firstWeekday);
// A stored period: one past kMaxScrollMonths reads as 12.
uint32_t StoredScrollMonths(uint32_t stored);

}  // namespace monthdates
