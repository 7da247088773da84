/*
 * Works on plain date lists. A list starts with one date per week, from BuildMonthDates or
 * LoadMonthDates, and ExpandWeeks turns it into the shown days that the lookups, the cutting rules
 * and the cell cursor search. Those searches rely on ascending order, and a week is recognised by
 * its first day, so calls on one list need the same firstWeekday. NeedsSplit tells whether a piece
 * must be cut and GetPieceEndDay where the cut falls. Nothing is kept between calls; results go
 * into the list passed in or are returned.
 */
#include "client/views/month/MonthDates.h"

#include <algorithm>
#include <cmath>

#include "client/frame/WeekArithmetic.h"

namespace monthdates {

namespace {

using tools::Date;

Date WeekStartOf(Date date, uint16_t firstWeekday) {
    SetToWeekStart(date, firstWeekday);
    return date;
}

bool IsBreakDay(Date date, uint8_t breakWeekdays) {
    return (breakWeekdays >> date.GetDayOfWeek() & 1u) != 0;
}

// Whether some shown date lies in [from, to].
bool AnyShownIn(std::span<const Date> shown, Date from, Date to) {
    // The first shown date not before from decides alone: if it lies past to, so do the later
    // ones.
    auto it = std::lower_bound(shown.begin(), shown.end(), from);
    return it != shown.end() && *it <= to;
}

// Replaces the whole content. Dates past kMaxCount are dropped from the end, so the count passed
// to InsertMany fits its 16 bits.
void Assign(CDateList& list, const std::vector<Date>& dates) {
    list.Remove(0, list.Count());
    const auto n = static_cast<uint16_t>(std::min<size_t>(dates.size(), CDateList::kMaxCount));
    if (n != 0) (void)list.InsertMany(dates.data(), n, 0);
}

}  // namespace

// With Sunday first (6) and mask 0x1F, position 0 reads bit 6 and position 6 reads bit 5, both
// hidden, while positions 1 to 5 read Monday to Friday.
ShownPositions PositionsFromMask(uint16_t mask, uint16_t firstWeekday) {
    ShownPositions shown{};
    for (uint16_t p = 0; p < 7; ++p)
        shown[p] = (mask >> ((firstWeekday + p) % 7) & 1u) != 0;
    return shown;
}

uint16_t PositionOfWeekday(uint16_t weekday, uint16_t firstWeekday) {
    if (weekday > 6) return kNoIndex;
    // Adding 7 before subtracting keeps the value from going negative: Monday (0) with Sunday
    // first (6) gives (0 + 7 - 6) % 7 = 1.
    return static_cast<uint16_t>((weekday + 7 - firstWeekday % 7) % 7);
}

void BuildMonthDates(CDateList& list, Date date, uint16_t firstWeekday) {
    Date d = date;
    d.SetDay(1);
    // The end of the week holding the 1st is at the latest the 7th, so it still lies in the month;
    // stepping on by 7 then gives one week end per week.
    SetToWeekEnd(d, firstWeekday);
    const uint16_t month = d.GetMonth();
    std::vector<Date> dates;
    while (d.GetMonth() == month && dates.size() < 7) {
        dates.push_back(d);
        d += 7;
    }
    // The loop stops at a week end in the next month, but that week may begin in this one. In a
    // 30-day month starting on a Monday, the week ends are 7, 14, 21 and 28, and the 29th is added
    // here.
    SetToWeekStart(d, firstWeekday);
    if (d.GetMonth() == month) dates.push_back(d);
    Assign(list, dates);
}

void ExpandWeeks(CDateList& list, const ShownPositions& shown, uint16_t firstWeekday) {
    std::vector<Date> weeks;
    for (Date d : list.Dates()) {
        const Date start = WeekStartOf(d, firstWeekday);
        // Compares with the last week only, so a list out of order could give a week twice. The
        // weeks are gathered first because Assign empties the list being read.
        if (weeks.empty() || weeks.back() != start) weeks.push_back(start);
    }
    std::vector<Date> days;
    for (Date week : weeks) {
        for (uint16_t p = 0; p < 7; ++p)
            if (shown[p]) days.push_back(week + p);
    }
    Assign(list, days);
}

uint16_t CountWeekRows(const CDateList& list, uint16_t firstWeekday) {
    uint16_t rows = 0;
    Date previous;
    for (uint16_t i = list.Count(); i-- > 0;) {
        const Date start = WeekStartOf(list.At(i), firstWeekday);
        // The rows == 0 test counts the first date visited, when previous holds no week yet.
        // Hidden days make no difference, as only week starts are compared.
        if (rows == 0 || start != previous) ++rows;
        previous = start;
    }
    return rows;
}

void NormaliseWeekDates(CDateList& list, uint16_t firstWeekday, uint16_t cellsPerRow) {
    std::vector<Date> dates(list.Dates().begin(), list.Dates().end());
    std::sort(dates.begin(), dates.end());
    std::vector<Date> weeks;
    // Keeps rows times cellsPerRow below kMaxCount, so that expanding the weeks to that many days
    // each does not run into the cut in Assign.
    const size_t maxRows = (CDateList::kMaxCount - 1) / std::max<uint16_t>(cellsPerRow, 1);
    for (Date d : dates) {
        // The dates are sorted, so the earliest date of each week stays, and when the limit is
        // reached it is the latest weeks that go.
        if (!weeks.empty() && WeekStartOf(weeks.back(), firstWeekday) == WeekStartOf(d, firstWeekday)) continue;
        if (weeks.size() == maxRows) break;
        weeks.push_back(d);
    }
    Assign(list, weeks);
}

void TrimToWeekStart(CDateList& list, uint16_t oldWeekday, uint16_t newWeekday) {
    if (list.Count() == 0) return;
    auto firstOn = [&](uint16_t weekday) {
        Date d = list.At(0);
        while (d.GetDayOfWeek() != weekday % 7)
            ++d;
        return d;
    };
    const Date s = firstOn(oldWeekday);
    const Date r = firstOn(newWeekday);
    // True when the new week start comes at most three days after the old one. From Sunday to
    // Monday, r is s + 1 and the leading Sunday goes; from Monday to Sunday, r is s + 6 and the
    // end is cut instead.
    if (!(s < r - 3)) {
        uint16_t n = 0;
        // Stops one short of the count, so at least one date stays to build the grid from; the
        // keep > 1 test below does the same for the other end.
        while (n + 1 < list.Count() && list.At(n) < r)
            ++n;
        list.Remove(0, n);
        return;
    }
    // Two full weeks from Monday the 1st to Sunday the 14th lose the 14th when Sunday becomes
    // first. Left in, it would open a third week row.
    Date last = list.At(list.Count() - 1);
    while (last.GetDayOfWeek() != newWeekday % 7)
        --last;
    uint16_t keep = list.Count();
    while (keep > 1 && !(list.At(keep - 1) < last))
        --keep;
    list.Remove(keep, static_cast<uint16_t>(list.Count() - keep));
}

bool AddShownDate(CDateList& list, Date date) {
    return list.InsertSorted(date);
}

void RemoveShownWeek(CDateList& list, Date date, uint16_t firstWeekday) {
    const Date week = WeekStartOf(date, firstWeekday);
    // Runs from the back, so a removal does not shift the indexes still to be visited.
    for (uint16_t i = list.Count(); i-- > 0;)
        if (WeekStartOf(list.At(i), firstWeekday) == week) list.Remove(i, 1);
}

bool LoadMonthDates(const TwMonthViewOptions* options, CDateList& list, uint16_t firstWeekday, uint16_t cellsPerRow) {
    if (options == nullptr || options->DateList.Count() == 0) return false;
    std::vector<Date> dates;
    for (uint16_t i = 0; i < options->DateList.Count(); ++i)
        dates.emplace_back(options->DateList.At(i)->Date);
    // The stored dates may come in any order and several per week; NormaliseWeekDates sorts and
    // thins them once they are in the list.
    Assign(list, dates);
    NormaliseWeekDates(list, firstWeekday, cellsPerRow);
    return true;
}

void StoreMonthDates(TwMonthViewOptions* options, const CDateList& shown, uint16_t cellsPerRow) {
    if (options == nullptr) return;
    TwViewDateObjectList dates;
    dates.Append()->Date = shown.Count() != 0 ? shown.At(0).GetDate() : 0;
    const uint16_t step = std::max<uint16_t>(cellsPerRow, 1);
    // The 32-bit index cannot wrap when a step is added near the end of a 16-bit count. Fourteen
    // dates with 7 cells per row store those at 0 and 7.
    for (uint32_t i = step; i < shown.Count(); i += step)
        dates.Append()->Date = shown.At(static_cast<uint16_t>(i)).GetDate();
    options->DateList = dates;
}

std::vector<int32_t> RowEdges(int32_t rowCount, int32_t height, int32_t headerHeight) {
    rowCount = std::max(rowCount, 1);
    std::vector<int32_t> rowY(static_cast<size_t>(rowCount) + 1, 0);
    const int32_t a = height - headerHeight;
    if (a < 1) return rowY;
    const double step = static_cast<double>(a) / rowCount;
    rowY[0] = headerHeight;
    // Each edge is truncated from the exact multiple, so rounding losses do not add up. For 3
    // rows, height 220 and header 20, step is 66.67 and the edges are 20, 86, 153 and 219.
    for (int32_t i = 1; i < rowCount; ++i)
        rowY[static_cast<size_t>(i)] = rowY[0] + static_cast<int32_t>(std::trunc(i * step));
    rowY[static_cast<size_t>(rowCount)] = a + headerHeight - 1;
    return rowY;
}

std::vector<int32_t> ColumnEdges(int32_t columnCount, int32_t width, bool compressHorizontally, int32_t satColumn,
                                 int32_t sunColumn) {
    const int32_t N = std::max(columnCount, 1);
    std::vector<int32_t> x(static_cast<size_t>(N) + 1, 0);
    if (width < 1) return x;
    // Two half columns take the room of one whole column, so the width is shared by one column
    // less.
    const int32_t n = compressHorizontally && N > 1 ? N - 1 : N;
    const double step = static_cast<double>(width) / n;
    auto at = [&](int32_t i) -> int32_t& { return x[static_cast<size_t>(i)]; };
    int32_t d = n;
    int32_t e = n;
    if (compressHorizontally && N > 1) {
        const int32_t f = satColumn >= 0 ? satColumn + 1 : n;
        const int32_t g = sunColumn >= 0 ? sunColumn + 1 : n;
        // d and e are the right edges of the first and second weekend column, whichever day comes
        // first. With Monday first and 7 columns, they are 6 and 7; with Sunday first, 1 and 7.
        d = std::min({f, g, N});
        e = std::min(std::max(f, g), N);
    }
    const auto half = static_cast<int32_t>(std::trunc(step * 0.5));
    int32_t i = 1;
    for (; i < d && i < N; ++i)
        at(i) = static_cast<int32_t>(std::trunc(i * step)) + at(0);
    // Sets the right edge of the first half column. At width 600 with Sunday first, step is 100:
    // edge 1 is 50, edges 2 to 6 are 150 to 550, and the last is 599.
    if (compressHorizontally && 0 < i && i < N) {
        at(i) = at(i - 1) + half;
        ++i;
    }
    for (; i < e && i < N; ++i)
        at(i) = at(d) + static_cast<int32_t>(std::trunc((i - d) * step));
    if (compressHorizontally && 0 < i && i < N) {
        at(i) = at(i - 1) + half;
        ++i;
    }
    for (; i < N; ++i)
        at(i) = at(e) + static_cast<int32_t>(std::trunc((i - e) * step));
    // Set directly, so the last column takes up whatever truncation left over.
    at(N) = width - 1;
    return x;
}

uint16_t IndexOfShownDate(std::span<const Date> shown, Date date) {
    // Searches from the back, so of equal dates the last index is returned.
    for (size_t i = shown.size(); i-- > 0;)
        if (shown[i] == date) return static_cast<uint16_t>(i);
    return kNoIndex;
}

bool IsDateShown(std::span<const Date> shown, Date date) {
    return std::binary_search(shown.begin(), shown.end(), date);
}

Date FirstShownOnOrAfter(std::span<const Date> shown, Date date) {
    // With Monday to Friday shown, a Saturday gives the following Monday here and the Friday
    // before it in LastShownOnOrBefore. Callers have to compare with kNoShownDate before using the
    // result.
    auto it = std::lower_bound(shown.begin(), shown.end(), date);
    return it == shown.end() ? kNoShownDate : *it;
}

Date LastShownOnOrBefore(std::span<const Date> shown, Date date) {
    auto it = std::upper_bound(shown.begin(), shown.end(), date);
    return it == shown.begin() ? kNoShownDate : *(it - 1);
}

Date NextBreakDay(Date date, uint8_t breakWeekdays) {
    // Without one of bits 0 to 6 no weekday could ever match and the loop would not end, so the
    // date itself is the answer.
    if ((breakWeekdays & 0x7F) == 0) return date;
    while (!IsBreakDay(date, breakWeekdays))
        ++date;
    return date;
}

bool NeedsSplit(const CutRules& rules, Date start, Date end, bool everyDay) {
    if (!(start < end)) return false;
    // Hidden days stay one piece per run, also of a timed event: a piece per
    // hidden day would cost an event of years its length, past the 65,535
    // pieces a list holds, for days nobody sees.
    if (!IsDateShown(rules.shown, start)) return AnyShownIn(rules.shown, start, end);
    if (everyDay) return true;
    const Date next = NextBreakDay(start, rules.breakWeekdays);
    // A break day cuts only if the piece goes on after it and a later date is shown. Monday to the
    // Wednesday of next week with a Sunday break is cut; Monday to that Sunday is not.
    return next <= end - 1 && !rules.shown.empty() && next < rules.shown.back();
}

Date GetPieceEndDay(const CutRules& rules, Date date, bool everyDay) {
    if (!IsDateShown(rules.shown, date)) {
        // A hidden run ends the day before the next shown date: with Monday to Friday shown, a
        // piece from Saturday ends on Sunday. After the last shown date the answer is the date
        // itself.
        auto it = std::upper_bound(rules.shown.begin(), rules.shown.end(), date);
        return it == rules.shown.end() ? date : *it - 1;
    }
    return everyDay ? date : NextBreakDay(date, rules.breakWeekdays);
}

CellRange SelectDateRange(std::span<const Date> shown, Date start, Date end) {
    if (shown.empty()) return {kNoIndex, kNoIndex};
    if (!IsDateShown(shown, start)) {
        start = shown.front() < start ? LastShownOnOrBefore(shown, start) : shown.front();
    }
    // Must follow the move of start, as the end takes over the moved date. With one Monday to
    // Friday week shown, Saturday to Sunday becomes Friday alone, cell 4 for both.
    if (!IsDateShown(shown, end)) end = start;
    CellRange range{IndexOfShownDate(shown, start), IndexOfShownDate(shown, end)};
    if (range.end < range.start) range.end = range.start;
    return range;
}

std::optional<ScrollPeriod> ComputeScrollPeriod(uint32_t months, Date first, Date lastShown, uint16_t firstWeekday) {
    if (months == 0) months = 12;
    if (months > kMaxScrollMonths) return std::nullopt;
    Date start = first;
    // Going to the week end first makes the period follow the month in which the first shown week
    // ends, not the one in which it begins.
    SetToWeekEnd(start, firstWeekday);
    start.SetDay(1);
    AlignToMonthPeriod(static_cast<uint16_t>(months), start);
    // The last day of the period's last month.
    const int32_t monthIndex = static_cast<int32_t>(start.GetYear()) * 12 + start.GetMonth() - 1 +
                               static_cast<int32_t>(months) - 1;
    // Counting months from year 0 carries over the year: November 2024 and 3 months give 24300,
    // which is year 2025 and remainder 0, so January.
    Date end(static_cast<uint16_t>(monthIndex / 12), static_cast<uint16_t>(monthIndex % 12 + 1), 1);
    end.SetDay(end.GetDaysInMonth());
    Date a = end;
    Date b = start;
    const int32_t total = WeeksBetween(a, b, firstWeekday) + 1;
    a = lastShown;
    b = first;
    const int32_t shown = WeeksBetween(a, b, firstWeekday) + 1;
    ScrollPeriod period;
    // With 53 weeks in the period and 5 shown, the maximum is 48. With 10 and 5, what remains is
    // not more than a page, so the maximum is 9.
    period.maximum = total - 1 - shown > shown ? total - shown : total - 1;
    a = first;
    b = start;
    period.thumb = WeeksBetween(a, b, firstWeekday);
    return period;
}

uint32_t StoredScrollMonths(uint32_t stored) {
    return stored > kMaxScrollMonths ? 12 : stored;
}

}  // namespace monthdates
