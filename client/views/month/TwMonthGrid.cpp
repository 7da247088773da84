/*
 * Holds the state of the month grid: the shown dates, weekday mask, compression, edges, day cells
 * and cell cursor. Changes to the dates or weekdays go through Recompute, which expands the weeks
 * and builds new cells; PlaceGrid then gives those cells their dates and rectangles for a given
 * size. Cells follow the order of the shown dates, so one index serves the date list, the cells
 * and the cursor. Several setters change values only, and their caller has to run Recompute and
 * PlaceGrid afterwards.
 */
#include "client/views/month/TwMonthGrid.h"

#include <algorithm>
#include <string>

using tools::Date;
using tools::DateTime;
using tools::Time;

TwMonthGrid::TwMonthGrid() {
    // Recompute counts columns from these flags, so they must be set before it runs.
    weekDayShown = monthdates::PositionsFromMask(weekDayMask, firstWeekday);
    Recompute();
}

void TwMonthGrid::SetFirstWeekday(uint16_t weekday) {
    weekday %= 7;
    if (weekday == firstWeekday) return;
    // ClearCellSelection resets cursorShown, so the state is saved here to mark the cells again at
    // the end.
    const bool wasShown = cursorShown != 0;
    DateTime first;
    // The cursor is kept as dates, because its indexes stand for other days once the list is
    // trimmed and expanded again.
    GetCursorStartDate(first);
    const DateTime last = GetCursorDateTime();
    ClearCellSelection();
    // Vertical compression puts Saturday and Sunday into one column at the row's end. With Sunday
    // first they lie at opposite ends, so the compression turns horizontal.
    if (weekday == kSunday && compressVertically) SetCompression(true, false, true);
    // Must run while firstWeekday still holds the old value, by which the rows are counted. A
    // single week is not trimmed, and Recompute then gives the whole new week or weeks that it
    // touches.
    if (monthdates::CountWeekRows(shownDates, firstWeekday) > 1)
        monthdates::TrimToWeekStart(shownDates, firstWeekday, weekday);
    firstWeekday = weekday;
    weekDayShown = monthdates::PositionsFromMask(weekDayMask, firstWeekday);
    Recompute();
    SelectDateRange(first.GetDate(), last.GetDate());
    if (wasShown) MarkCellsSelected(cursorStart, cursorEnd);
}

// Refuses a mask without weekdays, so at least one column stays. Dates and cells keep their old
// layout until Recompute runs.
bool TwMonthGrid::SetWeekdayMask(uint16_t mask) {
    if ((mask & kAllWeekdays) == 0) return false;
    weekDayMask = mask & kAllWeekdays;
    weekDayShown = monthdates::PositionsFromMask(weekDayMask, firstWeekday);
    // Without a shown weekend there is nothing to compress, and a vertical flag left on would make
    // the column count one too small.
    if (!WeekendShown()) SetCompression(false, false, true);
    return true;
}

bool TwMonthGrid::IsWeekdayShown(uint16_t weekday) const {
    const uint16_t p = monthdates::PositionOfWeekday(weekday, firstWeekday);
    return p < 7 && weekDayShown[p];
}

uint16_t TwMonthGrid::ShownColumnsBefore(uint16_t weekday) const {
    // A weekday above 6 gives 0xFFFF as position; the limit of 7 keeps the end of the count inside
    // the array, and all shown columns are then counted.
    const uint16_t p = std::min<uint16_t>(monthdates::PositionOfWeekday(weekday, firstWeekday), 7);
    return static_cast<uint16_t>(std::count(weekDayShown.begin(), weekDayShown.begin() + p, true));
}

uint16_t TwMonthGrid::CountShownWeekdays() const {
    return static_cast<uint16_t>(std::count(weekDayShown.begin(), weekDayShown.end(), true));
}

int32_t TwMonthGrid::GetColumnCountForShown() const {
    // Saturday and Sunday share one column under vertical compression, so seven shown weekdays
    // make six columns.
    return CountShownWeekdays() - (compressVertically ? 1 : 0);
}

bool TwMonthGrid::ToggleWeekday(uint16_t weekday) {
    if (weekday > 6) return false;
    const auto bit = static_cast<uint16_t>(1u << weekday);
    // The last shown weekday cannot be switched off.
    if ((weekDayMask & bit) != 0 && CountShownWeekdays() <= 1) return false;
    SetWeekdayMask(weekDayMask ^ bit);
    return true;
}

// Leaves at most one of the two flags set; if both are asked for, vertical wins. The answer tells
// whether something changed, but with force it is true in every case.
bool TwMonthGrid::SetCompression(bool horizontal, bool vertical, bool force) {
    if (!horizontal && !vertical) {
        if (!force && !compressVertically && !compressHorizontally) return false;
        compressVertically = compressHorizontally = 0;
        return true;
    }
    if (vertical) {
        if (!force && compressVertically) return false;
        compressVertically = 1;
        compressHorizontally = 0;
        return true;
    }
    if (!force && compressHorizontally) return false;
    compressVertically = 0;
    compressHorizontally = 1;
    return true;
}

void TwMonthGrid::SetDisplayStyle(uint8_t style) {
    // Per style: all-day entries, timed entries, room kept at the cell bottom.
    struct Style {
        uint8_t day, timed, reserve;
    };
    static constexpr Style kStyles[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    // A style past the table shows no entries and keeps no room. Style 4 shows both kinds without
    // the reserve, and style 5 shows all-day entries with 6 kept free at the bottom.
    const Style s = style < std::size(kStyles) ? kStyles[style] : Style{0, 0, 0};
    showDayEvents = s.day;
    showTimedEvents = s.timed;
    reserveCellBottom = s.reserve;
    cellBottomReserve = reserveCellBottom ? 6 : 0;
}

// Takes over the stored values and answers whether the grid has to be rebuilt; it does not call
// Recompute itself.
bool TwMonthGrid::ReadOptionValues(const TwEventViewOptions* options) {
    if (options == nullptr) return false;
    bool changed = false;
    // The stored weekdays count only for view kind 4, and a mask without weekdays leaves the
    // present one.
    if (viewKind == 4 && (options->WeekDays & kAllWeekdays) != 0 && options->WeekDays != weekDayMask)
        changed = SetWeekdayMask(options->WeekDays);
    changed |= SetCompression(options->CompressWeekendHorizontally != 0, options->CompressWeekendVertically != 0, false);
    // Applies the rule of SetFirstWeekday again, since stored options may ask for vertical
    // compression while Sunday is first.
    if (firstWeekday == kSunday && compressVertically) changed |= SetCompression(true, false, true);
    if (!WeekendShown()) SetCompression(false, false, true);
    if ((options->ShowEndTimes != 0) != (showEndTimes != 0)) {
        showEndTimes = options->ShowEndTimes != 0 ? 1 : 0;
        changed = true;
    }
    return changed;
}

void TwMonthGrid::WriteOptions(TwEventViewOptions* options) const {
    if (options == nullptr) return;
    options->CompressWeekendVertically = compressVertically;
    options->CompressWeekendHorizontally = compressHorizontally;
    options->ShowEndTimes = showEndTimes;
}

void TwMonthGrid::SetShownDates(const CDateList& dates) {
    // An empty list leaves the grid as it was.
    if (dates.Count() == 0) return;
    CDateList copy(0, 5);
    (void)copy.InsertMany(dates.Dates().data(), dates.Count(), 0);
    // Works on a copy, which ends up with one date per week in order; Recompute expands these to
    // the shown days.
    monthdates::NormaliseWeekDates(copy, firstWeekday, std::max<uint16_t>(CountShownWeekdays(), 1));
    shownDates = std::move(copy);
    Recompute();
}

void TwMonthGrid::ShowMonthOf(Date date) {
    // A month is shown with full weeks, so weekdays hidden before come back.
    weekDayMask = kAllWeekdays;
    weekDayShown = monthdates::PositionsFromMask(weekDayMask, firstWeekday);
    monthdates::BuildMonthDates(shownDates, date, firstWeekday);
    Recompute();
}

void TwMonthGrid::AddShownDate(Date date) {
    // One date is enough, because Recompute fills in the other shown days of its week. When the
    // list is full, the grid stays as it is.
    if (monthdates::AddShownDate(shownDates, date)) Recompute();
}

void TwMonthGrid::RemoveShownWeek(Date date) {
    CDateList kept(0, 5);
    (void)kept.InsertMany(shownDates.Dates().data(), shownDates.Count(), 0);
    monthdates::RemoveShownWeek(kept, date, firstWeekday);
    // The removal is tried on a copy, so the last remaining week cannot be taken away.
    if (kept.Count() == 0) return;
    shownDates = std::move(kept);
    Recompute();
}

void TwMonthGrid::SetColumnCount(int32_t count) {
    columnCount = std::max(count, 1);
    // One edge more than columns. They stay 0 until PlaceGrid, and ColumnAt finds no column until
    // then.
    columnX.assign(static_cast<size_t>(columnCount) + 1, 0);
}

void TwMonthGrid::Recompute() {
    cellsPerRow = std::max<int32_t>(CountShownWeekdays(), 1);
    SetColumnCount(GetColumnCountForShown());
    // Can run again on a list already expanded: it goes back to the weeks and fills in the days by
    // the current flags, so a changed mask adds or drops days here.
    monthdates::ExpandWeeks(shownDates, weekDayShown, firstWeekday);
    // Answers true only if a compression was still on. The column count may have been one too
    // small then, so it is set again.
    if (!WeekendShown() && SetCompression(false, false, false)) {
        SetColumnCount(GetColumnCountForShown());
        monthdates::ExpandWeeks(shownDates, weekDayShown, firstWeekday);
    }
    rowCount = std::max<int32_t>(monthdates::CountWeekRows(shownDates, firstWeekday), 1);
    rowY.assign(static_cast<size_t>(rowCount) + 1, 0);
    rowMiddles.assign(compressVertically ? static_cast<size_t>(rowCount) : 0, 0);
    uint16_t lastPos = 0;
    for (uint16_t p = 0; p < 7; ++p)
        if (weekDayShown[p]) lastPos = p;
    lastColumnWeekday = static_cast<uint8_t>((firstWeekday + lastPos) % 7);
    // Despite their names these hold weekdays, not positions, and GetCutRules shifts by them.
    // Under vertical compression, Saturday and Sunday lie in separate half cells, so a piece has
    // to end on both; otherwise both repeat the last column.
    weekendFirstPos = compressVertically ? kSaturday : lastColumnWeekday;
    weekendSecondPos = compressVertically ? kSunday : lastColumnWeekday;
    // Destroys the old cells, so pointers from GetCellOfDate must not be kept across this call.
    // The new ones have no proper date or rectangle until PlaceGrid.
    dayCells.clear();
    for (int32_t i = 0; i < rowCount * cellsPerRow; ++i)
        dayCells.push_back(std::make_unique<TwMonthDayCell>());
    // There may be fewer cells than before, and the cursor must not point past them.
    ClampCursor();
}

void TwMonthGrid::PlaceGrid(int32_t width, int32_t height) {
    rowY = monthdates::RowEdges(rowCount, height, headerHeight);
    if (compressVertically) {
        rowMiddles.assign(static_cast<size_t>(rowCount), 0);
        for (int32_t j = 0; j < rowCount; ++j)
            rowMiddles[static_cast<size_t>(j)] = rowY[static_cast<size_t>(j)] +
                                                 (rowY[static_cast<size_t>(j) + 1] - rowY[static_cast<size_t>(j)]) / 2;
    }
    // The column of a day counts shown weekdays only, and -1 tells ColumnEdges that the day is
    // hidden.
    const int32_t sat = IsWeekdayShown(kSaturday) ? ShownColumnsBefore(kSaturday) : -1;
    const int32_t sun = IsWeekdayShown(kSunday) ? ShownColumnsBefore(kSunday) : -1;
    columnX = monthdates::ColumnEdges(columnCount, width, compressHorizontally != 0, sat, sun);
    size_t k = 0;
    for (int32_t j = 0; j < rowCount; ++j) {
        const int32_t top = rowY[static_cast<size_t>(j)];
        const int32_t bottom = rowY[static_cast<size_t>(j) + 1];
        for (int32_t i = 0; i < columnCount && k < dayCells.size(); ++i) {
            const bool shared = compressVertically && i == columnCount - 1;
            // The last column takes two cells under vertical compression: seven cells per row are
            // five single ones and two halves, so k stays in step with the dates.
            for (int32_t half = 0; half < (shared ? 2 : 1) && k < dayCells.size(); ++half, ++k) {
                TwMonthDayCell& cell = *dayCells[k];
                if (k < shownDates.Count()) cell.date = shownDates.At(static_cast<uint16_t>(k));
                if (cursorShown) cell.isSelected = k >= cursorStart && k <= cursorEnd;
                // Placing frees all entry lines, so entries have to take theirs again.
                cell.usedLines.clear();
                cell.rect = {columnX[static_cast<size_t>(i)], top, columnX[static_cast<size_t>(i) + 1], bottom};
                if (shared) {
                    // An odd height gives the extra pixel to the upper cell: from 20 to 121 the
                    // split is 121 - 50 = 71, leaving 51 above and 50 below.
                    const int32_t split = bottom - (bottom - top) / 2;
                    if (half == 0) cell.rect.bottom = split;
                    else cell.rect.top = split;
                }
                cell.isRowStart = i == 0;
                cell.dayText = i == 0 ? std::string() : std::to_string(cell.date.GetDay());
            }
        }
    }
    // Comes last, so an override finds each cell with its new date and rectangle.
    OnCellsPlaced();
}

// The dates only: the view places the grid again, as it knows the area.
void TwMonthGrid::ShiftWeeks(int32_t weeks) {
    // Whole weeks keep the weekdays, the order and the number of rows, so the cells can stay and
    // Recompute is not needed.
    for (uint16_t i = 0; i < shownDates.Count(); ++i)
        shownDates.SetAt(shownDates.At(i) + 7 * weeks, i);
}

Date TwMonthGrid::GetFirstShownDate() const {
    return shownDates.Count() ? shownDates.At(0) : Date::Today();
}

Date TwMonthGrid::GetLastShownDate() const {
    return shownDates.Count() ? shownDates.At(shownDates.Count() - 1) : Date::Today();
}

uint16_t TwMonthGrid::GetCellIndexOfDate(Date date) const {
    const uint16_t i = monthdates::IndexOfShownDate(GetShownDates(), date);
    // Also turns the index of a date that has no cell into kNoIndex.
    return i < dayCells.size() ? i : monthdates::kNoIndex;
}

TwMonthDayCell* TwMonthGrid::GetCellOfDate(Date date) const {
    const uint16_t i = GetCellIndexOfDate(date);
    return i == monthdates::kNoIndex ? nullptr : dayCells[i].get();
}

uint16_t TwMonthGrid::GetRowOfDate(Date date) const {
    // Takes the last row that begins on or before the date. With rows beginning on the 1st, 8th
    // and 15th, the 10th is in row 1, and a date after the grid still gives row 2; only a date
    // before the first row has none.
    for (int32_t j = rowCount; j-- > 0;) {
        const auto first = static_cast<size_t>(j * cellsPerRow);
        if (first < shownDates.Count() && !(date < shownDates.At(static_cast<uint16_t>(first))))
            return static_cast<uint16_t>(j);
    }
    return monthdates::kNoIndex;
}

int32_t TwMonthGrid::RowAt(int32_t y) const {
    // The last edge no longer belongs to a row, and the header above the first edge gives -1.
    // Before placing, all edges are 0 and no position matches.
    if (rowY.empty() || y < rowY.front() || y >= rowY.back()) return -1;
    for (int32_t j = rowCount; j-- > 0;)
        if (rowY[static_cast<size_t>(j)] <= y) return j;
    return -1;
}

int32_t TwMonthGrid::ColumnAt(int32_t x) const {
    if (columnX.empty() || x < columnX.front() || x >= columnX.back()) return -1;
    // A shared weekend column gives one index for both days; the height within the row has to tell
    // them apart.
    for (int32_t i = columnCount; i-- > 0;)
        if (columnX[static_cast<size_t>(i)] <= x) return i;
    return -1;
}

monthdates::CutRules TwMonthGrid::GetCutRules() const {
    const auto breaks =
        static_cast<uint8_t>(1u << weekendFirstPos | 1u << weekendSecondPos | 1u << lastColumnWeekday);
    return {GetShownDates(), breaks};
}

bool TwMonthGrid::NeedsSplit(Date start, Date end, bool everyDay) const {
    return monthdates::NeedsSplit(GetCutRules(), start, end, everyDay);
}

Date TwMonthGrid::GetPieceEndDay(Date date, bool everyDay) const {
    return monthdates::GetPieceEndDay(GetCutRules(), date, everyDay);
}

void TwMonthGrid::MarkCellsSelected(uint16_t first, uint16_t last) {
    if (last < first) return;
    cursorShown = 1;
    OnCursorChanged();
    // Moves the cursor to just this range, so a caller that marks part of a larger range has to
    // set both ends afterwards, as SelectCells does.
    cursorStart = first;
    cursorEnd = last;
    for (size_t k = first; k <= last && k < dayCells.size(); ++k) {
        dayCells[k]->isSelected = 1;
        OnCellMarked(static_cast<uint16_t>(k));
    }
}

// Changes the cells' flags only; the cursor's range and cursorShown are left to the caller.
void TwMonthGrid::MarkCellsDeselected(uint16_t first, uint16_t last) {
    for (size_t k = first; k <= last && k < dayCells.size(); ++k) {
        dayCells[k]->isSelected = 0;
        OnCellMarked(static_cast<uint16_t>(k));
    }
}

void TwMonthGrid::SelectCells(uint16_t first, uint16_t last) {
    // Saved because MarkCellsSelected overwrites the members while the cases below still need the
    // old range.
    const uint16_t oldStart = cursorStart;
    const uint16_t oldEnd = cursorEnd;
    if (!cursorShown) {
        MarkCellsSelected(first, last);
    } else if (oldStart > last || oldEnd < first) {
        MarkCellsDeselected(oldStart, oldEnd);
        MarkCellsSelected(first, last);
    } else if (oldStart <= first) {
        // Touches only cells whose state differs. From 3..6 to 5..9, cells 3 and 4 are deselected,
        // 7 to 9 selected, and 5 and 6 left alone.
        if (oldStart < first) MarkCellsDeselected(oldStart, static_cast<uint16_t>(first - 1));
        if (oldEnd < last) MarkCellsSelected(static_cast<uint16_t>(oldEnd + 1), last);
        else if (oldEnd > last) MarkCellsDeselected(static_cast<uint16_t>(last + 1), oldEnd);
    } else {
        if (oldEnd > last) MarkCellsDeselected(static_cast<uint16_t>(last + 1), oldEnd);
        else if (oldEnd < last) MarkCellsSelected(static_cast<uint16_t>(oldEnd + 1), last);
        // Here the old range begins after first, so oldStart - 1 cannot fall below 0.
        MarkCellsSelected(first, static_cast<uint16_t>(oldStart - 1));
    }
    cursorShown = 1;
    OnCursorChanged();
    // Needed after partial marking: in the example 5..9 above, the members would otherwise hold
    // 7..9.
    cursorStart = first;
    cursorEnd = last;
}

void TwMonthGrid::ClearCellSelection() {
    if (!cursorShown) return;
    MarkCellsDeselected(cursorStart, cursorEnd);
    // The range itself is kept, so SelectCursorCell can show the cursor again in the same place.
    cursorShown = 0;
    OnCursorChanged();
}

void TwMonthGrid::SelectCursorCell() {
    if (cursorShown) return;
    ClampCursor();
    MarkCellsSelected(cursorStart, cursorEnd);
}

// Keeps cursorStart <= cursorEnd <= last cell, with both 0 when there are no cells.
void TwMonthGrid::ClampCursor() {
    const auto lastCell = static_cast<uint16_t>(dayCells.empty() ? 0 : dayCells.size() - 1);
    cursorStart = std::min(cursorStart, lastCell);
    cursorEnd = std::min(cursorEnd, lastCell);
    if (cursorEnd < cursorStart) cursorEnd = cursorStart;
}

// Moves the cursor without marking cells; SetFirstWeekday marks them in a separate step. Without
// shown dates the cursor stays.
void TwMonthGrid::SelectDateRange(Date start, Date end) {
    const monthdates::CellRange range = monthdates::SelectDateRange(GetShownDates(), start, end);
    if (range.start == monthdates::kNoIndex) return;
    cursorStart = range.start;
    cursorEnd = range.end;
    cursorCell = cursorStart;
    ClampCursor();
}

void TwMonthGrid::SelectEventCells(Date start, Date end) {
    // A visible cell cursor is not moved by an event.
    if (cursorShown) return;
    SelectDateRange(start, end);
}

uint16_t TwMonthGrid::GetCursorStartDate(DateTime& out) const {
    const Date d = cursorStart < shownDates.Count() ? shownDates.At(cursorStart) : GetFirstShownDate();
    // Midnight at the start of the first day, while GetCursorDateTime gives 24:00 of the last, so
    // the two together span whole days.
    out = DateTime(d, Time(0));
    return cursorStart;
}

DateTime TwMonthGrid::GetCursorDateTime() const {
    const Date d = cursorEnd < shownDates.Count() ? shownDates.At(cursorEnd) : GetLastShownDate();
    return DateTime(d, Time(24, 0));
}

// ---- cell geometry ----

gui::Rect TwMonthGrid::GetTitleRect(const gui::Rect& cell) const {
    // A cell lower than the header gets a title that stops at its bottom edge.
    return {cell.left, cell.top, cell.right, std::min(cell.top + headerHeight, cell.bottom)};
}

gui::Rect TwMonthGrid::GetBodyRect(const gui::Rect& cell) const {
    const int32_t top = cell.top + headerHeight + 1;
    // A cell without room below its title gets an empty rectangle outside the visible area.
    if (top > cell.bottom) return {-10, -10, -10, -10};
    return {cell.left, top, cell.right, cell.bottom};
}

int32_t TwMonthGrid::GetContentBottom(int32_t bottom) const {
    // With the reserve of 6, a bottom of 100 gives 93, without it 99.
    return bottom - 1 - (reserveCellBottom ? cellBottomReserve : 0);
}

Date TwMonthGrid::FirstShownOnOrAfter(Date date) const {
    return monthdates::FirstShownOnOrAfter(GetShownDates(), date);
}

Date TwMonthGrid::LastShownOnOrBefore(Date date) const {
    return monthdates::LastShownOnOrBefore(GetShownDates(), date);
}
