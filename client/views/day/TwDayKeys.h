// The day view's keyboard: cell moves over the grid (rows run on into the
// next or previous shown day) and the key handlers that move the cell
// cursor, the cell selection and the shown dates. The cell moves are plain
// arithmetic on the grid's column and row counts; the handlers are a part
// the view owns and work through its public operations. GUI thread only.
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

    // ---- on the owning view ----
    explicit TwDayKeys(TwDayView& view) : view_(view) {}
    TwDayKeys(const TwDayKeys&) = delete;
    TwDayKeys& operator=(const TwDayKeys&) = delete;

    // Every key of the view window; false for keys left to the window.
    bool KeyInput(uint16_t code, uint16_t repeat, char32_t character);
    // Home, End, Page Up, Page Down, Up and Down as scrolls; true when
    // anything moved.
    bool HandleScrollKey(uint16_t key);
    // Moves the shown dates by days and tells the small calendar.
    void ShiftDays(int32_t days);

private:
    void HomeEnd(uint16_t key, bool moveCursor);
    bool PageUpDown(uint16_t key, bool moveCursor);
    void MoveSelectionLeftRight(uint16_t key, int32_t count);
    void MoveCursorUpDown(uint16_t key, int32_t count);
    void ExtendSelection(uint16_t key);
    // True when a time selection of several cells shrank to one.
    bool CollapseSelection(uint16_t key);
    void ToggleDaySelection();
    void SelectAdjacentEvent(bool forward);

    TwDayView& view_;
};
