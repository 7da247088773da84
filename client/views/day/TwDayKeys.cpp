#include "client/views/day/TwDayKeys.h"

#include <algorithm>

#include "platform/gui/event.h"

namespace {

int32_t AtLeastOne(int32_t n) { return n < 1 ? 1 : n; }

}  // namespace

TwDayKeys::Move TwDayKeys::CellDown(const TwDayGrid& grid, Cell cell, int32_t n) {
    n = AtLeastOne(n);
    const int32_t rows = grid.rowCount - 1;
    if (rows < 1 || grid.columnCount < 2) return {cell, true};
    if (cell.row + n <= rows) return {{cell.column, cell.row + n}, false};
    const int32_t k = cell.row + n - rows - 1;
    const int32_t column = cell.column + 1 + k / rows;
    if (column >= grid.columnCount) return {{grid.columnCount - 1, rows}, true};
    return {{column, 1 + k % rows}, false};
}

TwDayKeys::Move TwDayKeys::CellUp(const TwDayGrid& grid, Cell cell, int32_t n) {
    n = AtLeastOne(n);
    const int32_t rows = grid.rowCount - 1;
    if (rows < 1 || grid.columnCount < 2) return {cell, true};
    if (cell.row > n) return {{cell.column, cell.row - n}, false};
    const int32_t k = n - cell.row;
    if (cell.column <= 1 + k / rows) return {{1, 1}, true};
    return {{cell.column - 1 - k / rows, rows - k % rows}, false};
}

TwDayKeys::Move TwDayKeys::MoveCell(const TwDayGrid& grid, Cell cell, uint16_t key, int32_t n) {
    n = AtLeastOne(n);
    switch (key) {
        case gui::kKeyLeft:
            if (cell.column <= n) return {{1, cell.row}, true};
            return {{cell.column - n, cell.row}, false};
        case gui::kKeyRight:
            if (cell.column >= grid.columnCount - n) return {{grid.columnCount - 1, cell.row}, true};
            return {{cell.column + n, cell.row}, false};
        case gui::kKeyUp: return CellUp(grid, cell, n);
        case gui::kKeyDown: return CellDown(grid, cell, n);
        default: return {cell, false};
    }
}

TwDayKeys::DayMove TwDayKeys::MoveDay(const TwDayGrid& grid, int32_t column, uint16_t key) {
    switch (key) {
        case gui::kKeyLeft:
            if (column > 1) return {column - 1, false};
            return {1, true};
        case gui::kKeyRight:
            if (column < grid.columnCount - 1) return {column + 1, false};
            return {grid.columnCount - 1, true};
        default: return {column, false};
    }
}
