// The geometry of the day and week time grid: one column per shown day
// after the time ruler, one row per raster slot of the day, and the mapping
// between times and pixel rows. It measures nothing itself: the view hands
// in the measured ruler widths, the output size and the margins, so the
// arithmetic runs without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "client/session/TwMainThreadCall.h"
#include "client/views/day/TwDayTimeZones.h"
#include "core/items/TwTimeModifier.h"
#include "platform/binding/ustring.h"
#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"
#include "platform/tools/date_time.h"

class TwDayView;

class TwDayGrid {
public:
    // Cell states and day kinds; a selected cell or day holds the negation.
    static constexpr int16_t kFreeTime = -2;
    static constexpr int16_t kWorkTime = -1;
    static constexpr int16_t kWeekday = -1;
    static constexpr int16_t kWeekend = -2;

    struct Cell {
        int32_t column = 0;
        int32_t row = 0;
        bool operator==(const Cell&) const = default;
    };
    // Left, top, right and bottom room kept around the grid.
    struct Margins {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    TwDayGrid();
    // onStartup runs once on the GUI thread after construction, unless the
    // grid goes first.
    TwDayGrid(TwDayView* owner, std::function<void()> onStartup);
    TwDayGrid(const TwDayGrid&) = delete;
    TwDayGrid& operator=(const TwDayGrid&) = delete;

    // The event font scaled by 1.7 (truncated): the ruler's hour numbers.
    gui::Font GetHourFont() const;

    // Steps outside 0:05..1:00 (a stored 0 among them) count as 1:00: a
    // step of nothing would never reach the end of the day.
    static tools::Time BoundRasterStep(tools::Time step);

    void SetColumnCount(int32_t count);
    void SetRowCount(int32_t count);
    // Sets the step and the rows of one day from it; the cell states start
    // over as free time.
    void SetRasterStep(tools::Time step);
    void SetRowHeight(int32_t height);
    void SetMinRowHeight(int32_t height);

    // Row and header heights from the event font's line height; then the
    // layout as in Layout.
    void SetMetrics(int32_t lineHeight, int32_t dayRegionHeight);
    // hourDigits and eventDigits are the widths of "000" in the ruler's hour
    // font and in the event font.
    void LayoutColumns(int32_t hourDigits, int32_t eventDigits, int32_t outputWidth, const Margins& margins);
    void LayoutRows(const Margins& margins);
    void Layout(int32_t hourDigits, int32_t eventDigits, gui::Size output, const Margins& margins);

    // Shown dates: ascending; the columns and day kinds follow.
    void SetShownDates(std::vector<tools::Date> dates);
    const std::vector<tools::Date>& GetShownDates() const { return shownDates; }
    bool IsDateShown(tools::Date date) const;
    // View modes of the shown dates.
    static constexpr uint16_t kDayMode = 0;
    static constexpr uint16_t kWeekMode = 1;
    static constexpr uint16_t kWorkWeekMode = 3;
    // firstWeekday: 0 Monday .. 6 Sunday.
    static tools::Date WeekStart(tools::Date date, uint16_t firstWeekday);
    // The days of today's week whose bits (0 Monday .. 6 Sunday) are set; a
    // mask without any leaves the list as it was, which must never be empty.
    static bool BuildWorkWeekDates(std::vector<tools::Date>& dates, uint16_t weekDays, uint16_t firstWeekday,
                                   tools::Date today);
    // Fills the list for the mode from the date; true when it may have changed.
    static bool ComputeShownDates(std::vector<tools::Date>& dates, uint16_t mode, tools::Date date,
                                  uint16_t firstWeekday, uint16_t weekDays, tools::Date today);
    // Adds a date not shown yet, or removes a shown one unless it is the
    // only one; false when nothing changed.
    bool AddOrRemoveDate(tools::Date date, bool add);
    // Days to move every shown date by so that the date comes into view:
    // forward onto the latest shown date not after it, backward onto the
    // earliest not before it, else the first shown date lands on it.
    int32_t DaysToBringIntoView(tools::Date date, bool forward) const;
    int32_t ColumnOfDate(tools::Date date) const;
    tools::Date GetColumnDate(int32_t column) const;
    tools::Date GetFirstShownDate() const { return shownDates.empty() ? tools::Date() : shownDates.front(); }
    tools::Date GetLastShownDate() const { return shownDates.empty() ? tools::Date() : shownDates.back(); }
    uint16_t GetShownDayCount() const { return static_cast<uint16_t>(shownDates.size()); }
    // The selected range: from the start of the first selected row (0:00
    // while whole days are selected) to the start of the row after the last
    // (24:00 for whole days).
    void GetSelectionStart(tools::DateTime& out) const;
    void GetSelectionEnd(tools::DateTime& out) const;
    tools::Date GetSelectionStartDate() const { return GetColumnDate(selectionStart.column); }
    void ComputeDayKinds();
    void SelectDay(int32_t column, bool selected);
    void SetCellState(Cell cell, int16_t state);
    int16_t GetCellState(Cell cell) const;
    void ResetCellStates();
    // Gives the value to every unselected cell from `from` to `to` in
    // reading order (column by column, rows 1 .. rowCount - 1 between).
    void MarkCells(int16_t value, Cell from, Cell to);
    // Moves every shown date by the days; the day kinds follow.
    void ShiftDates(int32_t days);

    int32_t ColumnFromX(int32_t x) const;
    // Rows are 1-based slots; a time past the day stays in the last slot's
    // bottom edge, so reads never leave the row edges.
    int32_t SlotOfTime(tools::Time t) const;
    tools::Time GetRowTime(int32_t row) const;
    int32_t TimeToY(tools::Time t) const;
    tools::Time TimeFromY(int32_t y, bool toFiveMinutes) const;
    int32_t RowFromY(int32_t y) const;
    // An end on a slot boundary belongs to the slot before it.
    Cell CellOfDateTime(const tools::DateTime& at, bool isStart) const;
    bool IsSlotStart(tools::Time t) const;
    // The cell under a document point. With clamp a point off the inner
    // cells takes the nearest one; without, (-1, -1) off the grid.
    Cell CellFromPoint(gui::Point p, bool clamp) const;
    // The date and time under a point moved inside the inner cells.
    tools::DateTime PointToDateTime(gui::Point p, bool toFiveMinutes) const;
    bool IsValidCell(Cell cell) const;
    tools::Time FloorToRaster(tools::Time t) const;
    tools::Time CeilToRaster(tools::Time t) const;
    int32_t RowTopAt(int32_t y) const;
    tools::DateTime CellToDateTime(Cell cell, bool isStart) const;

    // The first shown date not before, the last not after the date; the
    // no-date answer 1998-01-01 when there is none.
    static constexpr tools::Date kNoShownDate{19980101};
    tools::Date FirstShownOnOrAfter(tools::Date date) const;
    tools::Date LastShownOnOrBefore(tools::Date date) const;
    int32_t ColumnLeft(tools::Date date) const;
    int32_t ColumnRight(tools::Date date) const;
    // Rectangles have inclusive edges.
    gui::Rect CellRect(int32_t column, int32_t row) const;
    // The horizontal room of event boxes in a day (left and right only).
    gui::Rect BoxExtent(tools::Date date) const;
    gui::Rect GetDayRegionWindowRect() const;
    // The ruler half (0, or 1 beside a second zone) under x; 0xFFFF for none.
    uint16_t RulerHalfAt(int32_t x) const;
    // A window point on the ruler below the header; visibleBottom is the
    // view's, a document value compared as it is.
    bool IsInRulerBelowHeader(gui::Point p, int32_t visibleBottom) const;

    // ---- weekly work time edited from a marked range ----
    // One weekly entry per date from the first cell's date to the last's,
    // hidden dates included: from the first cell's start (0:00 on later
    // dates) to the last cell's end (24:00 on earlier dates). None when the
    // last cell's date is before the first's.
    std::vector<TwTimeModifier> MarkedRange(Cell first, Cell last) const;
    // Merges each marked entry with the entries of its weekday that it
    // overlaps or meets; nothing is added where an entry already holds it.
    // True when the list changed.
    static bool AddWorkTime(TwTimeModifierList& modifiers, std::vector<TwTimeModifier> marked);
    bool AddWorkTime(TwTimeModifierList& modifiers, Cell first, Cell last) const {
        return AddWorkTime(modifiers, MarkedRange(first, last));
    }
    // Cuts the marked entries out of the entries of their weekdays. An entry
    // that merely meets a marked one counts as a change, though it stays.
    static bool RemoveWorkTime(TwTimeModifierList& modifiers, const std::vector<TwTimeModifier>& marked);
    bool RemoveWorkTime(TwTimeModifierList& modifiers, Cell first, Cell last) const {
        return RemoveWorkTime(modifiers, MarkedRange(first, last));
    }
    // Same weekday, and the spans overlap or meet.
    static bool TimeModifiersTouch(const TwTimeModifier& a, const TwTimeModifier& b);
    static bool TimeInModifier(tools::Time time, const TwTimeModifier& m);
    // Same weekday, and a's span lies in b's, ends included.
    static bool ModifierWithin(const TwTimeModifier& a, const TwTimeModifier& b);
    static bool TimeStrictlyInModifier(tools::Time time, const TwTimeModifier& m);
    static bool ModifierStrictlyWithin(const TwTimeModifier& a, const TwTimeModifier& b);

    TwDayView* ownerView = nullptr;
    binding::UString userUid;
    TwDayTimeZones timeZones;
    int32_t columnCount = 1;
    int32_t rowCount = 1;
    int32_t slotsPerHour = 1;
    uint8_t secondZoneShown = 0;
    std::vector<int32_t> columnX;
    std::vector<int32_t> rowY;
    int32_t busyStripWidth = 6;
    int32_t cellEdgeBand = 2;
    int32_t dayPieceInset = 3;
    int32_t boxGap = 6;
    int32_t grabZone = 0;
    gui::Rect gridRect;
    gui::Size gridSize;
    tools::Time firstSlotTime{0};
    tools::Time rasterStep{0, 30};
    std::vector<tools::Date> shownDates;
    gui::Point cellTextOffset{4, 2};
    gui::Point cellTextOffset2{4, 2};
    uint8_t timeSelectionActive = 0;
    Cell selectionStart;
    Cell selectionEnd;
    // Row 0 while whole days are selected.
    Cell cursorCell;
    uint8_t daySelectionActive = 0;
    std::vector<int16_t> cellStates;
    std::vector<int16_t> dayKinds;
    int32_t rulerDigitsWidth = 0;
    gui::Font eventFont;
    int32_t lineHeight = 0;
    int32_t textMargin = 2;
    int32_t handleSize = 5;
    int32_t minRowHeight = 19;
    int32_t rowHeight = 19;
    int32_t headerRowHeight = 19;
    int32_t dayRegionHeight = 20;
    int32_t splitterHeight = 6;
    int32_t headerHeight = 45;
    int32_t dayLaneGap = 2;
    TwMainThreadCall startupCall;

private:
    int32_t StepSeconds() const;
    static tools::Time FromSeconds(int32_t seconds);
};
