/*
 * Ties the month grid to its view: it chooses the shown dates for a single month (kind 2) or
 * several weeks (kind 4), places entries in the day cells, answers hit tests and runs the in-place
 * title editor. Options flow in through the owner view and are written back on a change of kind
 * and on destruction. The cursor is carried across a relayout as dates, because cell indices
 * belong to one grid. Entry placement shares each cell's used lines, so clearing comes first, then
 * day entries, then timed ones. The title editor shares editingTitle and selectedPiece with the
 * layout, and the flag decides who handles keys.
 */
#include "client/views/month/TwMonthSheet.h"

#include <algorithm>
#include <vector>

#include "client/browsers/TwCalendarControl.h"
#include "client/frame/TwFrame.h"
#include "client/options/TwEventViewOptions.h"
#include "client/options/TwMonthViewOptions.h"
#include "client/views/month/MonthDates.h"
#include "client/views/month/TwMonthLayout.h"
#include "client/views/month/TwMonthPainter.h"
#include "client/views/month/TwMonthViewBase.h"
#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"
#include "platform/gui/international.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/settings.h"

using tools::Date;
using tools::DateTime;

namespace {

// Stands for "no inner area": it lies left of and above the view's origin, so a point inside the
// view does not hit it.
constexpr gui::Rect kOutside{-10, -10, -10, -10};

}  // namespace

// The order matters: the kind decides which options are found, the options supply the stored
// weeks, and the font gives the text height that the line sizes are built from. The startup
// callback captures this, so it must not run before the members it uses are set.
TwMonthSheet::TwMonthSheet(TwMonthViewBase& owner, TwMonthLayout& layout, const gui::Window& viewWindow,
                           const gui::Font& font, const CDateList& dates, uint8_t compression, uint8_t displayStyle,
                           uint8_t kind, bool align)
    : TwMonthEditSheet(owner, layout, viewWindow, [this] { OnStartup(); }), ownerView(&owner),
      viewWindow_(viewWindow) {
    weekLabel = binding::Narrow(TwResId(kWeekLabelText).LoadUString()) + " ";
    // Any kind other than 4 is taken as 2, here and in SetKind, so the rest of the code needs to
    // tell just two kinds apart.
    viewKind = kind == 4 ? 4 : 2;
    SetFirstWeekday(owner.GetFirstWeekday());
    (void)SetCompression(compression == 1, compression == 2, true);
    SetDisplayStyle(displayStyle);
    FindMonthOptions();
    (void)TwMonthGrid::ReadOptionValues(owner.viewOptions);

    const Date first = dates.Count() > 0 ? dates.At(0) : Date::Today();
    CDateList working(0, 5);
    (void)working.InsertMany(dates.Dates().data(), dates.Count(), 0);
    // Stored weeks are loaded into the working list and then moved to the week of the first given
    // date; an empty list is left for the fallback below.
    if (viewKind == 4) {
        LoadMonthDates(working);
        Date week = first;
        if (working.Count() > 0) working.MoveToWeekOf(week, GetFirstWeekday());
    }
    // A single month is shown whole when align is set or no dates came in. Otherwise the given
    // dates are kept, and an empty multi-week list falls back to the first date, so the grid has
    // at least one day to show.
    if (viewKind == 2 && (align || working.Count() == 0)) {
        ShowMonthOf(first);
    } else {
        if (working.Count() == 0) (void)working.Insert(first, 0);
        SetShownDates(working);
    }
    const Date cursor = align ? first : GetFirstShownDate();
    SelectDateRange(cursor, cursor);

    cellFont = font;
    SetCellFont(font);
    // Runs after SetCellFont and before linePitch is worked out, since it sets lineHeight. The
    // pitch adds two pixels, which keeps entries on neighbouring lines apart.
    SetTextHeight(GetTextHeight());
    linePitch = lineHeight + 2;
    titleIndent = 4;
    SyncCalendarControl(0);
}

// Writes through ownerView, so the view and its option sets must still be alive when the sheet is
// destroyed.
TwMonthSheet::~TwMonthSheet() { WriteOptions(); }

// ---- the kinds ----

void TwMonthSheet::SetKind(uint8_t kind, Date date, bool force) {
    // With force the same kind is rebuilt too, which moves the view to another date.
    kind = kind == 4 ? 4 : 2;
    if (!force && viewKind == kind) return;
    DateTime first;
    (void)GetCursorStartDate(first);
    // The cursor is remembered as dates, because after the relayout the same cell index can stand
    // for another day.
    const DateTime last = GetCursorDateTime();
    const bool wasShown = cursorShown != 0;
    if (wasShown) ClearCellSelection();
    if (kind == viewKind) {
        BuildDatesAround(shownDates, date);
    } else {
        // Must come before viewKind changes: WriteOptions stores the week dates only for kind 4,
        // and monthOptions still points to the old kind's set.
        WriteOptions();
        viewKind = kind;
        BuildDatesAround(shownDates, date);
        FindMonthOptions();
        (void)ReadOptionValues();
    }
    ownerView->Relayout();
    RestoreCursor(first.GetDate(), last.GetDate(), wasShown);
    SyncCalendarControl(0);
}

// The two kinds treat the list differently: a month is built afresh from the date, while weeks are
// the present list moved to it, so an empty list stays empty.
void TwMonthSheet::BuildDatesAround(CDateList& list, Date date) {
    if (viewKind == 2) BuildMonthDates(list, date);
    else BuildWeekDates(list, date);
}

void TwMonthSheet::BuildMonthDates(CDateList& list, Date date) {
    // A single month shows every weekday.
    (void)SetWeekdayMask(kAllWeekdays);
    monthdates::BuildMonthDates(list, date, GetFirstWeekday());
}

void TwMonthSheet::BuildWeekDates(CDateList& list, Date date) {
    // A mask without weekdays would leave no column; it is ignored.
    const TwEventViewOptions* options = ownerView->viewOptions;
    if (monthOptions != nullptr && options != nullptr) (void)SetWeekdayMask(options->WeekDays);
    // Without option sets the weeks still go to the date.
    if (list.Count() > 0) list.MoveToWeekOf(date, GetFirstWeekday());
}

// Call after the relayout: SelectDateRange turns the dates back into cells of the new grid, and
// the marking then uses the cell indices it set.
void TwMonthSheet::RestoreCursor(Date first, Date last, bool show) {
    SelectDateRange(first, last);
    if (show) MarkCellsSelected(cursorStart, cursorEnd);
}

// ---- options ----

void TwMonthSheet::FindMonthOptions() {
    const binding::UString name(viewKind == 4 ? kMultiWeekOptionsName : kSingleMonthOptionsName);
    // Each kind has its own named set. The result is null when none is found or it is of another
    // type, so users of monthOptions must allow for null.
    monthOptions = dynamic_cast<TwMonthViewOptions*>(ownerView->GetFrame().FindOptions(name, TwFrame::OptionSlot::kHolder));
}

void TwMonthSheet::LoadMonthDates(CDateList& list) const {
    (void)monthdates::LoadMonthDates(monthOptions, list, GetFirstWeekday(),
                                     static_cast<uint16_t>(std::max(CountShownWeekdays(), uint16_t{1})));
}

void TwMonthSheet::StoreMonthDates() const {
    // The column count is raised to at least 1, so a sheet without a laid-out grid does not pass
    // on zero days per row; LoadMonthDates does the same with the weekday count.
    monthdates::StoreMonthDates(monthOptions, shownDates, static_cast<uint16_t>(std::max(cellsPerRow, 1)));
}

bool TwMonthSheet::ReadOptionValues() { return TwMonthGrid::ReadOptionValues(ownerView->viewOptions); }

void TwMonthSheet::ReadOptions() {
    DateTime first;
    (void)GetCursorStartDate(first);
    const DateTime last = GetCursorDateTime();
    const bool wasShown = cursorShown != 0;
    if (wasShown) ClearCellSelection();
    // The relayout is skipped when no value changed, but the cursor is restored either way, as its
    // marking was cleared above.
    if (ReadOptionValues()) ownerView->Relayout();
    RestoreCursor(first.GetDate(), last.GetDate(), wasShown);
}

void TwMonthSheet::WriteOptions() const {
    TwMonthGrid::WriteOptions(ownerView->viewOptions);
    if (viewKind == 4) StoreMonthDates();
}

// ---- texts ----

void TwMonthSheet::SetTextHeight(int32_t height) {
    // Text of 13 pixels with a margin of 1 gives lines and headers of 15 and a quarterLine of 3,
    // the width of the grip zones at an entry's ends.
    const int32_t a = height + 2 * textMargin;
    headerHeight = lineHeight = a;
    quarterLine = a / 4;
}

// Tries the forms from level down and returns the first that fits: 3 is week and long month name,
// 2 week and short name, 1 short name without week, 0 the bare day number. Level 0 is accepted
// even when too wide, which ends the loop before the unsigned level could wrap.
uint16_t TwMonthSheet::FormatRowTitle(const TwMonthDayCell& cell, uint16_t level, const gui::Font& font,
                                      int32_t width, std::string& weekText, std::string& dayText) const {
    const gui::International international = gui::Settings::GetInternational();
    const uint16_t week = gui::GetWeekOfYear(cell.date, GetFirstWeekday(), ownerView->weekCountStart);
    const std::string day = std::to_string(cell.date.GetDay());
    const auto month = static_cast<uint16_t>(cell.date.GetMonth());
    weekText = weekLabel + std::to_string(week) + " ";
    for (level = std::min<uint16_t>(level, 3);; --level) {
        bool fits = true;
        switch (level) {
            case 3:
            case 2:
                dayText = international.GetMonthName(month, level == 3) + " " + day;
                fits = MeasureText(font, weekText) + MeasureText(font, dayText) <= width;
                break;
            case 1:
                weekText.clear();
                dayText = international.GetMonthName(month, false) + " " + day;
                fits = MeasureText(font, dayText) <= width;
                break;
            default:
                weekText.clear();
                dayText = day;
                break;
        }
        if (fits || level == 0) return level;
    }
}

// Two passes give the row titles a common form. The first carries the level from row to row, so it
// can only fall; the second writes the texts starting at the level reached. If one row needs level
// 1, rows that had room for 3 also start at 1.
void TwMonthSheet::FormatRowTitles() {
    if (columnX.size() < 2) return;
    const int32_t width = columnX[1] - columnX[0] - 6;
    if (width <= 0) return;
    // Measured as painted: today's date in the emphasised font.
    gui::Font font = cellFont;
    // The wider emphasised font is used for the whole measurement if today starts a row, so that
    // row's title also fits when painted.
    const Date today = Date::Today();
    for (const auto& cell : dayCells)
        if (cell->isRowStart && cell->date == today) font = TwMonthPainter::EmphasisedFont(cellFont);
    uint16_t level = 3;
    std::string weekText;
    std::string dayText;
    for (size_t k = dayCells.size(); k-- > 0 && level > 0;)
        if (dayCells[k]->isRowStart) level = FormatRowTitle(*dayCells[k], level, font, width, weekText, dayText);
    for (const auto& cell : dayCells)
        if (cell->isRowStart) (void)FormatRowTitle(*cell, level, font, width, cell->weekText, cell->dayText);
}

// Has to run before entries are placed anew; otherwise lines taken in the previous round would
// push timed entries down.
void TwMonthSheet::ClearUsedLines() {
    for (const auto& cell : dayCells) cell->usedLines.clear();
}

// ---- entries ----

gui::Rect TwMonthSheet::GetInnerRect(const gui::Rect& rect) const {
    if (rect.IsEmpty()) return kOutside;
    const gui::Rect inner{rect.left + textMargin, rect.top + textMargin, rect.right - textMargin,
                          rect.bottom - textMargin};
    return inner.IsEmpty() ? kOutside : inner;
}

// Places an all-day bar in its given lane, from its first shown day to its last. The rectangle
// joins the left edge of one cell to the right edge of another, so both days must lie in the same
// row. An empty result means no shown day or no room.
gui::Rect TwMonthSheet::GetDayEntryRect(const TwEventPiece& piece) {
    gui::Rect empty;
    Date s = piece.StartDate;
    // A start on a hidden weekday moves to the next shown day; if that lies past the piece's end,
    // there is nothing to draw.
    if (!IsDateShown(s)) s = FirstShownOnOrAfter(s);
    if (!IsDateShown(s) || s > piece.EndDate) return empty;
    const TwMonthDayCell* cell = GetCellOfDate(s);
    if (cell == nullptr) return empty;
    const int32_t limit = GetContentBottom(cell->rect.bottom);
    // Lane 2 with a pitch of 17, a cell top of 100 and a header of 15 gives 34 + 100 + 15 + 2 =
    // 151. A line height of 15 ends at 166, and a content limit of 160 cuts that to 159.
    const int32_t top = piece.Lane * linePitch + cell->rect.top + headerHeight + 1 + 1;
    if (top > limit) return empty;
    int32_t bottom = top + lineHeight;
    if (bottom >= limit) bottom = limit - 1;
    // The lane is marked in each shown day the bar covers, which makes TakeFreeLine pass over it
    // when timed entries follow.
    for (const auto& c : dayCells)
        if (c->date >= piece.StartDate && c->date <= piece.EndDate) c->MarkLineUsed(piece.Lane);
    Date e = piece.EndDate;
    if (!IsDateShown(e)) e = LastShownOnOrBefore(e);
    const TwMonthDayCell* last = GetCellOfDate(e);
    if (last == nullptr) return empty;
    return {cell->rect.left + barInset, top, last->rect.right - barInset, bottom};
}

// Unlike a day entry, whose lane is given, a timed one gets its lane here from the cell's free
// lines. The order of calls is therefore the order from top to bottom, and a line is taken even
// when the entry then finds no room.
gui::Rect TwMonthSheet::GetTimedEntryRect(TwEventPiece& piece) {
    TwMonthDayCell* cell = IsDateShown(piece.StartDate) ? GetCellOfDate(piece.StartDate) : nullptr;
    if (cell == nullptr) return {};
    piece.Lane = cell->TakeFreeLine();
    const int32_t limit = GetContentBottom(cell->rect.bottom);
    const int32_t top = piece.Lane * linePitch + cell->rect.top + headerHeight + 1 + 1;
    if (top > limit) return {};
    return {cell->rect.left + 1, top, cell->rect.right - 1, std::min(top + lineHeight, limit)};
}


// ---- the small calendar ----

void TwMonthSheet::SyncCalendarControl(int16_t direction) {
    if (TwCalendarControl* calendar = ownerView->GetCalendarControl()) calendar->SetSelectedDates(shownDates, direction);
}

// Runs from the callback given to the base sheet and brings the small calendar to the shown dates;
// without a calendar there is nothing to do.
void TwMonthSheet::OnStartup() {
    TwCalendarControl* calendar = ownerView->GetCalendarControl();
    if (calendar == nullptr) return;
    calendar->SetSelectedDates(shownDates, -1);
    (void)calendar->ShowSelection(-1);
}

// ---- hit tests ----

TwMonthDayCell* TwMonthSheet::CellAt(gui::Point point) const {
    // Searched from the back, so where two cells share a border point the later cell wins.
    for (size_t k = dayCells.size(); k-- > 0;)
        if (dayCells[k]->rect.Contains(point)) return dayCells[k].get();
    return nullptr;
}

Date TwMonthSheet::DateAt(gui::Point point) const {
    const TwMonthDayCell* cell = CellAt(point);
    // Outside the cells a default Date comes back, which callers must tell from a real day.
    return cell != nullptr ? cell->date : Date();
}

uint16_t TwMonthSheet::IndexOfCell(const TwMonthDayCell* cell) const {
    // The search stops short of 0xFFFF, because that value is the answer for "not found".
    for (size_t k = 0; k < dayCells.size() && k < 0xFFFF; ++k)
        if (dayCells[k].get() == cell) return static_cast<uint16_t>(k);
    return 0xFFFF;
}

bool TwMonthSheet::IsInTitle(const TwMonthDayCell& cell, gui::Point point) const {
    return GetTitleRect(cell.rect).Contains(point);
}

bool TwMonthSheet::IsOverDayNumber(const TwMonthDayCell& cell, gui::Point point) const {
    gui::Rect title = GetTitleRect(cell.rect);
    // The number sits at the right end of the title, so a strip as wide as "31" is tested, cut at
    // the title's left edge when the cell is narrower.
    title.left = std::max(title.left, title.right - MeasureText(cellFont, "31"));
    return title.Contains(point);
}

bool TwMonthSheet::IsOverEntryText(gui::Point point, const TwEventPiece& piece) const {
    return GetInnerRect(piece.Rect).Contains(point);
}

bool TwMonthSheet::IsPointInGrid(gui::Point point) const {
    if (columnX.empty() || rowY.empty()) return false;
    // The edge lists hold one more entry than there are columns or rows; the emptiness test above
    // keeps size() - 1 from wrapping, and the minimum keeps the index inside the list.
    const size_t columns = std::min(static_cast<size_t>(std::max(columnCount, 0)), columnX.size() - 1);
    const size_t rows = std::min(static_cast<size_t>(std::max(rowCount, 0)), rowY.size() - 1);
    return point.x >= columnX[0] && point.x <= columnX[columns] && point.y >= rowY[0] && point.y <= rowY[rows];
}

// Only the first piece of an event carries its real start, so a piece continued from an earlier
// one has no start grip; IsOverEndEdge applies the same rule to the last piece.
bool TwMonthSheet::IsOverStartEdge(gui::Point point, const TwEventPiece& piece) const {
    return piece.Previous == nullptr && piece.Rect.Contains(point) && point.x < piece.Rect.left + quarterLine;
}

bool TwMonthSheet::IsOverEndEdge(gui::Point point, const TwEventPiece& piece) const {
    return piece.Next == nullptr && piece.Rect.Contains(point) && point.x > piece.Rect.right - quarterLine;
}

bool TwMonthSheet::IsOverStartTime(gui::Point point, const TwEventPiece& piece) const {
    if (piece.Previous != nullptr || !piece.Rect.Contains(point)) return false;
    const gui::Rect inner = GetInnerRect(piece.Rect);
    const int32_t w = inner.GetWidth();
    gui::OutputDevice device(viewWindow_);
    device.SetFont(cellFont);
    const int32_t t = TwMonthPainter::GetTimeColumnWidth(device, showEndTimes != 0);
    int32_t limit = inner.left + w / 2;
    // For an inner width of 100 a column must be narrower than 51. If both times need 40, the zone
    // ends 39 pixels in; if they need 60 but the start alone needs 30, it ends 29 in. When neither
    // fits, the left half counts.
    if (t < w / 2 + 1) {
        limit = inner.left + t - 1;
    } else if (showEndTimes != 0) {
        const int32_t t1 = TwMonthPainter::GetTimeColumnWidth(device, false);
        if (t1 < w / 2 + 1) limit = inner.left + t1 - 1;
    }
    return point.x <= limit;
}

void TwMonthSheet::SelectSingleCell(const TwMonthDayCell* cell) {
    // A cell that is not in the grid gives index 0xFFFF, which OnCellMarked ignores.
    const uint16_t i = IndexOfCell(cell);
    MarkCellsSelected(i, i);
    cursorCell = i;
}

void TwMonthSheet::OnCellMarked(uint16_t index) {
    if (index < dayCells.size()) viewWindow_.Invalidate(GetTitleRect(dayCells[index]->rect));
}

void TwMonthSheet::OnCursorChanged() {
    if (ownerView != nullptr) ownerView->Invalidate(binding::UString(u".rox:Paste"));
}

// ---- title editing ----

void TwMonthSheet::BeginTitleEdit(TwEventPiece& piece, const gui::KeyEvent* key) {
    // Comes before the permission test, so an event that may not be changed is still painted as
    // selected.
    ownerView->PaintEventPieces(piece, true, false);
    if (!ownerView->MayModify(&piece) || !PlaceTitleEditor(piece)) return;
    titleEditEngine->SetText(binding::Narrow(piece.Title));
    // What is typed adds to the title, never goes before it.
    titleEditView->MoveCursorToEnd();
    const gui::Color light = TwMonthPainter::GetStyleColors().light;
    gui::Window editor = titleEditWindow.GetWindow();
    editor.SetBackground(light);
    titleEditView->SetBackground(light);
    // Set before the editor is shown and focused, so code that runs on the focus change already
    // finds an edit open.
    layoutRef->editingTitle = 1;
    titleEditView->Refresh();
    editor.Show();
    editor.GrabFocus();
    // Passes on the key that opened the editor, so the first typed character is not lost.
    if (key != nullptr) (void)titleEditView->KeyInput(*key);
}

// Takes the typed title over first, then closes the editor, and commits last. Without an open
// edit, a selected piece or permission it does nothing, so a repeated call is harmless.
void TwMonthSheet::EndTitleEdit(bool commit, bool deselect, bool selectCells) {
    TwMonthLayout& layout = *layoutRef;
    TwEventPiece* piece = layout.selectedPiece;
    if (layout.editingTitle == 0 || piece == nullptr || !ownerView->MayModify(piece)) return;
    TakeEditedTitle(*piece);
    // Closed before the focus moves, so a focus change finds no edit to end.
    layout.editingTitle = 0;
    gui::Window editor = titleEditWindow.GetWindow();
    // The focus is moved only if it lies within the view; a window elsewhere that has just taken
    // it keeps it.
    if (viewWindow_.ContainsFocus()) viewWindow_.GrabFocus();
    editor.Show(false);
    TwEventPiece& first = *piece->GetFirstPiece();
    if (selectCells) SelectEventCells(first.GetStart().GetDate(), first.GetEnd().GetDate());
    if (deselect) ownerView->PaintEventPieces(first, false, false);
    if (commit) layout.CommitSelected(&first);
}

// Closes the editor without reading its text, so what was typed is dropped; EndTitleEdit is the
// way to keep it.
void TwMonthSheet::HideTitleEditor() {
    layoutRef->editingTitle = 0;
    gui::Window editor = titleEditWindow.GetWindow();
    if (editor.HasFocus()) viewWindow_.GrabFocus();
    editor.Show(false);
}

void TwMonthSheet::TakeEditedTitle(TwEventPiece& piece) {
    if (!ownerView->MayModify(&piece)) return;
    const binding::UString title = binding::Wide(titleEditEngine->GetText());
    // An unchanged title is not set again, so opening and closing the editor alone does not alter
    // the event.
    if (title != piece.Title) layoutRef->SetTitle(title, piece);
}

void TwMonthSheet::FinishPiece(TwEventPiece& piece) {
    // An open edit is ended instead, which commits the layout's selected piece along with its
    // typed title.
    if (layoutRef->editingTitle != 0) {
        EndTitleEdit(true, false, true);
        return;
    }
    TwEventPiece& first = *piece.GetFirstPiece();
    SelectEventCells(first.GetStart().GetDate(), first.GetEnd().GetDate());
    layoutRef->CommitSelected(&first);
}

// Puts the editor over the first piece whose start day is shown, beside the time columns of a
// timed entry. It returns false when there is no room; giveUp has then already finished the piece,
// unless it is a new event not yet being edited.
bool TwMonthSheet::PlaceTitleEditor(TwEventPiece& piece) {
    // An unsaved event that cannot take its editor stays selected for the
    // user to see; finishing it would drop it at once.
    const auto giveUp = [&] {
        const bool newAndClosed = layoutRef->editingTitle == 0 && layoutRef->isNewPiece != 0 &&
                                  piece.GetFirstPiece() == layoutRef->selectedPiece;
        if (!newAndClosed) FinishPiece(piece);
        return false;
    };
    TwEventPiece* shown = &piece;
    while (shown != nullptr && !IsDateShown(shown->StartDate)) shown = shown->Next;
    const TwMonthDayCell* cell = shown != nullptr ? GetCellOfDate(shown->StartDate) : nullptr;
    gui::Rect inner = shown != nullptr ? GetInnerRect(shown->Rect) : kOutside;
    if (inner == kOutside) inner = gui::Rect{};  // nothing left inside the entry
    // The editor is at least as tall as its text: 12 inner pixels and a text of 20 give 20, which
    // is refused if it would pass the cell's content bottom.
    const int32_t h = std::max(inner.bottom - inner.top + 1, titleEditEngine->GetTotalHeight());
    if (cell == nullptr || inner.IsEmpty() || inner.top + h - 1 > GetContentBottom(cell->rect.bottom))
        return giveUp();
    inner.bottom = inner.top + h - 1;
    int32_t w = inner.right - inner.left + 1;
    if (shown->DayEvent == 0) {
        const gui::OutputDevice device(viewWindow_);
        const int32_t withEnd = TwMonthPainter::GetTimeColumnWidth(device, showEndTimes != 0);
        const int32_t startOnly = TwMonthPainter::GetTimeColumnWidth(device, false);
        // Must agree with the painted columns. With w = 101 the limit is 51: if both times need 60
        // and the start alone 32, the indent is 32, leaving an editor 69 wide.
        int32_t indent = titleIndent;
        if (w / 2 + 1 > withEnd) indent = withEnd;
        else if (showEndTimes != 0 && w / 2 + 1 > startOnly) indent = startOnly;
        inner.left += indent;
        w -= indent;
    }
    if (w <= 0) return giveUp();
    titleEditEngine->SetPaperSize({w, h});
    const gui::Rect area{0, 0, inner.right - inner.left, inner.bottom - inner.top};
    titleEditView->SetWindowArea(area);
    titleEditView->SetDocArea(area);
    // The editor window has no border of its own.
    titleEditWindow.GetWindow().SetPosSize(inner.left, inner.top, w, h, gui::kPosSizeAll);
    return true;
}

// Moves an open editor to its entry's present place. If the entry no longer has room,
// PlaceTitleEditor ends the edit and commits the text.
void TwMonthSheet::ReplaceTitleEditor() {
    if (layoutRef->editingTitle != 0 && layoutRef->selectedPiece != nullptr)
        (void)PlaceTitleEditor(*layoutRef->selectedPiece);
}

bool TwMonthSheet::TitleEditKey(const gui::KeyEvent& key) {
    TwMonthLayout& layout = *layoutRef;
    // Without an open edit the keys belong to the view.
    if (layout.editingTitle == 0) return ownerView->KeyInput(key);
    switch (key.code & 0x0FFF) {
        case gui::kKeyReturn: EndTitleEdit(true, false, true); return true;
        case gui::kKeyTab:
            EndTitleEdit(true, false, false);
            // The edit is already closed here, so the view handles Tab as it would without an
            // editor.
            return ownerView->KeyInput(key);
        case gui::kKeyEscape:
            // Escape removes an event that is still new. Its dates are read and its cells selected
            // first, because the piece must not be used after RemovePiece.
            if (layout.isNewPiece != 0 && layout.selectedPiece != nullptr) {
                TwEventPiece& first = *layout.selectedPiece->GetFirstPiece();
                SelectEventCells(first.GetStart().GetDate(), first.GetEnd().GetDate());
                SelectCursorCell();
                layout.RemovePiece(&first);
            } else {
                // An existing event keeps its old title: the editor closes without its text being
                // taken, and the commit follows.
                HideTitleEditor();
                if (layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
            }
            return true;
        default: return titleEditView->KeyInput(key);
    }
}

bool TwMonthSheet::IsInCellSelection(gui::Point point) const {
    if (cursorShown == 0) return false;
    const TwMonthDayCell* cell = CellAt(point);
    if (cell == nullptr || cursorStart >= dayCells.size() || cursorEnd >= dayCells.size()) return false;
    // Compares dates, not indices, with both ends included; an end index outside the grid was
    // ruled out above.
    return dayCells[cursorStart]->date <= cell->date && cell->date <= dayCells[cursorEnd]->date;
}
