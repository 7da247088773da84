// A grid window of rows and columns that holds no data: a header bar over a
// data window, rows numbered from 0 (at most 65,535, as rows are 16-bit in
// the client), columns by 16-bit id and position, a cursor (row and column
// id), a top row, a row height and a selection of rows. Every field is
// painted by the owner (BrowseBoxOwner): the box asks for each visible row
// (SeekRow) and each of its fields (PaintField) whenever it paints. The
// owner tells the box which rows came, went, changed or were cleared; the
// box tells the owner when the cursor moved, a column was moved or sized by
// the user, columns scrolled, or other rows came into view.
//
// Field rectangles, the row at a y and the column at an x are all worked out
// from the same column widths, top row and row height, in data-window
// pixels, so they agree. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/geometry.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace gui {

class HeaderBar;
class OutputDevice;

// What the box asks of and tells its owner.
class BrowseBoxOwner {
public:
    // The box is about to paint the fields of row; false leaves it blank.
    virtual bool SeekRow(int32_t row) = 0;
    // One field of the row last sought, in rect (data-window pixels).
    virtual void PaintField(OutputDevice& device, const Rect& rect, uint16_t columnId) = 0;
    // The cursor over the row's rect, after its fields; the default outlines it.
    virtual void PaintCursor(OutputDevice& device, const Rect& rect);
    // True: PaintCursor runs before the row's fields instead, so what it
    // fills shows only where the fields leave room.
    virtual bool PaintsCursorUnderFields() const { return false; }
    // Before any row, for area; the default fills it with the field colour.
    virtual void PaintDataWindow(OutputDevice& device, const Rect& area);
    // The rows from top that fit the data window, after the top row or the
    // window's size changed.
    virtual void VisibleRows(int32_t /*top*/, int32_t /*count*/) {}
    // After every change of the cursor's row or column.
    virtual void CursorMoved() {}
    // After the user moved or sized a column in the header.
    virtual void ColumnMoved(uint16_t /*columnId*/) {}
    virtual void ColumnResized(uint16_t /*columnId*/) {}
    virtual void ColumnsScrolled() {}
    // After the box laid itself out for a new size of its window, or for
    // the row scroll bar shown or hidden (the data window's width changed).
    virtual void Resized() {}
    // Every event of the data window before the box handles it (keys,
    // presses, focus, context-menu requests); true takes it from the box,
    // which the owner may still ask to handle it (HandleDataEvent).
    virtual bool DataEvent(const Event& /*event*/) { return false; }
    // Drags over the data window and drops on it, at the event's position
    // (data-window pixels), once the owner made it a drop target; refused
    // by default.
    virtual bool DataQueryDrop(DropEvent& /*event*/) { return false; }
    virtual bool DataExecuteDrop(DropEvent& /*event*/) { return false; }

protected:
    ~BrowseBoxOwner() = default;
};

class BrowseBox {
public:
    // Mode bits the box reads; a mode word keeps its other bits as given.
    static constexpr uint32_t kModeMultiSelection = 0x00000001;  // shift and control clicks select several rows
    static constexpr uint32_t kModeFitColumns = 0x00000400;      // the owner fits the columns: no column scrolling
    static constexpr uint32_t kModeScrollColumns = 0x00002000;   // columns may pass the width and scroll
    static constexpr uint16_t kNoColumn = 0;
    static constexpr uint16_t kAllColumns = 0xFFFF;
    static constexpr uint16_t kAppend = 0xFFFF;
    static constexpr int32_t kNoRow = -1;
    static constexpr int32_t kMaxRows = 0xFFFF;

    // The box's window on parent with style (Window::Create); no header bar
    // until CreateHeaderBar. owner must outlive the box.
    BrowseBox(const Window& parent, uint32_t style, BrowseBoxOwner& owner);
    ~BrowseBox();
    BrowseBox(const BrowseBox&) = delete;
    BrowseBox& operator=(const BrowseBox&) = delete;

    const Window& GetWindow() const { return window_; }
    const Window& GetDataWindow() const { return data_; }
    // Null until CreateHeaderBar.
    HeaderBar* GetHeaderBar() const { return header_.get(); }
    // Makes the header bar over the data window, once, with the columns.
    HeaderBar& CreateHeaderBar();

    void SetMode(uint32_t mode);
    uint32_t GetMode() const { return mode_; }
    // The one-row entry box: the selection is the cursor row only.
    void SetNewEntryMode(bool on);
    bool IsNewEntryMode() const { return newEntry_; }

    // A band of height pixels between the header bar and the data window
    // that the owner fills (0: none); its rectangle in the box's window.
    void SetHeaderBandHeight(int32_t height);
    Rect GetHeaderBandRect() const;

    // Pixels; at least 1.
    void SetDataRowHeight(int32_t height);
    int32_t GetDataRowHeight() const { return rowHeight_; }

    // ---- columns ----
    // False for id 0 or 0xFFFF, or an id already there. Widths are pixels.
    bool InsertDataColumn(uint16_t id, std::string_view title, int32_t width, uint16_t bits,
                          uint16_t position = kAppend);
    void RemoveColumn(uint16_t id);
    void RemoveColumns();
    uint16_t GetColumnCount() const { return static_cast<uint16_t>(columns_.size()); }
    // kNoColumn past the last.
    uint16_t GetColumnId(uint16_t position) const;
    // kAppend for an unknown id.
    uint16_t GetColumnPos(uint16_t id) const;
    int32_t GetColumnWidth(uint16_t id) const;
    void SetColumnWidth(uint16_t id, int32_t width);
    std::string GetColumnTitle(uint16_t id) const;
    void SetColumnTitle(uint16_t id, std::string_view title);
    uint16_t GetColumnBits(uint16_t id) const;
    void SetColumnBits(uint16_t id, uint16_t bits);
    void MoveColumn(uint16_t id, uint16_t position);
    // Scrolls by whole columns (kModeScrollColumns only); the first shown
    // column is then GetScrolledColumns() from the left.
    void ScrollColumns(int32_t columns);
    uint16_t GetScrolledColumns() const { return scrolled_; }

    // ---- rows ----
    int32_t GetRowCount() const { return rowCount_; }
    // Counts past kMaxRows are cut there. paint false (or painting
    // suspended) leaves the repaint for later.
    void RowsInserted(int32_t row, int32_t count, bool paint = true);
    void RowsRemoved(int32_t row, int32_t count, bool paint = true);
    // The owner's data of the row changed (kAllColumns: every field).
    void RowModified(int32_t row, uint16_t columnId = kAllColumns);
    // No rows, no selection, no cursor row.
    void Clear();
    int32_t GetTopRow() const { return top_; }
    // Clamped so the last rows fill the window.
    void SetTopRow(int32_t row);
    // Rows whose top lies in the data window.
    int32_t GetVisibleRowCount() const;

    // ---- cursor and selection ----
    int32_t GetCurRow() const { return cursor_; }
    uint16_t GetCurColumnId() const { return cursorColumn_; }
    // Moves the cursor, brings the row into view and makes it the selection;
    // false for a row outside the rows.
    bool GoToRow(int32_t row);
    bool GoToColumnId(uint16_t id);
    void SelectRow(int32_t row, bool select = true);
    bool IsRowSelected(int32_t row) const;
    int32_t GetSelectRowCount() const;
    void ClearSelection();

    // ---- geometry, in data-window pixels ----
    // Empty when the row or the column is not shown.
    Rect GetFieldRect(int32_t row, uint16_t columnId) const;
    // The whole field lies in the data window.
    bool IsFieldVisible(int32_t row, uint16_t columnId) const;
    // kNoRow under the last row or outside the window.
    int32_t GetRowAtYPosPixel(int32_t y) const;
    // kNoColumn right of the last column.
    uint16_t GetColumnAtXPosPixel(int32_t x) const;

    // ---- painting ----
    // false suspends painting; true paints what changed meanwhile.
    void SetUpdateMode(bool update);
    bool GetUpdateMode() const { return update_; }

    // The box's own handling of a data-window event: cursor keys, presses
    // that move the cursor. True when it took the event.
    bool HandleDataEvent(const Event& event);

private:
    struct Column {
        uint16_t id;
        std::string title;
        int32_t width;
        uint16_t bits;
    };
    class BoxHandler final : public WindowHandler {
    public:
        explicit BoxHandler(BrowseBox& box) : box_(box) {}
        void OnResize() override {
            box_.resizing_ = true;
            box_.Layout();
            box_.resizing_ = false;
            box_.TellResized();
        }

    private:
        BrowseBox& box_;
    };
    class DataHandler final : public WindowHandler {
    public:
        explicit DataHandler(BrowseBox& box) : box_(box) {}
        void OnPaint(OutputDevice& device, const Rect& area) override { box_.PaintRows(device, area); }
        bool OnEvent(const Event& event) override {
            return box_.owner_.DataEvent(event) || box_.HandleDataEvent(event);
        }
        bool OnQueryDrop(DropEvent& event) override { return box_.owner_.DataQueryDrop(event); }
        bool OnExecuteDrop(DropEvent& event) override { return box_.owner_.DataExecuteDrop(event); }

    private:
        BrowseBox& box_;
    };

    const Column* Find(uint16_t id) const;
    Column* Find(uint16_t id);
    int32_t ColumnLeft(size_t position) const;
    void Layout();
    void UpdateScrollBar();
    // The owner's Resized, once more after it returns when it was told again
    // from inside (its own row changes toggled the bar).
    void TellResized();
    void TellVisibleRows();
    void InvalidateRows(int32_t first, int32_t last);
    void PaintRows(OutputDevice& device, const Rect& area);
    // A user's move of the cursor: extend (shift) or toggle (control) the
    // selection in multi-selection mode.
    void UserMoveTo(int32_t row, uint16_t modifiers);
    bool MultiSelection() const { return (mode_ & kModeMultiSelection) != 0 && !newEntry_; }
    void HeaderResized(uint16_t id);
    void HeaderMoved(uint16_t id);

    BrowseBoxOwner& owner_;
    Window window_;
    Window data_;
    ScrollBar rowBar_;
    BoxHandler boxHandler_{*this};
    DataHandler dataHandler_{*this};
    std::unique_ptr<HeaderBar> header_;
    std::vector<Column> columns_;  // in position order
    std::vector<bool> selected_;   // one entry per row
    uint32_t mode_ = 0;
    int32_t rowHeight_ = 1;
    int32_t rowCount_ = 0;
    int32_t top_ = 0;
    int32_t cursor_ = kNoRow;
    int32_t anchor_ = kNoRow;  // where a shift selection starts
    uint16_t cursorColumn_ = kNoColumn;
    uint16_t scrolled_ = 0;
    bool barShown_ = false;  // the row scroll bar (its window also hides with the box's)
    // The bar toggled inside a layout: the owner hears it when the outermost
    // layout is done, unless a resize of the box's window tells it anyway.
    bool barToggled_ = false;
    bool resizing_ = false;
    int32_t layoutDepth_ = 0;
    bool telling_ = false;
    bool tellAgain_ = false;
    bool newEntry_ = false;
    bool update_ = true;
    bool pendingPaint_ = false;  // rows changed while painting was suspended
    int32_t bandHeight_ = 0;
};

}  // namespace gui
