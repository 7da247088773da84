/*
 * Maps date-times to pixels and back on a time axis that shows only work days and, of each day,
 * only a raster of equal slots, and searches that axis for a free slot. Dates become work day
 * columns and times become offsets inside a column; the row, bar, band and marker rectangles build
 * on that mapping. The search steps a candidate past busy ranges and fits it into work time after
 * each step. The methods read the axis fields and change none of them, and the divisions need
 * options that pass AreUsable and a slot width above zero.
 */
#include "client/itemforms/TwBusyViewAxis.h"

#include <algorithm>
#include <cmath>

#include "client/frame/WorkWeek.h"

namespace {

int32_t Seconds(tools::Time time) {
    return time.GetWholeSeconds();
}

constexpr int32_t kDaySeconds = 24 * 3600;

}  // namespace

// Zero steps, zero slots per day or a week without work days would each end up as a divisor in the
// mapping between x and time. The product is taken in 64 bits, so large counts cannot wrap around
// and slip below kMaxSlots.
bool TwBusyViewAxis::AreUsable(const TwBusyWindowOptions& options, uint16_t weeks) {
    if (Seconds(options.DeltaTime) <= 0 || options.DeltaTimeCount == 0) return false;
    const uint32_t workDays = CountWorkDays(options.WeekDays);
    return workDays != 0 && uint64_t{workDays} * weeks * options.DeltaTimeCount <= kMaxSlots;
}

uint16_t TwBusyViewAxis::WorkDaysPerWeek() const {
    return CountWorkDays(options.WeekDays);
}

int32_t TwBusyViewAxis::TotalSlots() const {
    return int32_t{WorkDaysPerWeek()} * weeksShown * options.DeltaTimeCount;
}

// Counts whole slots only: a window of 405 pixels with slots of 20 gives 20, and the cut-off slot
// at the right edge is left out.
int32_t TwBusyViewAxis::VisibleSlots() const {
    return windowWidth / slotWidth;
}

int32_t TwBusyViewAxis::RasterStartSeconds() const {
    return Seconds(options.StartTime);
}

// The raster end is the end of the last slot, not its start: 8:00 with 20 slots of 30 minutes
// gives 18:00. IsShown accepts this time, so an item may end exactly there.
int32_t TwBusyViewAxis::RasterEndSeconds() const {
    return RasterStartSeconds() + StepSeconds() * options.DeltaTimeCount;
}

int32_t TwBusyViewAxis::StepSeconds() const {
    return Seconds(options.DeltaTime);
}

tools::Time TwBusyViewAxis::SlotStartTime(int32_t slot) const {
    const int64_t seconds = int64_t{RasterStartSeconds()} + int64_t{slot} * StepSeconds();
    return tools::Time(static_cast<uint32_t>(seconds / 3600), static_cast<uint32_t>(seconds / 60 % 60),
                       static_cast<uint32_t>(seconds % 60));
}

tools::Date TwBusyViewAxis::LastShownDate() const {
    return firstShownDate + (7 * weeksShown - 1);
}

tools::Date TwBusyViewAxis::FirstShownWorkDay() const {
    const uint16_t weekday = firstShownDate.GetDayOfWeek();
    if ((options.WeekDays >> weekday) & 1u) return firstShownDate;
    return firstShownDate + DaysToNextWorkDay(options.WeekDays, weekday);
}

tools::Date TwBusyViewAxis::LastShownWorkDay() const {
    const tools::Date last = LastShownDate();
    const uint16_t weekday = last.GetDayOfWeek();
    if ((options.WeekDays >> weekday) & 1u) return last;
    return last - DaysToPreviousWorkDay(options.WeekDays, weekday);
}

// A date before the period yields its first work day. When no later work day is shown, the date
// itself comes back, and callers must test for that, as MoveToNextCandidate does.
tools::Date TwBusyViewAxis::NextShownWorkDay(tools::Date date) const {
    const tools::Date first = FirstShownWorkDay();
    if (date < first) return first;
    const tools::Date next = date + DaysToNextWorkDay(options.WeekDays, date.GetDayOfWeek());
    return next > LastShownWorkDay() ? date : next;
}

// Mirror of NextShownWorkDay: a date after the period yields its last work day, and an unchanged
// date means that no earlier one is shown.
tools::Date TwBusyViewAxis::PreviousShownWorkDay(tools::Date date) const {
    const tools::Date last = LastShownWorkDay();
    if (date > last) return last;
    const tools::Date previous = date - DaysToPreviousWorkDay(options.WeekDays, date.GetDayOfWeek());
    return previous < FirstShownWorkDay() ? date : previous;
}

bool TwBusyViewAxis::IsShownWorkDay(tools::Date date) const {
    return date >= FirstShownWorkDay() && date <= LastShownWorkDay() &&
           ((options.WeekDays >> date.GetDayOfWeek()) & 1u) != 0;
}

bool TwBusyViewAxis::IsShown(const tools::DateTime& dateTime) const {
    const int32_t t = Seconds(dateTime.GetTime());
    return t >= RasterStartSeconds() && t <= RasterEndSeconds() && IsShownWorkDay(dateTime.GetDate());
}

bool TwBusyViewAxis::IsVisible(const tools::DateTime& dateTime) const {
    if (!IsShown(dateTime)) return false;
    const int32_t x = XFromDateTime(dateTime, true);
    return x >= VisibleLeft() && x <= VisibleLeft() + windowWidth - 1;
}

// Unlike NextShownWorkDay this is not held inside the period: it gives the first work day after
// the last shown date.
tools::Date TwBusyViewAxis::QueryEndDay() const {
    const tools::Date last = LastShownDate();
    return last + DaysToNextWorkDay(options.WeekDays, last.GetDayOfWeek());
}

int32_t TwBusyViewAxis::WorkDayColumn(tools::Date date) const {
    const tools::Date first = FirstShownWorkDay();
    const int32_t d = date - first;
    if (d == 0) return 0;
    const int32_t perWeek = WorkDaysPerWeek();
    const int32_t index = WorkDayIndex(options.WeekDays, date.GetDayOfWeek(), first.GetDayOfWeek());
    // Full weeks count perWeek columns each, and the index places the day within its week. With
    // Monday to Friday and a Monday first, a day 9 days later adds its index to 1 * 5.
    if (d > 0) return d / 7 * perWeek + index;
    return d / 7 * perWeek + (index - 7) % 7;
}

// The result is a document x, not clipped to the window. A date that is no shown work day gets the
// left edge of its column, whatever its time.
int32_t TwBusyViewAxis::XFromDateTime(const tools::DateTime& dateTime, bool asStart) const {
    int32_t column = WorkDayColumn(dateTime.GetDate());
    const int32_t dayWidth = options.DeltaTimeCount * slotWidth;
    if (!IsShownWorkDay(dateTime.GetDate())) return column * dayWidth;
    const int32_t start = RasterStartSeconds();
    const int32_t end = RasterEndSeconds();
    int32_t t = Seconds(dateTime.GetTime());
    // Times outside the raster snap to a day boundary: a start after work moves to the next
    // column's start, an end before work to the previous column's end. The end of one column and
    // the start of the next share the same x.
    if (asStart) {
        if (t < start) {
            t = start;
        } else if (t > end) {
            ++column;
            t = start;
        }
    } else if (t < start) {
        --column;
        t = end;
    } else if (t > end) {
        t = end;
    }
    // Floating point keeps the part of a slot: with a raster from 8:00, steps of 30 minutes and
    // slots of 20 pixels, 9:45 is 3.5 slots and gives 70. Integer division would give 60.
    const double into = static_cast<double>(t - start) / StepSeconds() * slotWidth;
    return column * dayWidth + static_cast<int32_t>(std::trunc(into));
}

tools::DateTime TwBusyViewAxis::DateTimeFromX(int32_t x, bool slotBoundary) const {
    const int32_t s = x / slotWidth;
    const int32_t count = options.DeltaTimeCount;
    const int32_t perWeek = WorkDaysPerWeek();
    // Whole weeks are skipped by sevens, which keeps the weekday, and the rest is walked work day
    // by work day. With 20 slots of 10 pixels, five work days and a Monday first, x 1475 is slot
    // 147, column 7: one week and two work days on, a Wednesday.
    tools::Date day = FirstShownWorkDay() + s / count / perWeek * 7;
    for (int32_t n = s / count % perWeek; n > 0; --n) day += DaysToNextWorkDay(options.WeekDays, day.GetDayOfWeek());
    int64_t seconds = RasterStartSeconds() + int64_t{s % count} * StepSeconds();
    // Adds the part of the slot in whole minutes: 5 pixels into a slot of 10 pixels and 30 minutes
    // adds 15 minutes. The multiplication comes before the division by the slot width, as the
    // fraction would otherwise be lost.
    if (!slotBoundary) seconds += int64_t{x - s * slotWidth} * (StepSeconds() / 60) / slotWidth * 60;
    return At(day, seconds);
}

tools::DateTime TwBusyViewAxis::EdgeDateTime(bool left) const {
    return DateTimeFromX(left ? VisibleLeft() : VisibleLeft() + windowWidth, true);
}

int32_t TwBusyViewAxis::SlotOf(const tools::DateTime& dateTime) const {
    // Anything before the first column counts as slot 0 instead of a negative slot.
    return std::max(0, XFromDateTime(dateTime, true)) / slotWidth;
}

// Returns the distance that may be scrolled, not the new position: with 500 slots, 40 visible and
// slot 450 first, a request for 30 gives 10. If all slots fit, the lower bound of 0 for last keeps
// the clamp range valid and the result leads back to slot 0.
int32_t TwBusyViewAxis::ClampSlotScroll(int32_t n) const {
    const int32_t last = std::max(0, TotalSlots() - VisibleSlots());
    return std::clamp(firstVisibleSlot + n, 0, last) - firstVisibleSlot;
}

int32_t TwBusyViewAxis::RowTop(int32_t row) const {
    // The summary row moves down the document by as much as the rows are scrolled, so it stays put
    // in the window. Participant rows have fixed document positions, with row 0 one row below the
    // header to leave space for the summary.
    if (row == kSummaryRow) return rowHeight * firstVisibleRow + HeaderHeight();
    return HeaderHeight() + (row + 1) * rowHeight;
}

int32_t TwBusyViewAxis::RowsTop() const {
    return HeaderHeight() + rowHeight * firstVisibleRow + rowHeight + 1;
}

gui::Rect TwBusyViewAxis::TimeScaleCell(int32_t columnX, int32_t slot) const {
    const int32_t top = rowHeight * firstVisibleRow + dayHeaderHeight;
    const int32_t left = columnX + slot * slotWidth;
    return {left, top, left + slotWidth - 1, top + timeScaleHeight - 1};
}

gui::Rect TwBusyViewAxis::HourLabelRect(int32_t columnX, int32_t slot) const {
    gui::Rect label = TimeScaleCell(columnX, slot);
    // In a very narrow slot the indent would push left past right; the minimum keeps the label at
    // least inside its cell.
    label.left = std::min(label.left + kSeparatorWidth + 1, label.right);
    return label;
}

gui::Rect TwBusyViewAxis::RowRect(int32_t row, bool withBottomLine) const {
    const int32_t y0 = RowTop(row);
    // The line at y0 belongs to the row above, so a row starts at y0 + 1 and its own bottom line
    // is at y0 + rowHeight. Edges are inclusive, hence the - 1 on the right.
    return {VisibleLeft(), y0 + 1, VisibleLeft() + windowWidth - 1, withBottomLine ? y0 + rowHeight : y0 + rowHeight - 1};
}

gui::Rect TwBusyViewAxis::RowBarRect(int32_t row) const {
    const int32_t y0 = RowTop(row);
    // Leaves a third of the row free above and below: a row height of 20 puts the bar from y0 + 6
    // to y0 + 14.
    return {VisibleLeft(), y0 + rowHeight / 3, VisibleLeft() + windowWidth - 1, y0 + rowHeight - rowHeight / 3};
}

gui::Rect TwBusyViewAxis::BusyRangeRect(const TwBusyRange& range, int32_t row) const {
    const int32_t y0 = RowTop(row);
    return {XFromDateTime(range.StartDate, true), y0 + rowHeight / 3, XFromDateTime(range.EndDate, false),
            y0 + rowHeight - rowHeight / 3};
}

gui::Rect TwBusyViewAxis::BandRect(const tools::DateTime& start, const tools::DateTime& end) const {
    return {XFromDateTime(start, true), RowTop(kSummaryRow), XFromDateTime(end, true),
            rowHeight * firstVisibleRow + ContentBottom()};
}

gui::Rect TwBusyViewAxis::MarkerRect(const tools::DateTime& at) const {
    // A time outside the raster or on a hidden day has no marker; without this test XFromDateTime
    // would snap it to a day boundary and show it at a wrong time.
    if (!IsShown(at)) return {};
    const int32_t x = XFromDateTime(at, true);
    return {x - 2, RowTop(kSummaryRow), x + 2, rowHeight * firstVisibleRow + ContentBottom()};
}

gui::Rect TwBusyViewAxis::TimeLabelRect(int32_t markerX, int32_t textWidth, const Margins& margins) const {
    const int32_t width = textWidth + margins.left + margins.right;
    // Subtracting VisibleLeft turns the document x into a window x, so the label is centred on the
    // marker in window coordinates, unlike the row and marker rectangles.
    const int32_t left = markerX - VisibleLeft() - width / 2;
    return {left, dayHeaderHeight + 2, left + width - 1, HeaderHeight() - 2};
}

void TwBusyViewAxis::PlaceTimeLabels(gui::Rect& start, gui::Rect& end) {
    // Each step widens the gap by two pixels, so a label of any width ends.
    const auto tooClose = [&] {
        gui::Rect widened = start;
        widened.right += kTimeLabelGap;
        return !widened.Intersect(end).IsEmpty();
    };
    // Both labels give way by one pixel per step in opposite directions, so the midpoint between
    // them stays where it was.
    while (tooClose()) {
        --start.left;
        --start.right;
        ++end.left;
        ++end.right;
    }
}

gui::Rect TwBusyViewAxis::DayLabelRect(int32_t columnX, int32_t dayWidth) const {
    const int32_t top = rowHeight * firstVisibleRow;
    gui::Rect cell{columnX, top, columnX + dayWidth - 1, top + dayHeaderHeight - 1};
    const int32_t left = VisibleLeft();
    const int32_t right = left + windowWidth - 1;
    if (dayWidth <= 0 || cell.right < left || cell.left > right) return {};
    // Clipping to the window keeps the label in the visible part of a day that is partly scrolled
    // out.
    cell.left = std::max(cell.left, left);
    cell.right = std::min(cell.right, right);
    return cell;
}

gui::Rect TwBusyViewAxis::ButtonRect(int32_t button) const {
    const int32_t b = bottomBarHeight;
    return gui::Rect::FromPosSize({button * b, windowHeight - b}, {b, b});
}

gui::Rect TwBusyViewAxis::ScrollBarRect() const {
    const int32_t b = bottomBarHeight;
    return gui::Rect::FromPosSize({3 * b, windowHeight - b}, {windowWidth - 3 * b, b});
}

tools::DateTime TwBusyViewAxis::At(tools::Date date, int64_t seconds) const {
    return tools::DateTime::AfterMidnight(date, seconds);
}

// True only if start and end are both shown, no hidden day lies between them, and, unless the
// raster covers the whole day, the item ends on the day it starts.
bool TwBusyViewAxis::IsCandidateInWorkTime(const tools::DateTime& start, TwDuration duration) const {
    const tools::DateTime end = AddDurationToDateTime(start, duration);
    if (!IsShown(start) || !IsShown(end)) return false;
    for (tools::Date d = start.GetDate(); d < end.GetDate(); ++d) {
        // A Friday to Monday span fails here with a Monday to Friday week, because the day after
        // Friday is not the next shown work day.
        if (d + 1 != NextShownWorkDay(d)) return false;
    }
    if (RasterStartSeconds() == 0 && RasterEndSeconds() == kDaySeconds) return true;
    // With a raster from 8:00 to 18:00, Monday 17:00 to Tuesday 9:00 has both ends in work time
    // but runs through the night, and this rejects it.
    return end < At(start.GetDate() + 1, RasterStartSeconds());
}

tools::DateTime TwBusyViewAxis::MoveToNextCandidate(const tools::DateTime& start, TwDuration duration,
                                                    Direction direction) const {
    if (direction == Direction::kRight) {
        if (Seconds(start.GetTime()) <= RasterStartSeconds()) return At(start.GetDate(), RasterStartSeconds());
        tools::Date day = NextShownWorkDay(start.GetDate());
        // With no later work day shown, the candidate deliberately lands one day further on;
        // FindFreeSlot recognises the end of the period by that date.
        if (day == start.GetDate()) day += 1;
        return At(day, RasterStartSeconds());
    }
    const tools::DateTime end = AddDurationToDateTime(start, duration);
    const TwDuration back = -duration.GetSeconds();
    // Searching left, the end is what gets aligned. With a raster end of 18:00, one hour from
    // 17:30 moves to 17:00 on the same day; if the end is not past the raster, the item ends at
    // the previous work day's raster end.
    if (RasterEndSeconds() < Seconds(end.GetTime())) {
        return AddDurationToDateTime(At(end.GetDate(), RasterEndSeconds()), back);
    }
    tools::Date day = PreviousShownWorkDay(end.GetDate());
    if (day == end.GetDate()) day -= 1;
    return AddDurationToDateTime(At(day, RasterEndSeconds()), back);
}

// Moves at most once and does not test the moved candidate again.
tools::DateTime TwBusyViewAxis::Adjust(const tools::DateTime& start, TwDuration duration, Direction direction) const {
    return IsCandidateInWorkTime(start, duration) ? start : MoveToNextCandidate(start, duration, direction);
}

tools::DateTime TwBusyViewAxis::FindFreeSlot(const TwBusyRangeList& ranges, const tools::DateTime& start,
                                             TwDuration duration, TwDuration step, Direction direction) const {
    if (direction == Direction::kLeft) {
        // Stepping back before the first test keeps the search from returning the slot it started
        // from.
        tools::DateTime s = Adjust(AddDurationToDateTime(start, -step.GetSeconds()), duration, direction);
        for (auto r = ranges.Count(); r-- > 0;) {
            const TwBusyRange& range = *ranges[r];
            // The candidate has left the period on the left; it is returned as it is, and its date
            // tells the caller so.
            if (FirstShownWorkDay() > AddDurationToDateTime(s, duration).GetDate()) break;
            if (s >= range.EndDate) continue;
            if (AddDurationToDateTime(s, duration) > range.StartDate) {
                // The candidate overlaps this range, so it is moved to end where the range starts:
                // a one-hour item in the way of a range from 12:00 goes to 11:00 if that is work
                // time.
                s = Adjust(AddDurationToDateTime(range.StartDate, -duration.GetSeconds()), duration, direction);
            }
        }
        return s;
    }
    tools::DateTime s = start;
    // Ranges in the candidate's way, joined while they overlap or touch.
    std::vector<const TwBusyRange*> block;
    for (const TwBusyRange* range : ranges) {
        const bool wasEmpty = block.empty();
        bool joined = false;
        for (auto m = block.rbegin(); m != block.rend() && !joined; ++m) {
            if (TwBusyRange::OverlapsOrTouches(**m, *range)) {
                joined = true;
            } else if (s < (*m)->EndDate) {
                // A member that does not reach the new range pushes the candidate to its end, so
                // after the loop the candidate is past such members.
                s = (*m)->EndDate;
            }
        }
        if (joined) {
            block.push_back(range);
            continue;
        }
        // Only the first range finds the block empty, so the step is added once.
        if (wasEmpty) s = AddDurationToDateTime(s, step);
        s = Adjust(s, duration, direction);
        block.clear();
        if (s.GetDate() > LastShownWorkDay()) return s;
        // The gap before this range is long enough, and touching it is allowed. For one hour from
        // 9:00 with a 30-minute step and ranges 9:00 to 10:00, 9:30 to 11:00, 11:30 to 12:00 and
        // 13:00 to 14:00, the candidate goes to 9:30, 11:00 and 12:00, where it fits.
        if (AddDurationToDateTime(s, duration) <= range->StartDate) return s;
        block.push_back(range);
    }
    // No range is left to close the last block, so its ends are applied here.
    for (const TwBusyRange* member : block) s = std::max(s, member->EndDate);
    s = Adjust(s, duration, direction);
    // With an empty list no step has been taken yet, and a fitting start would come back
    // unchanged.
    if (s == start) s = Adjust(AddDurationToDateTime(s, step), duration, direction);
    return s;
}

bool TwBusyViewAxis::IsRangeFree(const TwBusyRangeList& ranges, const tools::DateTime& start,
                                 const tools::DateTime& end) {
    // Strict on both sides: touching is free, a shared start is not.
    return std::none_of(ranges.begin(), ranges.end(), [&](const TwBusyRange* range) {
        // An item from 10:00 is free beside a range ending at 10:00. An item without duration is
        // busy inside a range but free on its edges, and an empty list is free.
        return start < range->EndDate && range->StartDate < end;
    });
}
