// The month view's grid without a window: the shown dates and weekdays, the
// weekend compression, the display style, the week rows and day columns,
// their pixel edges, the day cells and the cell cursor. The sheet in the
// view window feeds it the measured header height and the grid area; everything
// here is arithmetic, so it runs in tests without a window.
//
// Invariants: shownDates is ascending and holds rowCount x cellsPerRow
// dates after Recompute; at least one weekday is shown; at most one
// compression flag is set, and only while Saturday and Sunday both are.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/frame/CDateList.h"
#include "client/options/TwEventViewOptions.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/month/MonthDates.h"
#include "client/views/month/TwMonthDayCell.h"
#include "platform/gui/geometry.h"
#include "platform/tools/date_time.h"

class TwMonthGrid {
public:
    static constexpr uint16_t kSaturday = 5;
    static constexpr uint16_t kSunday = 6;
    static constexpr uint16_t kAllWeekdays = 0x7F;
    static constexpr int32_t kDefaultHeaderHeight = 19;

    TwMonthGrid();
    virtual ~TwMonthGrid() = default;
    TwMonthGrid(const TwMonthGrid&) = delete;
    TwMonthGrid& operator=(const TwMonthGrid&) = delete;

    // ---- weekdays and compression ----
    // Takes the new first weekday: more than one row is trimmed to whole
    // weeks of it; Sunday first turns vertical compression horizontal.
    void SetFirstWeekday(uint16_t weekday);
    uint16_t GetFirstWeekday() const { return firstWeekday; }
    // A mask without any of bits 0..6 is ignored (false).
    bool SetWeekdayMask(uint16_t mask);
    uint16_t GetWeekdayMask() const { return weekDayMask; }
    bool IsWeekdayShown(uint16_t weekday) const;
    uint16_t ShownColumnsBefore(uint16_t weekday) const;
    uint16_t CountShownWeekdays() const;
    int32_t GetColumnCountForShown() const;
    // Shows a hidden weekday, hides a shown one unless it is the last;
    // false when refused. Hiding a weekend day turns compression off.
    bool ToggleWeekday(uint16_t weekday);
    // True when the flags changed.
    bool SetCompression(bool horizontal, bool vertical, bool force);
    void SetDisplayStyle(uint8_t style);

    // ---- option values ----
    // Takes weekdays (multi-week only; a mask without weekdays is ignored),
    // compression and end times from the view options; true when the
    // sheet changed. Without options nothing changes.
    bool ReadOptionValues(const TwEventViewOptions* options);
    void WriteOptions(TwEventViewOptions* options) const;

    // ---- dates ----
    // The weeks of the list (sorted, repeated weeks dropped, capped); an
    // empty list keeps the shown dates.
    void SetShownDates(const CDateList& dates);
    void ShowMonthOf(tools::Date date);
    void AddShownDate(tools::Date date);
    void RemoveShownWeek(tools::Date date);
    // Rebuilds columns, rows, weekend break days and cells from shownDates.
    void Recompute();
    // Edges over a grid area; then the cells' dates, rectangles and day texts.
    void PlaceGrid(int32_t width, int32_t height);
    void ShiftWeeks(int32_t weeks);

    std::span<const tools::Date> GetShownDates() const { return shownDates.Dates(); }
    const CDateList& GetShownDateList() const { return shownDates; }
    tools::Date GetFirstShownDate() const;
    tools::Date GetLastShownDate() const;
    bool IsDateShown(tools::Date date) const { return monthdates::IsDateShown(GetShownDates(), date); }
    uint16_t GetCellIndexOfDate(tools::Date date) const;
    TwMonthDayCell* GetCellOfDate(tools::Date date) const;
    uint16_t GetRowOfDate(tools::Date date) const;
    int32_t RowAt(int32_t y) const;
    int32_t ColumnAt(int32_t x) const;

    // ---- cutting of events ----
    monthdates::CutRules GetCutRules() const;
    bool NeedsSplit(tools::Date start, tools::Date end, bool everyDay) const;
    tools::Date GetPieceEndDay(tools::Date date, bool everyDay) const;

    // ---- the cell cursor ----
    void MarkCellsSelected(uint16_t first, uint16_t last);
    void MarkCellsDeselected(uint16_t first, uint16_t last);
    // Exactly first..last selected; only the cells that change are marked
    // for repainting.
    void SelectCells(uint16_t first, uint16_t last);
    void ClearCellSelection();
    void SelectCursorCell();
    void ClampCursor();
    // The cursor over a date range (dates not shown move as in monthdates).
    void SelectDateRange(tools::Date start, tools::Date end);
    // The event's days, unless the cursor is shown.
    void SelectEventCells(tools::Date start, tools::Date end);
    // Date of the cell at cursorStart at 0:00, and its index.
    uint16_t GetCursorStartDate(tools::DateTime& out) const;
    // Date of the cell at cursorEnd at 24:00.
    tools::DateTime GetCursorDateTime() const;
    bool NewEntriesAreDayEntries() const { return true; }

    // ---- cell geometry ----
    // The cell's top strip, at most headerHeight + 1 pixels high.
    gui::Rect GetTitleRect(const gui::Rect& cell) const;
    // Under the title strip; (-10, -10, -10, -10), outside the window, when
    // the cell is too low for one.
    gui::Rect GetBodyRect(const gui::Rect& cell) const;
    // The last row entries may use in a cell ending at bottom.
    int32_t GetContentBottom(int32_t bottom) const;
    // The width a weekday name may take in a header column: two thirds of
    // it less 2 pixels on each side.
    static int32_t GetHeaderNameWidth(int32_t columnWidth) { return (2 * columnWidth - 8) / 3; }
    tools::Date FirstShownOnOrAfter(tools::Date date) const;
    tools::Date LastShownOnOrBefore(tools::Date date) const;
    // Entry rectangles; the sheet in the window gives them, a bare grid none.
    virtual gui::Rect GetDayEntryRect(const TwEventPiece& /*piece*/) { return {}; }
    virtual gui::Rect GetTimedEntryRect(TwEventPiece& /*piece*/) { return {}; }
    // An open title editor closed with its text taken; the sheet that
    // edits titles does it, a bare grid has none.
    virtual void EndTitleEditing() {}
    // The editor hidden, its text dropped.
    virtual void HideTitleEditor() {}

    // ---- state, read by the view and the layout ----
    int32_t columnCount = 1;
    int32_t rowCount = 1;
    std::vector<int32_t> columnX;
    std::vector<int32_t> rowY;
    std::vector<int32_t> rowMiddles;  // only with compressVertically
    int32_t headerHeight = kDefaultHeaderHeight;
    int32_t cellBottomReserve = 0;
    uint8_t showDayEvents = 0;
    uint8_t showTimedEvents = 0;
    uint8_t reserveCellBottom = 0;
    uint8_t cursorShown = 0;
    uint16_t cursorStart = 0;
    uint16_t cursorEnd = 0;
    uint16_t cursorCell = 0;
    uint8_t viewKind = 2;  // 2 a single month, 4 a list of weeks
    uint8_t showEndTimes = 1;
    int32_t cellsPerRow = 7;
    monthdates::ShownPositions weekDayShown{};
    uint8_t compressVertically = 0;
    uint8_t compressHorizontally = 0;
    uint8_t weekendFirstPos = kSunday;
    uint8_t weekendSecondPos = kSunday;
    uint8_t lastColumnWeekday = kSunday;
    std::vector<std::unique_ptr<TwMonthDayCell>> dayCells;

protected:
    // After PlaceGrid gave the cells their places and day texts.
    virtual void OnCellsPlaced() {}
    // A cell's selected state changed: the sheet in the window repaints
    // its title strip.
    virtual void OnCellMarked(uint16_t /*index*/) {}
    // The cell selection was shown, hidden or moved: paste may now be
    // possible or not.
    virtual void OnCursorChanged() {}

    CDateList shownDates{0, 5};

private:
    bool WeekendShown() const { return IsWeekdayShown(kSaturday) && IsWeekdayShown(kSunday); }
    void SetColumnCount(int32_t count);

    uint16_t firstWeekday = 0;
    uint16_t weekDayMask = kAllWeekdays;
};
