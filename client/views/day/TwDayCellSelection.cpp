/*
 * Turns date ranges and events into a selection of grid cells and keeps such a selection inside
 * the grid. All state lives in the TwDayGrid passed in: the two selection ends and the cursor
 * cell. Time cells start at row 1 and column 1, while a cursor in row 0 stands for day events.
 */
#include "client/views/day/TwDayCellSelection.h"

#include <algorithm>
#include <utility>

using tools::Date;
using tools::DateTime;
using tools::Time;

void TwDayCellSelection::OrderCells(Cell& a, Cell& b) {
    if (!IsNotAfter(a, b)) std::swap(a, b);
}

// Both ends count as selected, and the start must not lie after the end, or no cell matches.
bool TwDayCellSelection::IsCellInSelection(const TwDayGrid& grid, Cell cell) {
    return grid.timeSelectionActive != 0 && IsNotAfter(grid.selectionStart, cell) && IsNotAfter(cell, grid.selectionEnd);
}

void TwDayCellSelection::NormalizeSelection(TwDayGrid& grid) {
    Cell& start = grid.selectionStart;
    Cell& end = grid.selectionEnd;
    // At least 1 even for an empty grid, so the clamps below keep a valid range.
    const int32_t lastColumn = std::max(grid.columnCount - 1, 1);
    const int32_t lastRow = std::max(grid.rowCount - 1, 1);
    bool cutLeft = false;
    bool cutRight = false;
    if (start.column < 1) {
        start.column = 1;
        cutLeft = true;
    }
    if (end.column < 1) {
        end.column = 1;
    } else if (end.column > lastColumn) {
        end.column = lastColumn;
        cutRight = true;
    }
    if (start.column > end.column) start.column = end.column;
    start.row = std::clamp(start.row, 1, lastRow);
    end.row = std::clamp(end.row, 1, lastRow);
    // A selection cut at one side runs on past that edge, so it covers the edge column from its
    // first row or to its last. A start at column 0, row 20 becomes column 1, row 1.
    if (cutLeft && !cutRight) {
        start.row = 1;
    } else if (cutRight && !cutLeft) {
        end.row = lastRow;
    } else if (start.column == end.column && end.row < start.row) {
        std::swap(start.row, end.row);
    }
}

void TwDayCellSelection::SelectionFromRange(TwDayGrid& grid, DateTime start, DateTime end) {
    if (grid.shownDates.empty()) return;
    if (!grid.IsDateShown(start.GetDate())) {
        Date date = grid.LastShownOnOrBefore(start.GetDate());
        if (date == TwDayGrid::kNoShownDate) date = grid.GetFirstShownDate();
        start = DateTime(date, start.GetTime());
    }
    if (!grid.IsDateShown(end.GetDate())) end = DateTime(start.GetDate(), end.GetTime());
    // An end moved onto the start's day can fall before it. A start at 10:00 with an end at 09:00
    // and a 30-minute raster selects 10:00 to 10:30.
    if (!(start < end)) {
        end = start;
        end.AddSeconds(grid.rasterStep.GetWholeSeconds());
    }
    grid.selectionStart = grid.CellOfDateTime(start, true);
    grid.selectionEnd = grid.CellOfDateTime(end, false);
    // A cursor in row 0 stays there and only changes column.
    grid.cursorCell = grid.cursorCell.row == 0 ? Cell{grid.selectionStart.column, 0} : grid.selectionStart;
}

void TwDayCellSelection::SelectionFromEvent(TwDayGrid& grid, const TwEventPiece& piece) {
    // A selection already active is not overwritten by the event's.
    if (grid.timeSelectionActive != 0 || grid.daySelectionActive != 0) return;
    const TwEventPiece* first = piece.GetFirstPiece();
    const TwEventPiece* last = piece.GetLastPiece();
    DateTime start = first->GetStart();
    DateTime end = last->GetEnd();
    const Date firstShown = grid.FirstShownOnOrAfter(start.GetDate());
    if (firstShown == TwDayGrid::kNoShownDate || end.GetDate() < firstShown) return;
    if (!grid.IsDateShown(start.GetDate())) start = DateTime(firstShown, Time(0));
    // The end is not before firstShown, so a shown day is found here. With Monday to Friday shown,
    // an event from Thursday to Saturday ends at Friday 24:00.
    if (!grid.IsDateShown(end.GetDate())) end = DateTime(grid.LastShownOnOrBefore(end.GetDate()), Time(24, 0));
    grid.selectionStart = grid.CellOfDateTime(start, true);
    grid.selectionEnd = grid.CellOfDateTime(end, false);
    grid.cursorCell = grid.selectionEnd;
    if (first->DayEvent != 0) grid.cursorCell.row = 0;
}
