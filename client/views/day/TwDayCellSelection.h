// The grid's stored cell selection as plain rules: reading order of cells,
// bringing a stored range back into the current columns and rows, and the
// ranges made from times and from an event. They change only the stored
// cells (never the marks or the selection flags), so they run without a
// window.
#pragma once

#include "client/views/common/TwEventPiece.h"
#include "client/views/day/TwDayGrid.h"
#include "platform/tools/date_time.h"

class TwDayCellSelection {
public:
    using Cell = TwDayGrid::Cell;

    // Reading order: column by column, rows down each column.
    static bool IsNotAfter(Cell a, Cell b) { return a.column < b.column || (a.column == b.column && a.row <= b.row); }
    static void OrderCells(Cell& a, Cell& b);
    static bool IsNoCell(Cell cell) { return cell.column == -1 && cell.row == -1; }
    static bool IsCellInSelection(const TwDayGrid& grid, Cell cell);

    // Cuts the stored range to the day columns and inner rows; a range cut
    // at one side runs to the first or last row there.
    static void NormalizeSelection(TwDayGrid& grid);
    // The range over the times, moved onto shown dates and at least one
    // raster step long.
    static void SelectionFromRange(TwDayGrid& grid, tools::DateTime start, tools::DateTime end);
    // The range over the event's shown days; only while nothing is
    // selected and some day of it is shown.
    static void SelectionFromEvent(TwDayGrid& grid, const TwEventPiece& piece);
};
