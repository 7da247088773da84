// The day view's keyboard: cell moves over the grid (rows run on into the
// next or previous shown day) and the key handlers that move the cell
// cursor, the cell selection and the shown dates. The cell moves are plain
// arithmetic on the grid's column and row counts; the handlers work on a
// view. GUI thread only.
#pragma once

#include <cstdint>

#include "client/views/day/TwDayGrid.h"

class TwDayView;

class TwDayKeys {
public:
    using Cell = TwDayGrid::Cell;

    // A moved cell, and whether the move ran into the first or last cell.
    struct Move {
        Cell cell;
        bool edge = false;
        bool operator==(const Move&) const = default;
    };

    // Inner rows are 1 .. rowCount - 1, day columns 1 .. columnCount - 1.
    // n below 1 counts as 1. key is the key part of a key code.
    static Move MoveCell(const TwDayGrid& grid, Cell cell, uint16_t key, int32_t n);
    static Move CellDown(const TwDayGrid& grid, Cell cell, int32_t n);
    static Move CellUp(const TwDayGrid& grid, Cell cell, int32_t n);
    struct DayMove {
        int32_t column = 0;
        bool edge = false;
        bool operator==(const DayMove&) const = default;
    };
    static DayMove MoveDay(const TwDayGrid& grid, int32_t column, uint16_t key);

    // ---- on a view ----
    // Every key of the view window; false for keys left to the window.
    static bool KeyInput(TwDayView& view, uint16_t code, uint16_t repeat, char32_t character);
    // Home, End, Page Up, Page Down, Up and Down as scrolls; true when
    // anything moved.
    static bool HandleScrollKey(TwDayView& view, uint16_t key);
    static void HomeEnd(TwDayView& view, uint16_t key, bool moveCursor);
    static bool PageUpDown(TwDayView& view, uint16_t key, bool moveCursor);
    static void MoveSelectionLeftRight(TwDayView& view, uint16_t key, int32_t count);
    static void MoveCursorUpDown(TwDayView& view, uint16_t key, int32_t count);
    static void ExtendSelection(TwDayView& view, uint16_t key);
    // True when a time selection of several cells shrank to one.
    static bool CollapseSelection(TwDayView& view, uint16_t key);
    static void ToggleDaySelection(TwDayView& view);
    static void SelectAdjacentEvent(TwDayView& view, bool forward);
    // Moves the shown dates by days and tells the small calendar.
    static void ShiftDays(TwDayView& view, int32_t days);
};
