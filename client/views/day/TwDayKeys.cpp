/*
 * Turns key presses into moves of the cell cursor, the selection and the shown dates. The static
 * moves work out a target cell from the grid's counts alone and report whether they ran into the
 * edge; the handlers apply the result through the view. KeyInput tests keys in a fixed order:
 * delete, tab, text, then cursor keys, and for the last it first gives up a selected piece and
 * brings back a cell selection. The handlers share selectionStart, selectionEnd and cursorCell,
 * and cursorCell tells which end of a range the next extension moves. A plain left or right move
 * that hits the edge shifts the dates instead.
 */
#include "client/views/day/TwDayKeys.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "client/browsers/TwCalendarControl.h"
#include "client/frame/CDateList.h"
#include "client/frame/TwItemController.h"
#include "client/views/day/TwDayCellSelection.h"
#include "client/views/day/TwDayView.h"
#include "platform/gui/application.h"
#include "platform/gui/event.h"

namespace {

int32_t AtLeastOne(int32_t n) { return n < 1 ? 1 : n; }

}  // namespace

TwDayKeys::Move TwDayKeys::CellDown(const TwDayGrid& grid, Cell cell, int32_t n) {
    n = AtLeastOne(n);
    const int32_t rows = grid.rowCount - 1;
    // Without an inner row or a day column there is no cell to go to. The test also keeps rows
    // from being zero in the division below.
    if (rows < 1 || grid.columnCount < 2) return {cell, true};
    if (cell.row + n <= rows) return {{cell.column, cell.row + n}, false};
    // k counts the cells past row 1 of the next column. With 48 inner rows, row 47 and n 3 give k
    // = 1: next column, row 2. With n 50, k is 48, so two columns on at row 1.
    const int32_t k = cell.row + n - rows - 1;
    const int32_t column = cell.column + 1 + k / rows;
    // Running past the last day stops at the bottom right cell and reports the edge.
    if (column >= grid.columnCount) return {{grid.columnCount - 1, rows}, true};
    return {{column, 1 + k % rows}, false};
}

TwDayKeys::Move TwDayKeys::CellUp(const TwDayGrid& grid, Cell cell, int32_t n) {
    n = AtLeastOne(n);
    const int32_t rows = grid.rowCount - 1;
    if (rows < 1 || grid.columnCount < 2) return {cell, true};
    if (cell.row > n) return {{cell.column, cell.row - n}, false};
    // The mirror of CellDown: k counts back from the last row of the previous column. With 48
    // inner rows, row 2 and n 3 give k = 1, so the previous column at row 47. From column 1 the
    // same move ends at {1, 1} with edge set.
    const int32_t k = n - cell.row;
    if (cell.column <= 1 + k / rows) return {{1, 1}, true};
    return {{cell.column - 1 - k / rows, rows - k % rows}, false};
}

TwDayKeys::Move TwDayKeys::MoveCell(const TwDayGrid& grid, Cell cell, uint16_t key, int32_t n) {
    n = AtLeastOne(n);
    switch (key) {
        case gui::kKeyLeft:
            // Reaching the first column exactly is no edge, only going beyond it: from column 3, n
            // 2 gives column 1 without edge and n 3 gives column 1 with it. The right side works
            // alike with columnCount - 1 as its last column.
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

// The move for the day headings, one column at a time. At the first or last day the column stays
// and edge is set.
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

// ---- on a view ----

namespace {

constexpr uint16_t kNoCtrlAlt = gui::kModControl | gui::kModAlt;

// Text a key types: not a control character and within the code range.
bool IsTextCharacter(char32_t c) {
    // Leaves out the control codes below 0x20, 0x7F and 0x80 to 0x9F; the next line leaves out
    // surrogates, which are no characters by themselves.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Takes the cursor keys as one unbroken run of codes. KeyInput splits the run again at kKeyHome:
// keys from there on scroll, those below it move the cursor, so both tests depend on the order of
// the codes.
bool IsCursorKey(uint16_t key) { return key >= gui::kKeyDown && key <= gui::kKeyPageDown; }

// At least 1, so it can serve as the upper bound of a clamp that starts at row 1, even for a grid
// without inner rows.
int32_t LastRow(const TwDayGrid& grid) { return std::max(grid.rowCount - 1, 1); }

}  // namespace

bool TwDayKeys::KeyInput(uint16_t code, uint16_t repeat, char32_t character) {
    TwDayView& view = view_;
    const uint16_t key = code & gui::kKeyMask;
    const bool ctrlOrAlt = (code & kNoCtrlAlt) != 0;
    const bool shift = (code & gui::kModShift) != 0;
    const int32_t count = repeat == 0 ? 1 : repeat;
    TwDayGrid& grid = view.Grid();
    if (key == gui::kKeyDelete && !ctrlOrAlt) {
        TwEventPiece* piece = view.GetSelectedPiece();
        // With nothing selected, or a piece that may not be deleted, the key still counts as
        // handled and goes no further.
        if (piece == nullptr || !view.MayDelete(piece)) return true;
        if (view.GetItemController() != nullptr) {
            // A failed delete is reported through the view, so a std::exception does not leave the
            // key handler.
            try {
                view.GetItemController()->DeleteItem();
            } catch (const std::exception& e) {
                view.PostStoreFailure(e.what());
            }
        } else {
            // A new event not stored yet only leaves the view.
            view.RemovePiece(piece);
        }
        return true;
    }
    if (key == gui::kKeyTab && !ctrlOrAlt) {
        SelectAdjacentEvent(!shift);
        return true;
    }
    if (!ctrlOrAlt && IsTextCharacter(character)) {
        // A new event takes its time from the selected cells or days. Without a selection the key
        // beeps and is used up.
        if (grid.timeSelectionActive == 0 && grid.daySelectionActive == 0) {
            gui::Application::Beep();
            return true;
        }
        // The event has to exist before the same key is passed on to the title editor, so these
        // steps keep their order.
        view.MakeSelectionStartVisible();
        view.NewEventFromSelection();
        // The typed character begins the title.
        view.TitleEditorKeyInput(gui::KeyEvent{code, repeat, character});
        return true;
    }
    if (!IsCursorKey(key)) return false;
    // The moves below start from a cell or day selection. A selected piece is therefore given up
    // first, and a selection is brought back if none is active.
    if (view.GetSelectedPiece() != nullptr) view.Deselect(true);
    if (grid.timeSelectionActive == 0 && grid.daySelectionActive == 0) view.ReapplySelection();
    // The result is dropped on purpose: the key is handled even when the view was already at its
    // limit.
    if (key >= gui::kKeyHome) {
        (void)HandleScrollKey(key);
        return true;
    }
    view.MakeCursorVisible();
    const bool upDown = key == gui::kKeyUp || key == gui::kKeyDown;
    // Shift is tested before Control, so both together extend the selection. Extending ignores the
    // repeat count, while Control with left or right uses it: a count of 2 shifts by 14 days.
    if (shift) {
        ExtendSelection(key);
    } else if ((code & gui::kModControl) != 0) {
        if (key == gui::kKeyLeft) ShiftDays(-7 * count);
        else if (key == gui::kKeyRight) ShiftDays(7 * count);
        else ToggleDaySelection();
    } else if (upDown) {
        MoveCursorUpDown(key, count);
    } else {
        MoveSelectionLeftRight(key, count);
    }
    view.MakeCursorVisible();
    return true;
}

// The return value tells whether the view scrolled, not whether the key was known. HomeEnd returns
// nothing, so its effect is read from the visible top before and after.
bool TwDayKeys::HandleScrollKey(uint16_t key) {
    TwDayView& view = view_;
    switch (key) {
        case gui::kKeyDown: return view.ScrollLine(false);
        case gui::kKeyUp: return view.ScrollLine(true);
        case gui::kKeyHome:
        case gui::kKeyEnd: {
            const int32_t before = view.GetVisibleTop();
            HomeEnd(key, true);
            return view.GetVisibleTop() != before;
        }
        case gui::kKeyPageUp:
        case gui::kKeyPageDown: return PageUpDown(key, true);
        default: return false;
    }
}

void TwDayKeys::HomeEnd(uint16_t key, bool moveCursor) {
    TwDayView& view = view_;
    TwDayGrid& grid = view.Grid();
    const bool home = key == gui::kKeyHome;
    if (moveCursor && grid.timeSelectionActive != 0) {
        (void)CollapseSelection(key);
        // Read after the collapse, so the column is that of the cell the range shrank to: the last
        // selected one for End, the first for Home. A day selection skips this block and the view
        // just scrolls.
        const Cell cell{grid.selectionStart.column, home ? 1 : LastRow(grid)};
        view.SelectCells(cell, cell);
        grid.cursorCell = cell;
    }
    if (home) view.ScrollTopTo(0);
    else view.ScrollBottomTo(grid.gridSize.height);
}

bool TwDayKeys::PageUpDown(uint16_t key, bool moveCursor) {
    TwDayView& view = view_;
    TwDayGrid& grid = view.Grid();
    const bool up = key == gui::kKeyPageUp;
    const int32_t page = view.GetPageSize();
    const int32_t old = view.ScrollBar().GetThumbPos();
    view.ScrollBar().SetThumbPos(up ? old - page : old + page);
    // The position is read back from the scroll bar, so moved is the distance it really took. Near
    // the end of the day a page of 480 may move only 100, and with a row height of 20 the cursor
    // then goes 5 rows.
    const int32_t moved = view.ScrollBar().GetThumbPos() - old;
    const bool withCursor = moveCursor && grid.timeSelectionActive != 0;
    Cell cell = grid.cursorCell;
    if (withCursor) {
        (void)CollapseSelection(key);
        const int32_t n = grid.rowHeight > 0 ? std::abs(moved) / grid.rowHeight : 0;
        // No distance leaves the cell where it is.
        if (n > 0) cell = (up ? CellUp(grid, grid.selectionStart, n) : CellDown(grid, grid.selectionStart, n)).cell;
        else cell = grid.selectionStart;
    }
    // At the scroll limit the cursor still jumps to the first or last row, but false is returned
    // as nothing scrolled.
    if (moved == 0) {
        if (withCursor) {
            cell.row = up ? 1 : LastRow(grid);
            view.SelectCells(cell, cell);
            grid.cursorCell = cell;
        }
        return false;
    }
    view.ScrollBy(moved);
    if (withCursor) {
        // A result other than 0 replaces the row by one about a row height inside the visible
        // edge: the bottom one when paging up, the top one when paging down.
        if (view.IsCellRowVisible(cell) != 0) {
            cell.row = up ? grid.RowFromY(view.GetVisibleBottom() - grid.rowHeight + 1)
                          : grid.RowFromY(view.GetVisibleTop() + grid.rowHeight - 1);
        }
        view.SelectCells(cell, cell);
        grid.cursorCell = cell;
    }
    return true;
}

void TwDayKeys::MoveSelectionLeftRight(uint16_t key, int32_t count) {
    TwDayView& view = view_;
    TwDayGrid& grid = view.Grid();
    const bool time = grid.timeSelectionActive != 0;
    if (!time && grid.daySelectionActive == 0) return;
    count = AtLeastOne(count);
    const Move start = MoveCell(grid, grid.selectionStart, key, count);
    Move end{grid.selectionEnd, false};
    // The end moves only if the start found room. When either hits an edge, the dates shift and
    // the cells keep their columns: with seven days and columns 2 to 7 selected, right finds no
    // room for column 7, so the days move on by one under the same selection.
    if (!start.edge) end = MoveCell(grid, grid.selectionEnd, key, count);
    if (start.edge || end.edge) {
        ShiftDays(key == gui::kKeyLeft ? -count : count);
    } else if (time) {
        view.SelectCells(start.cell, end.cell);
    } else {
        view.SelectDays(start.cell.column, end.cell.column);
    }
    // The cursor goes to the leading end of the move. For selected days it is put in row 0, the
    // heading row.
    grid.cursorCell = key == gui::kKeyLeft ? grid.selectionStart : grid.selectionEnd;
    if (!time) grid.cursorCell.row = 0;
}

void TwDayKeys::MoveCursorUpDown(uint16_t key, int32_t count) {
    TwDayView& view = view_;
    TwDayGrid& grid = view.Grid();
    // A range of several cells first shrinks to one end, and that uses up the key press. The next
    // press moves the single cell.
    if (CollapseSelection(key)) return;
    if (grid.timeSelectionActive != 0) {
        const Cell cell = MoveCell(grid, grid.selectionEnd, key, count).cell;
        view.SelectCells(cell, cell);
        grid.cursorCell = cell;
        // A result other than 0 scrolls one line in the direction of the key, so the view follows
        // the cursor.
        if (view.IsCellRowVisible(cell) != 0) (void)view.ScrollLine(key == gui::kKeyUp);
    } else if (grid.daySelectionActive != 0 && key == gui::kKeyDown) {
        // Down leaves the header for the first visible slot.
        view.ClearCellSelection();
        const Cell cell{grid.cursorCell.column, std::clamp(grid.RowFromY(view.GetVisibleTop()), 1, LastRow(grid))};
        view.SelectCells(cell, cell);
        grid.cursorCell = cell;
    }
}

bool TwDayKeys::CollapseSelection(uint16_t key) {
    TwDayView& view = view_;
    TwDayGrid& grid = view.Grid();
    if (grid.timeSelectionActive == 0 || grid.selectionStart == grid.selectionEnd) return false;
    // Keys that lead forward in time keep the end of the range, the others its start.
    const bool toEnd =
        key == gui::kKeyDown || key == gui::kKeyRight || key == gui::kKeyEnd || key == gui::kKeyPageDown;
    const Cell cell = toEnd ? grid.selectionEnd : grid.selectionStart;
    view.HideCellCursor();
    view.SelectCells(cell, cell);
    grid.cursorCell = cell;
    return true;
}

void TwDayKeys::ExtendSelection(uint16_t key) {
    TwDayView& view = view_;
    TwDayGrid& grid = view.Grid();
    if (grid.timeSelectionActive != 0) {
        Cell start = grid.selectionStart;
        Cell end = grid.selectionEnd;
        // The cursor cell marks the end that moves. On a single cell both are true, and Up then
        // moves the start while Down moves the end, so the range grows towards the key. From row
        // 10, Up gives 9 to 10 with the cursor at 9, and a following Down moves the start back to
        // 10.
        const bool atStart = grid.cursorCell == start;
        const bool atEnd = grid.cursorCell == end;
        Cell moved;
        if (key == gui::kKeyUp) {
            if (atStart) moved = start = CellUp(grid, start, 1).cell;
            else moved = end = CellUp(grid, end, 1).cell;
        } else if (key == gui::kKeyDown) {
            if (atEnd) moved = end = CellDown(grid, end, 1).cell;
            else moved = start = CellDown(grid, start, 1).cell;
        } else if (key == gui::kKeyLeft || key == gui::kKeyRight) {
            // A step by a whole day can carry one end past the other. With rows 10 to 12 of column
            // 2 and the cursor at the end, Left moves the end to column 1, ahead of the start, so
            // the two are put in order afterwards.
            if (atStart && !atEnd) moved = start = MoveCell(grid, start, key, 1).cell;
            else if (atEnd && !atStart) moved = end = MoveCell(grid, end, key, 1).cell;
            // One cell: left moves the start, right the end.
            else if (key == gui::kKeyLeft) moved = start = MoveCell(grid, start, key, 1).cell;
            else moved = end = MoveCell(grid, end, key, 1).cell;
            // The cursor stays on the moved cell when the ends swap.
            TwDayCellSelection::OrderCells(start, end);
        } else {
            return;
        }
        view.SelectCells(start, end);
        grid.cursorCell = moved;
        return;
    }
    if (grid.daySelectionActive == 0) return;
    int32_t first = grid.selectionStart.column;
    int32_t last = grid.selectionEnd.column;
    int32_t moved = 0;
    if (key == gui::kKeyLeft) {
        // Days follow the same rule as cells: the column under the cursor moves, and a single day
        // grows towards the key. MoveDay's edge flag is not used, so extending stops at the first
        // or last shown day and does not shift the dates.
        if (grid.cursorCell.column == first) moved = first = MoveDay(grid, first, key).column;
        else moved = last = MoveDay(grid, last, key).column;
    } else if (key == gui::kKeyRight) {
        if (grid.cursorCell.column != last) moved = first = MoveDay(grid, first, key).column;
        else moved = last = MoveDay(grid, last, key).column;
    } else {
        return;
    }
    if (first > last) std::swap(first, last);
    view.SelectDays(first, last);
    grid.cursorCell = {moved, 0};
}

void TwDayKeys::ToggleDaySelection() {
    TwDayView& view = view_;
    TwDayGrid& grid = view.Grid();
    if (grid.timeSelectionActive != 0 || grid.daySelectionActive != 0) {
        view.ClearCellSelection();
        // Row 0 stands for the headings and a higher row for a time cell, so changing the row
        // switches the kind of selection. Going back to times uses the start row of the selection,
        // at least 1. The row must be set before the selection is reapplied.
        grid.cursorCell.row = grid.cursorCell.row > 0 ? 0 : std::max(grid.selectionStart.row, 1);
    }
    view.ReapplySelection();
}

void TwDayKeys::SelectAdjacentEvent(bool forward) {
    TwDayView& view = view_;
    const bool hadPiece = view.GetSelectedPiece() != nullptr;
    // The search runs while the old piece is still selected, as that piece is its starting point.
    // Deselecting comes later because it can take pieces out of the lists.
    TwEventPiece* found = view.FindPieceAfterSelection(hadPiece ? view.GetSelectedPiece() : nullptr, forward, true);
    if (!hadPiece && found != nullptr) view.ClearCellSelection();
    if (view.GetSelectedPiece() != nullptr) {
        // The title edit is ended before the piece is deselected, while there still is a selected
        // piece to pass.
        if (view.IsEditingTitle()) view.EndTitleEdit(view.GetSelectedPiece(), false, false, false);
        view.Deselect(true);
    }
    // Storing the old selection may have dropped a new piece without a
    // title: only a piece still laid out is taken.
    if (found != nullptr && view.Layout().timedEventPieces.GetPos(found) == TwEventPieceList::kNotFound &&
        view.Layout().dayEventPieces.GetPos(found) == TwEventPieceList::kNotFound)
        found = nullptr;
    if (found != nullptr) {
        view.SelectPiece(found, true);
        if (!view.MakePieceVisible(*found)) {
            view.InvalidatePiece(*found);
            if (found->DayEvent == 0) view.MoveCellCursorToPiece(*found);
        }
        view.StartTitleEdit(found);
    } else {
        // With no event to go to, the cells are selected again, so the keyboard keeps a place to
        // work from.
        view.ReapplySelection();
        view.MakeCursorVisible();
    }
    view.GetWindow().Update();
}

void TwDayKeys::ShiftDays(int32_t days) {
    TwDayView& view = view_;
    if (days == 0) return;
    TwDayGrid& grid = view.Grid();
    // The qualified name calls the base class's version directly and passes by any override in the
    // view.
    view.TwEventViewInterface::ClearSelection();
    if (view.IsDataLoaded() && view.GetSelectedPiece() != nullptr) {
        // The piece is stored and let go before the dates change, since its layout belongs to the
        // old days.
        view.StorePiece(view.GetSelectedPiece());
        view.ClearSelectedPiece();
    }
    // Both flags are kept here because they are cleared below, before the selection is made again
    // over the same cells with their new dates.
    const bool timeSelected = grid.timeSelectionActive != 0;
    const bool daysSelected = grid.daySelectionActive != 0;
    grid.ShiftDates(days);
    // The work time follows the weekdays now under each column; the marks
    // of the selection come back over the same cells.
    grid.ResetCellStates();
    view.ApplyWorkTime();
    grid.timeSelectionActive = 0;
    grid.daySelectionActive = 0;
    if (timeSelected) view.SelectCells(grid.selectionStart, grid.selectionEnd);
    if (daysSelected) view.SelectDays(grid.selectionStart.column, grid.selectionEnd.column);
    view.DaysShifted(days);
    view.InvalidateWindow();
    if (TwCalendarControl* calendar = view.GetCalendarControl()) {
        const std::vector<tools::Date>& shown = grid.GetShownDates();
        CDateList dates;
        // The calendar is told only when the dates went into the list; the sign of the second
        // argument gives the direction of the shift.
        if (dates.InsertMany(shown.data(), static_cast<uint16_t>(shown.size()), 0))
            calendar->SetSelectedDates(dates, static_cast<int16_t>(days < 0 ? -1 : 1));
    }
}
