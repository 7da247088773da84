// The time axis and layout of the free/busy view as plain arithmetic over a
// small state record: which days of the shown period have columns, where a
// date-time lies on the axis and back, the rectangles of rows, bars,
// markers, labels and the bottom bar, and the free-slot search over a list
// of busy ranges. The view keeps one and sets its fields; nothing here
// measures, paints or queries, so tables of cases test it without a window.
//
// Only work days (bits of WeekDays, 0 Monday .. 6 Sunday) of the period of
// 7 × weeksShown days from firstShownDate have columns; each has
// DeltaTimeCount slots of slotWidth pixels. X values are document
// coordinates: slotWidth × firstVisibleSlot is the visible left edge.
// Options that leave the axis without columns (no step, no slots, no work
// day, more slots than a 16-bit scroll range holds) are never taken.
#pragma once

#include <cstdint>

#include "client/itemforms/TwBusyRangeList.h"
#include "client/options/TwBusyWindowOptions.h"
#include "core/values/TwDuration.h"
#include "platform/gui/geometry.h"
#include "platform/tools/date_time.h"

class TwBusyViewAxis {
public:
    // Where the search goes.
    enum class Direction { kLeft, kRight };
    // The text margins of the two time labels.
    struct Margins {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };
    // The row index of the summary row.
    static constexpr int32_t kSummaryRow = -1;
    static constexpr uint16_t kMaxSlots = 0xFFFF;

    // Whether options give an axis with columns for weeks weeks.
    static bool AreUsable(const TwBusyWindowOptions& options, uint16_t weeks);

    // ---- days and slots ----
    uint16_t WorkDaysPerWeek() const;
    // Slots of the whole period.
    int32_t TotalSlots() const;
    int32_t VisibleSlots() const;
    int32_t RasterStartSeconds() const;
    int32_t RasterEndSeconds() const;
    int32_t StepSeconds() const;
    // The start time of slot k of a day (its hour labels the slot).
    tools::Time SlotStartTime(int32_t slot) const;
    tools::Date LastShownDate() const;
    tools::Date FirstShownWorkDay() const;
    tools::Date LastShownWorkDay() const;
    // The next (previous) shown work day after (before) the date; the first
    // (last) one for a date before (after) them; the date itself past the end.
    tools::Date NextShownWorkDay(tools::Date date) const;
    tools::Date PreviousShownWorkDay(tools::Date date) const;
    bool IsShownWorkDay(tools::Date date) const;
    // On a shown work day within the raster, both ends included.
    bool IsShown(const tools::DateTime& dateTime) const;
    // Shown, with its x as a start inside the visible width.
    bool IsVisible(const tools::DateTime& dateTime) const;
    // The busy queries cover the period up to this day: the work day after
    // the period's last day.
    tools::Date QueryEndDay() const;

    // ---- coordinates ----
    // Columns of work days from the first shown work day; negative before it.
    int32_t WorkDayColumn(tools::Date date) const;
    // A start lying after the raster goes to the next column's start, an end
    // before it to the previous column's end; a day without a column
    // collapses onto its column boundary.
    int32_t XFromDateTime(const tools::DateTime& dateTime, bool asStart) const;
    // The date-time at x: on a slot boundary, or with the whole minutes into
    // the slot.
    tools::DateTime DateTimeFromX(int32_t x, bool slotBoundary) const;
    // At the visible left or right edge, on a slot boundary.
    tools::DateTime EdgeDateTime(bool left) const;
    // The slot holding the date-time as a start (0 for one left of the axis).
    int32_t SlotOf(const tools::DateTime& dateTime) const;
    // n cut so that the first visible slot stays between 0 and the last
    // slot a full window can start on.
    int32_t ClampSlotScroll(int32_t n) const;

    // ---- layout (document coordinates unless said) ----
    int32_t HeaderHeight() const { return dayHeaderHeight + timeScaleHeight; }
    // The top line of a participant row, or of the summary row (which stays
    // under the header bands while rows scroll).
    int32_t RowTop(int32_t row) const;
    int32_t VisibleLeft() const { return slotWidth * firstVisibleSlot; }
    gui::Rect RowRect(int32_t row, bool withBottomLine) const;
    gui::Rect RowBarRect(int32_t row) const;
    gui::Rect BusyRangeRect(const TwBusyRange& range, int32_t row) const;
    // The band of the item over the rows, as starts both.
    gui::Rect BandRect(const tools::DateTime& start, const tools::DateTime& end) const;
    // Five pixels around the marker's x, from the summary row's top down to
    // the bottom bar; empty when the date-time is not shown.
    gui::Rect MarkerRect(const tools::DateTime& at) const;
    // Participant rows are drawn below this line.
    int32_t RowsTop() const;
    // Pixels at the left of each time-scale cell that its separator takes.
    static constexpr int32_t kSeparatorWidth = 2;
    // The time-scale cell of slot k of the day column at columnX, and where
    // its hour label is drawn: right of the separator and a pixel of space,
    // so no glyph lies under the separator or in the column before.
    gui::Rect TimeScaleCell(int32_t columnX, int32_t slot) const;
    gui::Rect HourLabelRect(int32_t columnX, int32_t slot) const;
    // Window coordinates: the label of textWidth centred on the marker at
    // document x, inside the time-scale band.
    gui::Rect TimeLabelRect(int32_t markerX, int32_t textWidth, const Margins& margins) const;
    // Moves the labels apart a pixel each at a time until kTimeLabelGap
    // pixels lie between them, so their frames neither overlap nor join.
    static constexpr int32_t kTimeLabelGap = 3;
    static void PlaceTimeLabels(gui::Rect& start, gui::Rect& end);
    // Document coordinates: where the date over the day column at columnX
    // is written, the part of its header cell inside the window, so a day
    // scrolled partly out of sight still shows its date; empty when none of
    // it is in sight.
    gui::Rect DayLabelRect(int32_t columnX, int32_t dayWidth) const;
    // Window coordinates: 0 restore, 1 search left, 2 search right.
    gui::Rect ButtonRect(int32_t button) const;
    gui::Rect ScrollBarRect() const;
    // Window coordinates: everything above the bottom bar.
    int32_t ContentBottom() const { return windowHeight - bottomBarHeight - 1; }

    // ---- the free-slot search ----
    bool IsCandidateInWorkTime(const tools::DateTime& start, TwDuration duration) const;
    tools::DateTime MoveToNextCandidate(const tools::DateTime& start, TwDuration duration, Direction direction) const;
    // The next free start in the direction against ranges (ascending), one
    // pass; the result always moves.
    tools::DateTime FindFreeSlot(const TwBusyRangeList& ranges, const tools::DateTime& start, TwDuration duration,
                                 TwDuration step, Direction direction) const;
    // No range shares time with [start, end]; touching is free.
    static bool IsRangeFree(const TwBusyRangeList& ranges, const tools::DateTime& start, const tools::DateTime& end);

    TwBusyWindowOptions options;
    tools::Date firstShownDate{2000, 1, 3};
    uint16_t weeksShown = 5;
    int32_t slotWidth = 1;
    int32_t rowHeight = 1;
    int32_t dayHeaderHeight = 1;
    int32_t timeScaleHeight = 1;
    int32_t firstVisibleSlot = 0;
    int32_t firstVisibleRow = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t bottomBarHeight = 0;

private:
    tools::DateTime At(tools::Date date, int64_t seconds) const;
    tools::DateTime Adjust(const tools::DateTime& start, TwDuration duration, Direction direction) const;
};
