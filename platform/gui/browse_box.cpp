/*
 * Keeps the grid's columns, rows, cursor and selection in step with the windows that show them,
 * and turns input into changes of that state. Row changes and Layout meet in UpdateScrollBar,
 * which may show or hide the bar, lay out again and so reach the owner's Resized; the owner can
 * thus be called in the middle of a row change. Input runs from HandleDataEvent through UserMoveTo
 * to GoToRow, while scrolling goes to SetTopRow and ScrollColumns. Changes mark areas for repaint,
 * and PaintRows later reads the state and asks the owner for the fields. While updates are
 * suspended, pendingPaint_ stands for all the marks and becomes one full repaint on resume.
 */
#include "platform/gui/browse_box.h"

#include <algorithm>
#include <utility>

#include "platform/gui/event.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/output_device.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/settings.h"

namespace gui {

namespace {

constexpr int32_t kHeaderExtra = 4;  // the header is a row and this high
constexpr int32_t kWheelRows = 3;

}  // namespace

// Draws an outline without a fill, so the fields painted before it stay readable. The device's
// colours are put back because PaintRows goes on to use the same device for the next rows.
void BrowseBoxOwner::PaintCursor(OutputDevice& device, const Rect& rect) {
    const Color line = device.GetLineColor();
    const Color fill = device.GetFillColor();
    device.SetLineColor(Settings::GetStyle().fieldText);
    device.SetFillColor(kTransparent);
    device.OutlineRect(rect);
    device.SetLineColor(line);
    device.SetFillColor(fill);
}

void BrowseBoxOwner::PaintDataWindow(OutputDevice& device, const Rect& area) {
    const Color line = device.GetLineColor();
    const Color fill = device.GetFillColor();
    const Color field = Settings::GetStyle().field;
    // The line colour is the field colour too, so the filled area shows no border.
    device.SetLineColor(field);
    device.SetFillColor(field);
    device.DrawRect(area);
    device.SetLineColor(line);
    device.SetFillColor(fill);
}

// The handlers are set before the windows are shown and laid out. The closing Layout already calls
// the owner's VisibleRows, so the owner has to cope with that call before it holds the finished
// box.
BrowseBox::BrowseBox(const Window& parent, uint32_t style, BrowseBoxOwner& owner) : owner_(owner) {
    window_ = Window::Create(WindowKind::kChild, parent, style);
    data_ = Window::Create(WindowKind::kChild, window_, 0);
    rowBar_ = ScrollBar::Create(window_, kStyleVertical);
    rowBar_.SetLineSize(1);
    rowBar_.SetScrollHandler([this] { SetTopRow(rowBar_.GetThumbPos()); });
    rowBar_.Show(false);
    {
        const OutputDevice measure(data_);
        // Leaves two pixels beyond the text height. The floor of 1 matters because the row height
        // is a divisor in GetVisibleRowCount and GetRowAtYPosPixel.
        rowHeight_ = std::max(measure.GetTextSize("Xg").height + 2, 1);
    }
    window_.SetHandler(&boxHandler_);
    data_.SetHandler(&dataHandler_);
    data_.Show();
    window_.Show();
    Layout();
}

BrowseBox::~BrowseBox() {
    // The handlers are members of this box and call back into it, so they are detached before
    // anything is torn down. The header bar goes next, while the window it was created on still
    // exists.
    data_.SetHandler(nullptr);
    window_.SetHandler(nullptr);
    header_.reset();
    window_.Destroy();
}

HeaderBar& BrowseBox::CreateHeaderBar() {
    if (header_) return *header_;
    header_ = std::make_unique<HeaderBar>(window_);
    // Columns inserted before the header existed are copied into it here; from then on each column
    // change is made in both lists, which must keep the same order and ids.
    for (const Column& column : columns_) header_->InsertItem(column.id, column.title, column.width, column.bits);
    header_->SetResizedHandler([this](uint16_t id) { HeaderResized(id); });
    header_->SetMovedHandler([this](uint16_t id) { HeaderMoved(id); });
    Layout();
    return *header_;
}

void BrowseBox::SetMode(uint32_t mode) {
    mode_ = mode;
    // Without column scrolling there is no way back to columns left of the window, so the first
    // column becomes the leftmost again.
    if ((mode_ & kModeScrollColumns) == 0 && scrolled_ != 0) {
        scrolled_ = 0;
        if (header_) header_->SetOffset(0);
        data_.Invalidate();
    }
    // Leaving multi-selection reduces the selection to the cursor row, whatever was selected
    // before.
    if (!MultiSelection() && cursor_ != kNoRow) {
        ClearSelection();
        SelectRow(cursor_);
    }
}

void BrowseBox::SetNewEntryMode(bool on) {
    newEntry_ = on;
    // MultiSelection also depends on newEntry_, so setting the same mode again, after the flag,
    // makes SetMode cut the selection down to the cursor row.
    SetMode(mode_);
}

void BrowseBox::SetHeaderBandHeight(int32_t height) {
    bandHeight_ = std::max(height, 0);
    Layout();
}

Rect BrowseBox::GetHeaderBandRect() const {
    if (bandHeight_ == 0) return Rect();
    // Has to be the same header height that Layout uses, since the data window begins right below
    // the band. With rows of 18 pixels the header takes 22, and a band of 10 covers y 22 to 31.
    const int32_t headerHeight = header_ ? rowHeight_ + kHeaderExtra : 0;
    const int32_t width = data_.GetOutputSize().width;
    return Rect::FromPosSize({0, headerHeight}, {width, bandHeight_});
}

void BrowseBox::SetDataRowHeight(int32_t height) {
    rowHeight_ = std::max(height, 1);
    // The header height is derived from the row height, so the windows move as well as the rows;
    // Layout also fits the top row and the scroll bar to the new row count.
    Layout();
    data_.Invalidate();
}

// ---- columns ----

const BrowseBox::Column* BrowseBox::Find(uint16_t id) const {
    auto found = std::find_if(columns_.begin(), columns_.end(), [id](const Column& c) { return c.id == id; });
    return found != columns_.end() ? &*found : nullptr;
}

// Casting const away is sound because this overload runs on a non-const box. The pointer points
// into columns_, so it must not be kept across an insert, erase or move of columns.
BrowseBox::Column* BrowseBox::Find(uint16_t id) { return const_cast<Column*>(std::as_const(*this).Find(id)); }

bool BrowseBox::InsertDataColumn(uint16_t id, std::string_view title, int32_t width, uint16_t bits, uint16_t position) {
    // 0 and 0xFFFF are taken as kNoColumn and kAllColumns, and ids must be unique because lookups
    // stop at the first match.
    if (id == kNoColumn || id == kAllColumns || Find(id) != nullptr) return false;
    width = std::max(width, HeaderBar::kMinItemWidth);
    // kAppend is larger than any real position, so the clamp turns it into the end: with 3
    // columns, both 0xFFFF and 9 give 3. The header gets the clamped position, not the caller's.
    const size_t at = std::min<size_t>(position, columns_.size());
    columns_.insert(columns_.begin() + static_cast<ptrdiff_t>(at), Column{id, std::string(title), width, bits});
    if (header_) header_->InsertItem(id, title, width, bits, static_cast<uint16_t>(at));
    if (cursorColumn_ == kNoColumn) cursorColumn_ = id;
    data_.Invalidate();
    return true;
}

void BrowseBox::RemoveColumn(uint16_t id) {
    std::erase_if(columns_, [id](const Column& c) { return c.id == id; });
    if (header_) header_->RemoveItem(id);
    // The cursor column must name an existing column as long as there is one, so it falls back to
    // the first.
    if (cursorColumn_ == id) cursorColumn_ = columns_.empty() ? kNoColumn : columns_.front().id;
    // Leaves at least one column to show: of 4 columns with 3 scrolled away, removing one gives
    // min(3, 2) = 2, and the last column stays in view.
    scrolled_ = static_cast<uint16_t>(std::min<size_t>(scrolled_, columns_.empty() ? 0 : columns_.size() - 1));
    data_.Invalidate();
}

void BrowseBox::RemoveColumns() {
    columns_.clear();
    if (header_) header_->Clear();
    cursorColumn_ = kNoColumn;
    scrolled_ = 0;
    if (header_) header_->SetOffset(0);
    data_.Invalidate();
}

uint16_t BrowseBox::GetColumnId(uint16_t position) const {
    return position < columns_.size() ? columns_[position].id : kNoColumn;
}

uint16_t BrowseBox::GetColumnPos(uint16_t id) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].id == id) return static_cast<uint16_t>(i);
    }
    return kAppend;
}

int32_t BrowseBox::GetColumnWidth(uint16_t id) const {
    const Column* column = Find(id);
    return column != nullptr ? column->width : 0;
}

// The owner's ColumnResized is not called from here; it reports changes made by the user in the
// header, which arrive through HeaderResized.
void BrowseBox::SetColumnWidth(uint16_t id, int32_t width) {
    Column* column = Find(id);
    if (column == nullptr) return;
    column->width = std::max(width, HeaderBar::kMinItemWidth);
    if (header_) header_->SetItemWidth(id, column->width);
    data_.Invalidate();
}

std::string BrowseBox::GetColumnTitle(uint16_t id) const {
    const Column* column = Find(id);
    return column != nullptr ? column->title : std::string();
}

void BrowseBox::SetColumnTitle(uint16_t id, std::string_view title) {
    if (Column* column = Find(id)) {
        column->title = std::string(title);
        if (header_) header_->SetItemText(id, title);
    }
}

uint16_t BrowseBox::GetColumnBits(uint16_t id) const {
    const Column* column = Find(id);
    return column != nullptr ? column->bits : 0;
}

void BrowseBox::SetColumnBits(uint16_t id, uint16_t bits) {
    if (Column* column = Find(id)) {
        column->bits = bits;
        if (header_) header_->SetItemBits(id, bits);
    }
}

void BrowseBox::MoveColumn(uint16_t id, uint16_t position) {
    const uint16_t from = GetColumnPos(id);
    if (from == kAppend) return;
    Column column = std::move(columns_[from]);
    // Taking the column out first makes position its final place. Moving A to 2 in A B C D leaves
    // B C D, then gives B C A D.
    columns_.erase(columns_.begin() + from);
    const size_t to = std::min<size_t>(position, columns_.size());
    columns_.insert(columns_.begin() + static_cast<ptrdiff_t>(to), std::move(column));
    if (header_) header_->MoveItem(id, static_cast<uint16_t>(to));
    data_.Invalidate();
}

void BrowseBox::ScrollColumns(int32_t columns) {
    if ((mode_ & kModeScrollColumns) == 0 || columns_.empty()) return;
    // The last column may become the leftmost but cannot be scrolled away: with 4 columns and 1
    // scrolled, a step of 5 ends at 3. The sum is signed, so a step left past the first column
    // ends at 0.
    const int32_t target = std::clamp<int32_t>(scrolled_ + columns, 0, static_cast<int32_t>(columns_.size()) - 1);
    if (target == scrolled_) return;
    scrolled_ = static_cast<uint16_t>(target);
    if (header_) header_->SetOffset(ColumnLeft(scrolled_) + (header_->GetOffset() - ColumnLeft(0)));
    data_.Invalidate();
    owner_.ColumnsScrolled();
}

// The x of a column's left edge in the data window, negative for columns scrolled away. Widths 50,
// 60 and 70 with one column scrolled give -50, 0 and 60. A position past the end gives the right
// edge of the last column.
int32_t BrowseBox::ColumnLeft(size_t position) const {
    int32_t left = 0;
    for (size_t i = 0; i < position && i < columns_.size(); ++i) left += columns_[i].width;
    // Scrolled columns lie left of the window.
    int32_t offset = 0;
    for (size_t i = 0; i < scrolled_ && i < columns_.size(); ++i) offset += columns_[i].width;
    return left - offset;
}

void BrowseBox::HeaderResized(uint16_t id) {
    if (Column* column = Find(id)) column->width = header_->GetItemWidth(id);
    data_.Invalidate();
    owner_.ColumnResized(id);
}

// The header has already moved its item, so only columns_ has to catch up. Taking out and
// inserting at the header's position gives the same order as MoveColumn.
void BrowseBox::HeaderMoved(uint16_t id) {
    const uint16_t to = header_->GetItemPos(id);
    const uint16_t from = GetColumnPos(id);
    if (from != kAppend && to != HeaderBar::kAppend) {
        Column column = std::move(columns_[from]);
        columns_.erase(columns_.begin() + from);
        columns_.insert(columns_.begin() + std::min<size_t>(to, columns_.size()), std::move(column));
    }
    data_.Invalidate();
    owner_.ColumnMoved(id);
}

// ---- rows ----

int32_t BrowseBox::GetVisibleRowCount() const {
    const int32_t height = data_.GetOutputSize().height;
    return height > 0 ? (height - 1) / rowHeight_ + 1 : 0;
}

void BrowseBox::RowsInserted(int32_t row, int32_t count, bool paint) {
    row = std::clamp(row, 0, rowCount_);
    // With 65,530 rows, inserting 10 adds 5; a full box or a negative count adds nothing.
    count = std::clamp(count, 0, kMaxRows - rowCount_);
    if (count == 0) return;
    rowCount_ += count;
    // selected_ must have exactly rowCount_ entries, since it is indexed by row. Inserting in the
    // middle carries the selection along with its rows, as the next lines do for cursor and
    // anchor: a cursor at 3 goes to 5 when 2 rows come in at 3.
    selected_.insert(selected_.begin() + row, static_cast<size_t>(count), false);
    if (cursor_ != kNoRow && cursor_ >= row) cursor_ += count;
    if (anchor_ != kNoRow && anchor_ >= row) anchor_ += count;
    if (cursor_ == kNoRow) cursor_ = 0;  // a box with rows has a cursor row
    // May call the owner's Resized when the bar toggles, so count, selection and cursor have to
    // agree before this point.
    UpdateScrollBar();
    if (paint) {
        InvalidateRows(row, rowCount_ - 1);
    } else {
        pendingPaint_ = true;
    }
}

void BrowseBox::RowsRemoved(int32_t row, int32_t count, bool paint) {
    if (row < 0 || row >= rowCount_ || count <= 0) return;
    count = std::min(count, rowCount_ - row);
    rowCount_ -= count;
    selected_.erase(selected_.begin() + row, selected_.begin() + row + count);
    const auto follow = [&](int32_t& at) {
        if (at == kNoRow || at < row) return;
        // Taking 4 rows out at row 3 of 10 moves a cursor at 8 to 4, and one at 5 to row 3, which
        // now holds the row that followed the gap. If the last rows went, it lands on the new last
        // row.
        at = at >= row + count ? at - count : std::min(row, rowCount_ - 1);
    };
    const int32_t before = cursor_;
    follow(cursor_);
    follow(anchor_);
    if (rowCount_ == 0) cursor_ = anchor_ = kNoRow;
    // The top row keeps its row when whole removed blocks lie above it; a top row inside the gap
    // goes to the row after it. The outer clamp covers a box that became shorter than that.
    top_ = std::clamp(top_ >= row + count ? top_ - count : std::min(top_, row), 0, std::max(rowCount_ - 1, 0));
    // The removed cursor row took its selection mark with it, so in single selection the row the
    // cursor fell on is selected instead.
    if (cursor_ != kNoRow && before >= row && before < row + count && !MultiSelection()) selected_[cursor_] = true;
    UpdateScrollBar();
    if (paint) {
        // rowCount_ + count - 1 is the last row before the removal, so the room the rows left is
        // repainted too.
        InvalidateRows(row, rowCount_ + count - 1);
    } else {
        // The mark is read when SetUpdateMode switches from off to on, so a caller passing paint
        // false relies on such a switch, or its own repaint, to show the change.
        pendingPaint_ = true;
    }
}

void BrowseBox::RowModified(int32_t row, uint16_t columnId) {
    if (row < 0 || row >= rowCount_) return;
    if (columnId == kAllColumns) {
        InvalidateRows(row, row);
        return;
    }
    const Rect field = GetFieldRect(row, columnId);
    if (field.IsEmpty()) return;
    // Invalidates a single field without going through InvalidateRows, so it has to respect
    // suspended painting itself.
    if (update_) {
        data_.Invalidate(field);
    } else {
        pendingPaint_ = true;
    }
}

void BrowseBox::Clear() {
    rowCount_ = 0;
    top_ = 0;
    cursor_ = anchor_ = kNoRow;
    selected_.clear();
    UpdateScrollBar();
    // With the top row at 0 this area starts at y 0 and reaches the window's bottom, which wipes
    // all the old rows. The cursor column is kept, as the columns remain.
    InvalidateRows(0, 0);
}

void BrowseBox::SetTopRow(int32_t row) {
    // With 20 rows and 5 whole rows fitting, the last top row is 15. If the rows all fit, it is 0.
    const int32_t last = std::max(0, rowCount_ - std::max(GetVisibleRowCount() - 1, 1));
    row = std::clamp(row, 0, last);
    // The owner is not told when nothing moved; Layout therefore calls TellVisibleRows itself, as
    // a new height changes the count without changing the top row.
    if (row == top_) return;
    top_ = row;
    rowBar_.SetThumbPos(top_);
    if (header_ == nullptr || update_) data_.Invalidate();
    TellVisibleRows();
}

void BrowseBox::TellVisibleRows() { owner_.VisibleRows(top_, GetVisibleRowCount()); }

void BrowseBox::InvalidateRows(int32_t first, int32_t last) {
    if (!update_) {
        pendingPaint_ = true;
        return;
    }
    const Size size = data_.GetOutputSize();
    // Rows above the window start at its top edge: with top row 10, first row 8 gives y 0.
    const int32_t y = std::max(first - top_, 0) * rowHeight_;
    const int32_t bottom = last - top_ + 1 >= 0 ? (last - top_ + 1) * rowHeight_ : 0;
    if (y >= size.height) return;
    data_.Invalidate(Rect{0, y, size.width - 1, std::max(size.height - 1, bottom)});
}

void BrowseBox::SetUpdateMode(bool update) {
    if (update_ == update) return;
    update_ = update;
    if (update_ && pendingPaint_) {
        pendingPaint_ = false;
        data_.Invalidate();
    }
}

// ---- cursor and selection ----

bool BrowseBox::GoToRow(int32_t row) {
    if (row < 0 || row >= rowCount_) return false;
    // The selection follows the cursor unless several rows are selected, in which case it is left
    // alone. This comes before the check for an unchanged row, so going to the current row still
    // selects it.
    if (!MultiSelection() || GetSelectRowCount() <= 1) {
        ClearSelection();
        SelectRow(row);
    }
    anchor_ = row;
    if (row == cursor_) return true;
    const int32_t before = cursor_;
    cursor_ = row;
    if (row < top_) {
        SetTopRow(row);
    } else if (row >= top_ + std::max(GetVisibleRowCount() - 1, 1)) {
        // Scrolls just far enough to make the row the last whole one: with 5 whole rows, going to
        // row 7 from top row 0 makes the top row 3, showing 3 to 7.
        SetTopRow(row - std::max(GetVisibleRowCount() - 1, 1) + 1);
    }
    if (before != kNoRow) InvalidateRows(before, before);
    InvalidateRows(row, row);
    // Comes last, so the owner sees the new row, selection and top row together.
    owner_.CursorMoved();
    return true;
}

bool BrowseBox::GoToColumnId(uint16_t id) {
    if (Find(id) == nullptr) return false;
    if (id == cursorColumn_) return true;
    cursorColumn_ = id;
    if (cursor_ != kNoRow) InvalidateRows(cursor_, cursor_);
    owner_.CursorMoved();
    return true;
}

void BrowseBox::SelectRow(int32_t row, bool select) {
    if (row < 0 || row >= rowCount_ || selected_[row] == select) return;
    selected_[row] = select;
    InvalidateRows(row, row);
}

bool BrowseBox::IsRowSelected(int32_t row) const { return row >= 0 && row < rowCount_ && selected_[row]; }

int32_t BrowseBox::GetSelectRowCount() const {
    return static_cast<int32_t>(std::count(selected_.begin(), selected_.end(), true));
}

void BrowseBox::ClearSelection() {
    for (int32_t row = 0; row < rowCount_; ++row) {
        if (selected_[row]) SelectRow(row, false);
    }
}

void BrowseBox::UserMoveTo(int32_t row, uint16_t modifiers) {
    // Lets the key handling pass rows beyond either end, such as -1 from the first row. The box
    // must have rows, or the upper bound would lie below the lower; HandleDataEvent makes sure of
    // that.
    row = std::clamp(row, 0, rowCount_ - 1);
    if (!MultiSelection() || (modifiers & (kModShift | kModControl)) == 0) {
        // Emptying the selection first makes GoToRow select the target, even when several rows
        // were selected in multi-selection mode.
        ClearSelection();
        GoToRow(row);
        return;
    }
    // Control is tested before shift, so with both held the row is toggled and no range is
    // selected.
    if ((modifiers & kModControl) != 0) {
        SelectRow(row, !IsRowSelected(row));
    } else {
        const int32_t from = anchor_ != kNoRow ? anchor_ : row;
        // The range is built anew from the anchor each time, so it can shrink or turn round: from
        // anchor 4, shift to 7 selects 4 to 7, and shift to 2 then selects 2 to 4.
        ClearSelection();
        for (int32_t r = std::min(from, row); r <= std::max(from, row); ++r) SelectRow(r);
    }
    // GoToRow sets the anchor to the row it goes to, so the old one is saved across the call.
    const int32_t anchor = anchor_;
    GoToRow(row);
    if ((modifiers & kModShift) != 0) anchor_ = anchor;  // a shift range grows from where it started
}

// ---- geometry ----

Rect BrowseBox::GetFieldRect(int32_t row, uint16_t columnId) const {
    const uint16_t position = GetColumnPos(columnId);
    // Admits a row or column that is partly cut off at the bottom or right, as it still has to be
    // painted. With top row 10 and 20-pixel rows, row 12 starts at y 40.
    if (row < top_ || row >= rowCount_ || row >= top_ + GetVisibleRowCount() || position == kAppend ||
        position < scrolled_) {
        return Rect();
    }
    const Point at{ColumnLeft(position), (row - top_) * rowHeight_};
    const Rect field = Rect::FromPosSize(at, {columns_[position].width, rowHeight_});
    return field.left < data_.GetOutputSize().width ? field : Rect();
}

bool BrowseBox::IsFieldVisible(int32_t row, uint16_t columnId) const {
    const Rect field = GetFieldRect(row, columnId);
    const Size size = data_.GetOutputSize();
    // Edges are inclusive, so the last pixel must lie below the width and height.
    return !field.IsEmpty() && field.right < size.width && field.bottom < size.height;
}

int32_t BrowseBox::GetRowAtYPosPixel(int32_t y) const {
    // Negative values are refused before dividing, because integer division rounds towards zero
    // and -5 / 20 would name the top row.
    if (y < 0 || y >= data_.GetOutputSize().height) return kNoRow;
    const int32_t row = top_ + y / rowHeight_;
    return row < rowCount_ ? row : kNoRow;
}

uint16_t BrowseBox::GetColumnAtXPosPixel(int32_t x) const {
    if (x < 0 || x >= data_.GetOutputSize().width) return kNoColumn;
    // Columns scrolled away are skipped, so an x in the window cannot match one of them.
    for (size_t position = scrolled_; position < columns_.size(); ++position) {
        const int32_t left = ColumnLeft(position);
        if (x >= left && x < left + columns_[position].width) return columns_[position].id;
    }
    return kNoColumn;
}

// ---- layout, painting, input ----

void BrowseBox::Layout() {
    // Layout can run inside itself: UpdateScrollBar calls it when the bar toggles. The depth count
    // lets the outermost run alone report the toggle, after both windows have their final places.
    ++layoutDepth_;
    const Size size = window_.GetOutputSize();
    const int32_t headerHeight = header_ ? rowHeight_ + kHeaderExtra : 0;
    const int32_t barWidth = barShown_ ? Settings::GetScrollBarSize() : 0;
    const int32_t width = std::max(size.width - barWidth, 0);
    if (header_) {
        Window bar = header_->GetWindow();
        bar.SetPosSize(0, 0, width, headerHeight);
    }
    const int32_t top = headerHeight + bandHeight_;
    data_.SetPosSize(0, top, width, std::max(size.height - top, 0));
    if (barWidth > 0) rowBar_.SetPosSize(width, top, barWidth, std::max(size.height - top, 0));
    // A taller box at the end of the rows shows more of them above, not
    // blank rows below.
    SetTopRow(top_);
    UpdateScrollBar();
    TellVisibleRows();
    if (--layoutDepth_ > 0 || !barToggled_) return;
    // Cleared even when a window resize is under way, because BoxHandler then calls TellResized
    // itself and the owner should not hear the same toggle again later.
    barToggled_ = false;
    // The columns the owner laid out for the old width would run past the
    // bar or leave its room empty.
    if (!resizing_) TellResized();
}

void BrowseBox::TellResized() {
    // The owner may change rows inside Resized, which can toggle the bar and come back here. The
    // inner call leaves a mark and the outer one repeats, so calls do not nest. The loop ends once
    // a call leaves the mark unset, so the owner's reaction has to settle.
    if (telling_) {
        tellAgain_ = true;
        return;
    }
    telling_ = true;
    do {
        tellAgain_ = false;
        owner_.Resized();
    } while (tellAgain_);
    telling_ = false;
}

void BrowseBox::UpdateScrollBar() {
    const int32_t visible = std::max(GetVisibleRowCount() - 1, 1);
    rowBar_.SetRange(0, rowCount_);
    rowBar_.SetVisibleSize(visible);
    rowBar_.SetPageSize(visible);
    rowBar_.SetThumbPos(top_);
    const bool needed = rowCount_ > visible;
    if (needed != barShown_) {
        // Set before Layout, whose own UpdateScrollBar then finds nothing to change. The bar takes
        // width but no height, so the rows that fit stay the same and the nesting stops there.
        barShown_ = needed;
        barToggled_ = true;
        rowBar_.Show(needed);
        Layout();
    }
}

void BrowseBox::PaintRows(OutputDevice& device, const Rect& area) {
    // The background is painted even while updates are suspended, so the window is not left
    // unpainted; the rows follow with the repaint on resume.
    owner_.PaintDataWindow(device, area);
    if (!update_) {
        pendingPaint_ = true;
        return;
    }
    const StyleSettings style = Settings::GetStyle();
    const bool focused = data_.HasFocus();
    const int32_t width = data_.GetOutputSize().width;
    const int32_t last = std::min(rowCount_, top_ + GetVisibleRowCount());
    for (int32_t row = top_; row < last; ++row) {
        const Rect line = Rect::FromPosSize({0, (row - top_) * rowHeight_}, {std::max(width, 1), rowHeight_});
        if (Rect(line).Intersect(area).IsEmpty()) continue;
        const bool selected = selected_[row];
        if (selected) {
            const Color back = focused ? style.highlight : style.inactiveSelection;
            device.SetFillColor(back);
            device.SetLineColor(back);
            device.DrawRect(line);
        }
        device.SetTextColor(selected ? (focused ? style.highlightText : style.inactiveSelectionText) : style.fieldText);
        // The owner has to be on the row before its fields are asked for. A refused row keeps its
        // background, or selection colour, but gets neither fields nor cursor.
        if (!owner_.SeekRow(row)) continue;
        const bool cursorUnder = owner_.PaintsCursorUnderFields();
        if (row == cursor_ && cursorUnder) owner_.PaintCursor(device, line);
        for (size_t position = scrolled_; position < columns_.size(); ++position) {
            const Rect field = GetFieldRect(row, columns_[position].id);
            if (!field.IsEmpty() && !Rect(field).Intersect(area).IsEmpty()) owner_.PaintField(device, field, columns_[position].id);
        }
        if (row == cursor_ && !cursorUnder) owner_.PaintCursor(device, line);
    }
}

bool BrowseBox::HandleDataEvent(const Event& event) {
    switch (event.kind) {
        case EventKind::kMouseButtonDown: {
            if ((event.mouse.code & (kMouseLeft | kMouseRight)) == 0) return false;
            data_.GrabFocus();
            const int32_t row = GetRowAtYPosPixel(event.mouse.y);
            const uint16_t column = GetColumnAtXPosPixel(event.mouse.x);
            // Column first, then row: a press that changes both can call CursorMoved twice, the
            // first time with the new column and the old row. A press right of the last column
            // still moves the row.
            if (column != kNoColumn) GoToColumnId(column);
            if (row != kNoRow) UserMoveTo(row, event.mouse.code);
            return row != kNoRow || column != kNoColumn;
        }
        case EventKind::kKeyInput: {
            if (rowCount_ == 0) return false;
            const uint16_t key = event.key.code & kKeyMask;
            const uint16_t modifiers = event.key.code & ~kKeyMask;
            // A page is the number of whole rows, so a row cut off at the bottom is not skipped.
            const int32_t page = std::max(GetVisibleRowCount() - 1, 1);
            const int32_t at = cursor_ != kNoRow ? cursor_ : 0;
            switch (key) {
                case kKeyDown: UserMoveTo(at + 1, modifiers); return true;
                case kKeyUp: UserMoveTo(at - 1, modifiers); return true;
                case kKeyPageDown: UserMoveTo(at + page, modifiers); return true;
                case kKeyPageUp: UserMoveTo(at - page, modifiers); return true;
                case kKeyHome: UserMoveTo(0, modifiers); return true;
                case kKeyEnd: UserMoveTo(rowCount_ - 1, modifiers); return true;
                case kKeyLeft:
                case kKeyRight: {
                    const uint16_t position = GetColumnPos(cursorColumn_);
                    if (position == kAppend) return false;
                    const int32_t next = position + (key == kKeyRight ? 1 : -1);
                    // At the first or last column the key is still taken, though nothing moves.
                    if (next < 0 || next >= static_cast<int32_t>(columns_.size())) return true;
                    GoToColumnId(columns_[next].id);
                    return true;
                }
                default:
                    return false;
            }
        }
        case EventKind::kCommand:
            if (event.command.code == kCommandStartAutoScroll) {
                // The middle button pans the rows, and the columns where they scroll.
                const uint16_t directions =
                    static_cast<uint16_t>(kAutoScrollVertical | ((mode_ & kModeScrollColumns) != 0 ? kAutoScrollHorizontal : 0));
                (void)StartAutoScroll(data_, {event.command.x, event.command.y}, directions);
                return true;
            }
            if (event.command.code == kCommandAutoScroll) {
                // Our own panning, or handed on by a window beside that
                // scrolls with the rows.
                const bool across = (event.command.flags & kAutoScrollHorizontal) != 0 && event.command.deltaX != 0 &&
                                    (mode_ & kModeScrollColumns) != 0;
                if ((event.command.flags & kAutoScrollVertical) == 0 && !across) return false;
                if (across) ScrollColumns(event.command.deltaX);
                if ((event.command.flags & kAutoScrollVertical) != 0) SetTopRow(top_ + event.command.deltaY);
                return true;
            }
            if (event.command.code != kCommandWheel) return false;
            // Only the scrolling wheel moves: a sideways one the columns
            // (where they scroll), an upright one the rows. Zoom and view-step
            // turns are the owner's; left to the box they do nothing.
            if (event.command.mode != kWheelScroll) return true;
            if ((event.command.flags & kWheelHorizontal) != 0) {
                ScrollColumns(-event.command.delta);
            } else {
                // A positive delta moves towards the first row: a delta of 2 at top row 10 gives
                // 4. SetTopRow clamps what goes past either end.
                SetTopRow(top_ - event.command.delta * kWheelRows);
            }
            return true;
        case EventKind::kFocusIn:
        case EventKind::kFocusOut:
            if (cursor_ != kNoRow) InvalidateRows(cursor_, cursor_);
            return false;
        default:
            return false;
    }
}

}  // namespace gui
