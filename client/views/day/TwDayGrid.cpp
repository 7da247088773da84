/*
 * Turns the shown dates and the raster step into columns and rows, and maps both ways between
 * pixels, cells, dates and times. Two edge lists, columnX and rowY, carry the geometry: the
 * setters for dates and step refill them with zeros, and the layout methods, columns before rows,
 * must run before pixel lookups mean anything. Column 0 is the ruler and row 0 lies above the
 * first slot, so inner cells count from 1 to one below the column or row count. Cell states and
 * day kinds are reset whenever dates are replaced. The last part merges marked cells into weekly
 * work time, or cuts them out.
 */
#include "client/views/day/TwDayGrid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gui/font_size.h"

namespace {

constexpr int32_t kDaySeconds = 24 * 3600;

}  // namespace

TwDayGrid::TwDayGrid() : TwDayGrid(nullptr, nullptr) {}

// The members are brought up in dependency order: the cell states need the column count, and
// LayoutRows reads both edge lists. At the default step of 0:30 this gives 49 rows.
TwDayGrid::TwDayGrid(TwDayView* owner, std::function<void()> onStartup)
    : ownerView(owner), startupCall([onStartup = std::move(onStartup)](uint32_t) {
          if (onStartup) onStartup();
      }) {
    // Without an owner nothing is posted, so a grid made by the default constructor never runs a
    // startup call.
    if (owner != nullptr) startupCall.Post(0);
    SetColumnCount(1);
    SetRasterStep(rasterStep);
    LayoutRows({});
    ComputeDayKinds();
}

tools::Time TwDayGrid::BoundRasterStep(tools::Time step) {
    const int32_t seconds = step.GetWholeSeconds();
    return seconds < 300 || seconds > 3600 ? tools::Time(1, 0) : step;
}

// Accepts 0 to 86400; the upper end gives 24:00, not 0:00, which lets the end of a day stay on
// that day.
tools::Time TwDayGrid::FromSeconds(int32_t seconds) {
    return tools::Time(static_cast<uint32_t>(seconds / 3600), static_cast<uint32_t>(seconds / 60 % 60),
                       static_cast<uint32_t>(seconds % 60));
}

int32_t TwDayGrid::StepSeconds() const { return rasterStep.GetWholeSeconds(); }

// The count includes the ruler, so seven days need 8. One more edge than columns is kept, the last
// being the right border; all edges stay 0 until LayoutColumns runs.
void TwDayGrid::SetColumnCount(int32_t count) {
    columnCount = count <= 0 ? 1 : count;
    columnX.assign(static_cast<size_t>(columnCount) + 1, 0);
}

void TwDayGrid::SetRowCount(int32_t count) {
    rowCount = count <= 0 ? 1 : count;
    rowY.assign(static_cast<size_t>(rowCount) + 1, 0);
}

// The division rounds up so that the last slot reaches or passes 24:00. A step of 0:30 gives 48
// slots and 49 rows with row 0; 0:50 gives 28.8 slots, so 29 and 30 rows. The row edges are zeroed
// here, so LayoutRows has to follow.
void TwDayGrid::SetRasterStep(tools::Time step) {
    rasterStep = BoundRasterStep(step);
    const int32_t seconds = StepSeconds();
    // Steps added from 0:00 until 24:00 is reached.
    SetRowCount(1 + (kDaySeconds + seconds - 1) / seconds);
    slotsPerHour = seconds > 3600 ? 1 : 3600 / seconds;
    ResetCellStates();
}

// A height at or below the minimum is ignored, not raised to the minimum. The row edges move only
// with the next LayoutRows.
void TwDayGrid::SetRowHeight(int32_t height) {
    if (height > minRowHeight)
        rowHeight = height;
}

void TwDayGrid::SetMinRowHeight(int32_t height) {
    if (height <= 0)
        return;
    minRowHeight = height;
    rowHeight = std::max(rowHeight, height);
}

// A line height of 14 and a day region of 20 give rows of 14 + 2 * 2 + 1 = 19, a header of 20 + 19
// + 6 = 45 and a grab zone of 4. Only the heights change here; rowY keeps its old edges until the
// rows are laid out.
void TwDayGrid::SetMetrics(int32_t lineHeightIn, int32_t dayRegionHeightIn) {
    lineHeight = lineHeightIn;
    dayRegionHeight = dayRegionHeightIn;
    rowHeight = minRowHeight = lineHeight + 2 * textMargin + 1;
    headerRowHeight = rowHeight;
    headerHeight = dayRegionHeight + rowHeight + splitterHeight;
    grabZone = rowHeight / 4;
}

void TwDayGrid::LayoutColumns(int32_t hourDigits, int32_t eventDigits, int32_t outputWidth, const Margins& margins) {
    rulerDigitsWidth = hourDigits;
    const int32_t ruler = secondZoneShown ? (hourDigits + eventDigits) * 2 + 1 : hourDigits + eventDigits + 1;
    const int32_t free = outputWidth - (margins.right + margins.left + 2) - ruler;
    // An output too narrow for the ruler keeps the previous edges, so columns never get a negative
    // width.
    if (free <= 0)
        return;
    const int32_t days = columnCount - 1;
    // The step stays fractional and each edge is truncated on its own, so rounding does not add
    // up: 100 free pixels over 3 days put the edges at 0, 33 and 66 after the ruler, and the last
    // column takes the remaining pixel.
    const double step = days > 0 ? static_cast<double>(free) / days : 0.0;
    columnX[0] = margins.left;
    for (int32_t i = 1; i <= days; ++i)
        columnX[static_cast<size_t>(i)] = margins.left + ruler + static_cast<int32_t>(std::trunc((i - 1) * step));
    // Set after the loop because with no days this is also edge 1, which the loop does not reach.
    columnX[static_cast<size_t>(columnCount)] = outputWidth - margins.right - 2;
}

// Edges 0 and 1 are both the top margin, so row 0 has no height of its own. The grid's width comes
// from columnX, hence columns are laid out first.
void TwDayGrid::LayoutRows(const Margins& margins) {
    rowY[0] = margins.top;
    for (int32_t i = 1; i <= rowCount; ++i)
        rowY[static_cast<size_t>(i)] = margins.top + (i - 1) * rowHeight;
    gridSize = {columnX[static_cast<size_t>(columnCount)] - margins.left + 1, rowY.back() - margins.top + 1};
    gridRect = {margins.left, margins.top, margins.left + gridSize.width, margins.top + gridSize.height};
}

void TwDayGrid::Layout(int32_t hourDigits, int32_t eventDigits, gui::Size output, const Margins& margins) {
    LayoutColumns(hourDigits, eventDigits, output.width, margins);
    LayoutRows(margins);
}

// The dates must be ascending and without duplicates, since the lookups search them by halving and
// a date's position is its column. The column edges are zeroed, so a layout must follow; cell
// states and day selection start over.
void TwDayGrid::SetShownDates(std::vector<tools::Date> dates) {
    shownDates = std::move(dates);
    SetColumnCount(static_cast<int32_t>(shownDates.size()) + 1);
    ComputeDayKinds();
    ResetCellStates();
}

bool TwDayGrid::IsDateShown(tools::Date date) const {
    return std::binary_search(shownDates.begin(), shownDates.end(), date);
}

tools::Date TwDayGrid::WeekStart(tools::Date date, uint16_t firstWeekday) {
    // Adding 7 before the remainder keeps it from going negative: for a Wednesday (2) in a week
    // starting on Sunday (6), (2 + 7 - 6) % 7 = 3 days back.
    return date - (date.GetDayOfWeek() + 7 - firstWeekday % 7) % 7;
}

bool TwDayGrid::BuildWorkWeekDates(std::vector<tools::Date>& dates, uint16_t weekDays, uint16_t firstWeekday,
                                   tools::Date today) {
    if ((weekDays & 0x7F) == 0)
        return false;
    dates.clear();
    const tools::Date start = WeekStart(today, firstWeekday);
    // Walks the week from its first day instead of the mask from bit 0, so the dates come out
    // ascending for any first weekday. With a Sunday start, position 0 tests bit 6 and position 1
    // tests bit 0.
    for (int32_t position = 0; position < 7; ++position)
        if (weekDays & (1u << ((firstWeekday + position) % 7)))
            dates.push_back(start + position);
    return true;
}

bool TwDayGrid::ComputeShownDates(std::vector<tools::Date>& dates, uint16_t mode, tools::Date date,
                                  uint16_t firstWeekday, uint16_t weekDays, tools::Date today) {
    switch (mode) {
    case kDayMode:
        if (dates.size() == 1 && dates.front() == date)
            return false;
        dates.assign(1, date);
        return true;
    case kWeekMode: {
        const tools::Date start = WeekStart(date, firstWeekday);
        dates.clear();
        for (int32_t i = 0; i < 7; ++i)
            dates.push_back(start + i);
        return true;
    }
    case kWorkWeekMode: {
        // Built for today's week first and then moved by whole weeks to the week of the date. The
        // result is not checked: with an empty mask the old list is kept and moved the same way.
        BuildWorkWeekDates(dates, weekDays, firstWeekday, today);
        if (dates.empty())
            return false;
        const int32_t days = WeekStart(date, firstWeekday) - WeekStart(dates.front(), firstWeekday);
        for (tools::Date& d : dates)
            d += days;
        return true;
    }
    default:
        return false;
    }
}

// Works on a copy and hands it to SetShownDates, so columns, kinds and states are renewed
// together. Inserting at the lower bound keeps the order the searches rely on.
bool TwDayGrid::AddOrRemoveDate(tools::Date date, bool add) {
    std::vector<tools::Date> dates = shownDates;
    const auto at = std::lower_bound(dates.begin(), dates.end(), date);
    const bool shown = at != dates.end() && *at == date;
    if (add) {
        // A second column of one date would split its events.
        if (shown)
            return false;
        dates.insert(at, date);
    } else {
        if (!shown || dates.size() <= 1)
            return false;
        dates.erase(at);
    }
    SetShownDates(std::move(dates));
    return true;
}

int32_t TwDayGrid::DaysToBringIntoView(tools::Date date, bool forward) const {
    if (shownDates.empty())
        return 0;
    const tools::Date first = shownDates.front();
    if (forward) {
        // With the 10th and 12th shown, going forward to the 11th gives 1, as the 10th moves onto
        // it; going backward gives -1, as the 12th does. For a date outside the shown span both
        // directions give its distance from the first shown date.
        const auto after = std::upper_bound(shownDates.begin(), shownDates.end(), date);
        return after == shownDates.begin() || date > shownDates.back() ? date - first : date - *(after - 1);
    }
    const auto notBefore = std::lower_bound(shownDates.begin(), shownDates.end(), date);
    return notBefore == shownDates.end() || date < first ? date - first : date - *notBefore;
}

// Always names a column rather than failing: dates before the span or in a gap between shown dates
// give 1, later ones the last column. Callers that need an exact hit have to ask IsDateShown.
int32_t TwDayGrid::ColumnOfDate(tools::Date date) const {
    if (shownDates.empty() || date < shownDates.front())
        return 1;
    if (date > shownDates.back())
        return columnCount - 1;
    const auto it = std::lower_bound(shownDates.begin(), shownDates.end(), date);
    return it != shownDates.end() && *it == date ? static_cast<int32_t>(it - shownDates.begin()) + 1 : 1;
}

// The ruler and columns past the last date give a default date.
tools::Date TwDayGrid::GetColumnDate(int32_t column) const {
    if (column < 1 || column > static_cast<int32_t>(shownDates.size()))
        return {};
    return shownDates[static_cast<size_t>(column - 1)];
}

// Refilling the kinds also drops any day selection, because a selection is held in the sign of the
// kind.
void TwDayGrid::ComputeDayKinds() {
    dayKinds.assign(static_cast<size_t>(columnCount) + 1, kWeekday);
    for (int32_t c = 1; c < columnCount; ++c)
        if (GetColumnDate(c).GetDayOfWeek() >= 5)
            dayKinds[static_cast<size_t>(c)] = kWeekend;
    daySelectionActive = 0;
}

void TwDayGrid::SelectDay(int32_t column, bool selected) {
    if (column < 1 || column >= columnCount)
        return;
    int16_t& kind = dayKinds[static_cast<size_t>(column)];
    // Takes the size without its sign first, so selecting a selected day or deselecting an
    // unselected one changes nothing.
    const int16_t size = static_cast<int16_t>(kind < 0 ? -kind : kind);
    kind = selected ? size : static_cast<int16_t>(-size);
    if (kind > 0)
        daySelectionActive = 1;
}

void TwDayGrid::ResetCellStates() {
    cellStates.assign(static_cast<size_t>(rowCount + 1) * static_cast<size_t>(columnCount + 1), kFreeTime);
    timeSelectionActive = 0;
}

// The column and row counts themselves are accepted as indexes, as the border cells past the inner
// ones; anything beyond is ignored here and reads as free time in GetCellState.
void TwDayGrid::SetCellState(Cell cell, int16_t state) {
    if (cell.column < 0 || cell.column > columnCount || cell.row < 0 || cell.row > rowCount)
        return;
    cellStates[static_cast<size_t>(cell.column * rowCount + cell.row)] = state;
    if (state > 0)
        timeSelectionActive = 1;
}

int16_t TwDayGrid::GetCellState(Cell cell) const {
    if (cell.column < 0 || cell.column > columnCount || cell.row < 0 || cell.row > rowCount)
        return kFreeTime;
    return cellStates[static_cast<size_t>(cell.column * rowCount + cell.row)];
}

// Searches from the right for the last edge not after x. Points left of the first day give 0, the
// right border and beyond give -1.
int32_t TwDayGrid::ColumnFromX(int32_t x) const {
    if (x >= columnX[static_cast<size_t>(columnCount)])
        return -1;
    for (int32_t i = columnCount - 1; i > 0; --i)
        if (columnX[static_cast<size_t>(i)] <= x)
            return i;
    return 0;
}

int32_t TwDayGrid::SlotOfTime(tools::Time t) const {
    const int32_t seconds = t.GetWholeSeconds() - firstSlotTime.GetWholeSeconds();
    if (seconds < 0)
        return 0;
    // Slots count from 1: at a step of 0:30, 9:15 is 33300 / 1800 + 1 = 19. 24:00 gives 49, the
    // row count, which is the bottom edge and not a slot.
    return std::min(seconds / StepSeconds() + 1, rowCount);
}

tools::Time TwDayGrid::GetRowTime(int32_t row) const {
    const int32_t seconds = firstSlotTime.GetWholeSeconds() + (row - 1) * StepSeconds();
    return FromSeconds(std::clamp(seconds, 0, kDaySeconds));
}

bool TwDayGrid::IsSlotStart(tools::Time t) const {
    const int32_t seconds = t.GetWholeSeconds() - firstSlotTime.GetWholeSeconds();
    // The end of the last slot counts as a boundary too, so 24:00 is accepted at a step of 0:30.
    // CellOfDateTime relies on this for events that end at midnight.
    return seconds >= 0 && seconds % StepSeconds() == 0 && seconds / StepSeconds() <= rowCount - 1;
}

int32_t TwDayGrid::TimeToY(tools::Time t) const {
    const int32_t seconds = t.GetWholeSeconds() - firstSlotTime.GetWholeSeconds();
    if (seconds <= 0)
        return rowY[1 < rowCount ? 1 : 0];
    const int32_t r = SlotOfTime(t);
    const int32_t rest = seconds - (r - 1) * StepSeconds();
    // A time past the last slot stays on the grid's bottom edge.
    if (r >= rowCount)
        return rowY[static_cast<size_t>(rowCount)];
    // For 9:15 at a step of 0:30 and 19 pixels a row, slot 19 starts at 18 * 19 = 342 and half a
    // row is 9.5, cut to 9, so y is 351 without a margin.
    const double part = static_cast<double>(rest) / StepSeconds() * rowHeight;
    return rowY[static_cast<size_t>(r)] + static_cast<int32_t>(std::trunc(part));
}

tools::Time TwDayGrid::TimeFromY(int32_t y, bool toFiveMinutes) const {
    if (y == 0)
        return tools::Time(0);
    int32_t r = rowCount;
    if (y < rowY[static_cast<size_t>(rowCount)]) {
        r = 1;
        for (int32_t i = rowCount - 1; i >= 1; --i)
            if (rowY[static_cast<size_t>(i)] <= y) {
                r = i;
                break;
            }
    }
    // The extra pixel makes up for the truncation in TimeToY: y 351 in the row at 342 gives 1800 *
    // 10 / 19 = 947 seconds, which rounds down to 900 and so returns 9:15. Without it the result
    // would be 9:10.
    int32_t seconds = static_cast<int32_t>(
        std::trunc(StepSeconds() * (static_cast<double>(y + 1 - rowY[static_cast<size_t>(r)]) / rowHeight)));
    if (toFiveMinutes)
        seconds -= seconds % 300;
    return FromSeconds(std::clamp(GetRowTime(r).GetWholeSeconds() + seconds, 0, kDaySeconds));
}

int32_t TwDayGrid::RowFromY(int32_t y) const {
    if (rowCount < 1 || y >= rowY[static_cast<size_t>(rowCount)])
        return rowCount;
    for (int32_t r = rowCount - 1; r > 0; --r)
        if (rowY[static_cast<size_t>(r)] <= y)
            return r;
    return 0;
}

// With a step of 0:30 an end at 10:00 falls in slot 21 and moves back to 20, the slot from 9:30.
// An end at 0:00 gives row 0 in its own date's column, not the last slot of the day before.
TwDayGrid::Cell TwDayGrid::CellOfDateTime(const tools::DateTime& at, bool isStart) const {
    int32_t row = SlotOfTime(at.GetTime());
    if (!isStart && IsSlotStart(at.GetTime()))
        --row;
    return {ColumnOfDate(at.GetDate()), row};
}

tools::Time TwDayGrid::FloorToRaster(tools::Time t) const {
    const int32_t step = StepSeconds();
    // From the last row edge; an edge past the end of the day restarts at 0:00.
    int32_t edge = firstSlotTime.GetWholeSeconds();
    for (int32_t k = 1; k < rowCount; ++k) {
        edge += step;
        if (edge > kDaySeconds)
            edge = 0;
    }
    const int32_t seconds = t.GetWholeSeconds();
    // Goes back from the last edge by whole steps, rounded up: for 9:15 at 0:30, 24:00 lies 53100
    // seconds later, so 30 steps are taken off and 9:00 remains.
    if (edge > seconds)
        edge -= (edge - seconds + step - 1) / step * step;
    return FromSeconds(std::max(edge, 0));
}

tools::Time TwDayGrid::CeilToRaster(tools::Time t) const {
    const int32_t seconds = t.GetWholeSeconds();
    if (seconds <= 0)
        return tools::Time(0);
    // Counts from 0:00, so 9:15 becomes 9:30 at a step of 0:30, while a time already on the raster
    // stays. The cap keeps a long last step from passing 24:00.
    const int32_t step = StepSeconds();
    return FromSeconds(std::min((seconds + step - 1) / step * step, kDaySeconds));
}

int32_t TwDayGrid::RowTopAt(int32_t y) const {
    for (int32_t r = rowCount; r > 1; --r)
        if (rowY[static_cast<size_t>(r)] <= y)
            return rowY[static_cast<size_t>(r)];
    return rowY[rowCount >= 1 ? 1 : 0];
}

// The end of a cell is the start of the next row, so the last slot ends at 24:00 of the same date.
tools::DateTime TwDayGrid::CellToDateTime(Cell cell, bool isStart) const {
    return {GetColumnDate(cell.column), GetRowTime(isStart ? cell.row : cell.row + 1)};
}

tools::Date TwDayGrid::FirstShownOnOrAfter(tools::Date date) const {
    const auto it = std::lower_bound(shownDates.begin(), shownDates.end(), date);
    return it == shownDates.end() ? kNoShownDate : *it;
}

tools::Date TwDayGrid::LastShownOnOrBefore(tools::Date date) const {
    const auto it = std::upper_bound(shownDates.begin(), shownDates.end(), date);
    return it == shownDates.begin() ? kNoShownDate : *(it - 1);
}

int32_t TwDayGrid::ColumnLeft(tools::Date date) const { return columnX[static_cast<size_t>(ColumnOfDate(date))]; }

int32_t TwDayGrid::ColumnRight(tools::Date date) const {
    // The limit matters while no date is shown: ColumnOfDate then answers 1, which is already the
    // last edge.
    return columnX[static_cast<size_t>(std::min(ColumnOfDate(date) + 1, columnCount))];
}

// Indexes are clamped because the rectangle needs the next edge as well. A column from 60 to 160
// with a strip of 6 gives 67 to 159, leaving the strip and the grid lines out.
gui::Rect TwDayGrid::CellRect(int32_t column, int32_t row) const {
    const size_t c = static_cast<size_t>(std::clamp(column, 0, columnCount - 1));
    const size_t r = static_cast<size_t>(std::clamp(row, 0, rowCount - 1));
    return {columnX[c] + busyStripWidth + 1, rowY[r] + 1, columnX[c + 1] - 1, rowY[r + 1] - 1};
}

gui::Rect TwDayGrid::BoxExtent(tools::Date date) const {
    return {ColumnLeft(date) + busyStripWidth + 1, 0, ColumnRight(date) - boxGap - 1, 0};
}

gui::Rect TwDayGrid::GetDayRegionWindowRect() const {
    return {columnX[1 < columnCount ? 1 : 0], headerRowHeight + 1, columnX[static_cast<size_t>(columnCount)],
            headerRowHeight + dayRegionHeight};
}

uint16_t TwDayGrid::RulerHalfAt(int32_t x) const {
    const int32_t width = columnX[1 < columnCount ? 1 : 0] - columnX[0] - 1;
    const int32_t half = width / (secondZoneShown ? 2 : 1);
    // Neighbouring halves share one pixel; testing the second half first gives that pixel to it.
    for (int32_t n = secondZoneShown ? 1 : 0; n >= 0; --n)
        if (columnX[0] + 1 + n * half <= x && x <= columnX[0] + 1 + (n + 1) * half)
            return static_cast<uint16_t>(n);
    return 0xFFFF;
}

// From column 1, row 20 to column 3, row 10 this covers column 1 from row 20 down, all slots of
// column 2, and column 3 down to row 10. Cells with a positive state are selected and keep it.
void TwDayGrid::MarkCells(int16_t value, Cell from, Cell to) {
    const int32_t firstColumn = std::max(from.column, 0);
    const int32_t lastColumn = std::min(to.column, columnCount);
    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
        const int32_t top = c == from.column ? from.row : 1;
        const int32_t bottom = c == to.column ? to.row : rowCount - 1;
        for (int32_t r = std::max(top, 0); r <= std::min(bottom, rowCount); ++r)
            if (GetCellState({c, r}) < 0)
                SetCellState({c, r}, value);
    }
}

// One shift for all dates keeps their order and number, so the column edges stay valid without a
// new layout. Weekends may land in other columns, hence the new kinds, which also ends a day
// selection.
void TwDayGrid::ShiftDates(int32_t days) {
    for (tools::Date& date : shownDates)
        date += days;
    ComputeDayKinds();
}

TwDayGrid::Cell TwDayGrid::CellFromPoint(gui::Point p, bool clamp) const {
    Cell cell;
    for (int32_t c = columnCount; c >= 0; --c)
        if (columnX[static_cast<size_t>(c)] <= p.x) {
            cell.column = c;
            break;
        }
    for (int32_t r = rowCount; r >= 0; --r)
        if (rowY[static_cast<size_t>(r)] <= p.y) {
            cell.row = r;
            break;
        }
    if (cell.column >= 1 && cell.column < columnCount && cell.row >= 1 && cell.row < rowCount)
        return cell;
    if (clamp) {
        cell.column = std::max(std::min(cell.column, columnCount - 1), 1);
        cell.row = std::max(std::min(cell.row, rowCount - 1), 1);
        return cell;
    }
    // What passes this test without being an inner cell is a point on the ruler or exactly on the
    // bottom edge.
    if (p.x >= columnX[static_cast<size_t>(columnCount)] || p.x <= columnX[0] ||
        p.y > rowY[static_cast<size_t>(rowCount)] || p.y <= rowY[0])
        return {-1, -1};
    // On the ruler, the first pixels below a row edge answer column -1 with the row, so a caller
    // can tell the edge from the row's body. The bottom edge itself also ends up there.
    if (p.y >= rowY[static_cast<size_t>(cell.row)] + cellEdgeBand)
        return cell;
    return {-1, cell.row};
}

// Moving the point one pixel inside the borders keeps ColumnFromX from answering the ruler or -1,
// so a drag outside the grid still gets the nearest shown day.
tools::DateTime TwDayGrid::PointToDateTime(gui::Point p, bool toFiveMinutes) const {
    const int32_t left = columnX[1 < columnCount ? 1 : 0];
    const int32_t right = columnX[static_cast<size_t>(columnCount)];
    const int32_t top = rowY[1 < rowCount ? 1 : 0];
    const int32_t bottom = rowY[static_cast<size_t>(rowCount)];
    const int32_t x = std::max(std::min(p.x, right - 1), left + 1);
    const int32_t y = std::max(std::min(p.y, bottom - 1), top + 1);
    return {GetColumnDate(ColumnFromX(x)), TimeFromY(y, toFiveMinutes)};
}

// Wider than the inner cells of CellFromPoint: the border column and row also count as valid.
bool TwDayGrid::IsValidCell(Cell cell) const {
    return cell.column >= 1 && cell.column <= columnCount && cell.row >= 1 && cell.row <= rowCount;
}

gui::Font TwDayGrid::GetHourFont() const {
    gui::Font font = eventFont;
    // In whole pixels, whatever the event font is sized in.
    font.pixelSize = static_cast<int32_t>(std::trunc(gui::GetFontPixelSize(eventFont) * 1.7));
    return font;
}

// The cursor's row, not the selection's own row, decides whether whole days are selected;
// GetSelectionEnd uses the same test, so both ends agree.
void TwDayGrid::GetSelectionStart(tools::DateTime& out) const {
    const bool onTimeRow = cursorCell.row != 0;
    out = {GetColumnDate(selectionStart.column), onTimeRow ? GetRowTime(selectionStart.row) : tools::Time(0)};
}

void TwDayGrid::GetSelectionEnd(tools::DateTime& out) const {
    const bool onTimeRow = cursorCell.row != 0;
    out = {GetColumnDate(selectionEnd.column), onTimeRow ? GetRowTime(selectionEnd.row + 1) : tools::Time(24, 0)};
}

bool TwDayGrid::IsInRulerBelowHeader(gui::Point p, int32_t visibleBottom) const {
    return columnX[0] <= p.x && p.x <= columnX[1 < columnCount ? 1 : 0] && headerHeight <= p.y &&
           p.y <= visibleBottom;
}

std::vector<TwTimeModifier> TwDayGrid::MarkedRange(Cell first, Cell last) const {
    const tools::DateTime from = CellToDateTime(first, true);
    const tools::DateTime to = CellToDateTime(last, false);
    std::vector<TwTimeModifier> marked;
    if (to.GetDate() < from.GetDate()) return marked;
    // Monday 22:00 to Tuesday 2:00 becomes two entries, Monday 22:00 to 24:00 and Tuesday 0:00 to
    // 2:00. Weekdays in the entries count from 1 for Monday.
    for (tools::Date d = from.GetDate(); d <= to.GetDate(); ++d) {
        TwTimeModifier& m = marked.emplace_back();
        m.Type = 1;
        m.WeekDay = static_cast<uint16_t>(d.GetDayOfWeek() + 1);
        m.StartTime = d == from.GetDate() ? from.GetTime() : tools::Time(0);
        m.EndTime = d == to.GetDate() ? to.GetTime() : tools::Time(24, 0);
    }
    return marked;
}

// Each marked entry absorbs the entries it touches and is then appended as one: 11:00 to 14:00
// over 8:00 to 12:00 and 13:00 to 17:00 leaves 8:00 to 17:00. The list is walked backward so that
// a removal does not shift the entries still to come.
bool TwDayGrid::AddWorkTime(TwTimeModifierList& modifiers, std::vector<TwTimeModifier> marked) {
    bool changed = false;
    for (size_t k = marked.size(); k-- > 0;) {
        TwTimeModifier& n = marked[k];
        bool covered = false;
        for (uint16_t i = modifiers.Count(); i-- > 0;) {
            const TwTimeModifier& e = *modifiers.At(i);
            if (!TimeModifiersTouch(n, e)) continue;
            covered = false;
            // Once something has changed, a covering entry is no longer left alone but absorbed:
            // the marked entry takes its whole span and replaces it, so the covered time stays the
            // same.
            if (ModifierWithin(n, e) && !changed) {
                covered = true;
                continue;
            }
            n.StartTime = std::min(n.StartTime, e.StartTime);
            n.EndTime = std::max(n.EndTime, e.EndTime);
            modifiers.Remove(i);
            changed = true;
        }
        if (changed || !covered) {
            (void)modifiers.Append(n);
            changed = true;
        }
    }
    return changed;
}

bool TwDayGrid::RemoveWorkTime(TwTimeModifierList& modifiers, const std::vector<TwTimeModifier>& marked) {
    bool changed = false;
    for (size_t k = marked.size(); k-- > 0;) {
        const TwTimeModifier& n = marked[k];
        for (uint16_t i = modifiers.Count(); i-- > 0;) {
            if (!TimeModifiersTouch(n, *modifiers.At(i))) continue;
            changed = true;
            // Three cases: an entry inside the marked span goes away, one reaching past it on both
            // sides is split, and one overlapping on a single side is trimmed. Cutting 12:00 to
            // 13:00 out of 8:00 to 17:00 leaves 8:00 to 12:00 and 13:00 to 17:00.
            if (ModifierWithin(*modifiers.At(i), n)) {
                modifiers.Remove(i);
            } else if (ModifierStrictlyWithin(n, *modifiers.At(i))) {
                TwTimeModifier before;
                before.Type = n.Type;
                before.WeekDay = n.WeekDay;
                before.StartTime = modifiers.At(i)->StartTime;
                before.EndTime = n.StartTime;
                // Appended behind the visit: the split is not visited again.
                (void)modifiers.Append(before);
                // Must come after the front part has taken the old start time, which is
                // overwritten here.
                modifiers.At(i)->StartTime = n.EndTime;
            } else {
                TwTimeModifier& e = *modifiers.At(i);
                // At most one of the two trims applies, as a marked span with both ends inside was
                // split above. Strict tests leave an entry that merely meets the span as it is.
                if (TimeStrictlyInModifier(n.EndTime, e)) e.StartTime = n.EndTime;
                if (TimeStrictlyInModifier(n.StartTime, e)) e.EndTime = n.StartTime;
            }
        }
    }
    return changed;
}

bool TwDayGrid::TimeModifiersTouch(const TwTimeModifier& a, const TwTimeModifier& b) {
    // Two spans share a moment exactly when one of them starts inside the other, so testing both
    // starts is enough. Ends count, so 8:00 to 12:00 touches 12:00 to 14:00.
    return a.WeekDay == b.WeekDay && (TimeInModifier(b.StartTime, a) || TimeInModifier(a.StartTime, b));
}

bool TwDayGrid::TimeInModifier(tools::Time time, const TwTimeModifier& m) {
    return m.StartTime <= time && time <= m.EndTime;
}

bool TwDayGrid::ModifierWithin(const TwTimeModifier& a, const TwTimeModifier& b) {
    return a.WeekDay == b.WeekDay && TimeInModifier(a.StartTime, b) && TimeInModifier(a.EndTime, b);
}

bool TwDayGrid::TimeStrictlyInModifier(tools::Time time, const TwTimeModifier& m) {
    return m.StartTime < time && time < m.EndTime;
}

// No shared ends are allowed, so a split in RemoveWorkTime leaves time on both sides and never an
// empty entry.
bool TwDayGrid::ModifierStrictlyWithin(const TwTimeModifier& a, const TwTimeModifier& b) {
    return a.WeekDay == b.WeekDay && TimeStrictlyInModifier(a.StartTime, b) && TimeStrictlyInModifier(a.EndTime, b);
}
