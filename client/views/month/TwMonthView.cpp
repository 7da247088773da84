#include "client/views/month/TwMonthView.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "client/frame/TwFrame.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/session/TwClientSession.h"
#include "client/options/TwEventViewOptions.h"
#include "client/options/TwMonthViewOptions.h"
#include "client/views/common/TwEventPieceList.h"
#include "client/views/common/TwEventRangeCache.h"
#include "client/views/month/MonthDates.h"
#include "core/values/TwLibraryServices.h"
#include "client/frame/WeekArithmetic.h"
#include "platform/gui/event.h"
#include "platform/gui/image.h"
#include "platform/gui/input_forward.h"
#include "platform/gui/scroll_bar_ends.h"
#include "platform/gui/window_follow.h"

using tools::Date;
using tools::DateTime;

TwMonthView::TwMonthView(TwFrame& frame, const gui::Window& host, uint32_t style, const LocalDataViewRef& dataView,
                         const UString& calendarPath, const CDateList& dates, uint8_t compression,
                         uint8_t displayStyle, uint8_t kind, bool align)
    : TwMonthViewBase(frame, dataView, calendarPath),
      TwRunningOptionsListener(frame.GetRunningOptionsState()),
      window_(gui::Window::Create(gui::WindowKind::kChild, host, style)),
      layout(*this, painter, window_, window_.GetFont(), dates, compression, displayStyle, kind, align) {
    window_.SetHandler(this);
    painter.Start(layout, layout.GetShownDates(), dataView, calendarPath);

    vScrollBar.Create(window_);
    prevButton = gui::Window::Create(gui::WindowKind::kImageButton, window_, kButtonStyle);
    nextButton = gui::Window::Create(gui::WindowKind::kImageButton, window_, kButtonStyle);
    vScrollBar.bar.SetScrollHandler([this] { OnScroll(); });
    vScrollBar.bar.SetEndScrollHandler([this] { OnScrollEnd(); });
    // A line step at an end of the period still moves a week.
    gui::SetEndStepHandler(vScrollBar.bar,
                           [this](gui::ScrollStep step) { ScrollWeeks(step == gui::ScrollStep::kLineUp ? -1 : 1); });
    prevButton.SetClickHandler([this] { OnStepButton(prevButton); });
    nextButton.SetClickHandler([this] { OnStepButton(nextButton); });

    SetScrollRange(viewOptions != nullptr ? monthdates::StoredScrollMonths(viewOptions->ScrollBarRangeInMonths) : 12,
                   false);

    if (const tools::ResourceManager* resources = GetResourceManager()) {
        prevButton.SetImage(gui::Image::FromResource(*resources, kPreviousImage));
        nextButton.SetImage(gui::Image::FromResource(*resources, kNextImage));
    }
    PlaceChildren();
    GetFrame().GetChain().Push(&viewProvider_);
}

TwMonthView::~TwMonthView() {
    if (viewOptions != nullptr) viewOptions->ScrollBarRangeInMonths = vScrollBar.rangeInMonths;
    if (painter.hasSelectedPiece != 0 && painter.selectedPiece != nullptr) painter.CommitSelected(painter.selectedPiece);
    nextButton.SetClickHandler(nullptr);
    prevButton.SetClickHandler(nullptr);
    nextButton.Destroy();
    prevButton.Destroy();
    vScrollBar.Destroy();
    // The layout writes its settings back when it goes.
    // By identity, as the base does with its own provider.
    GetFrame().GetChain().Remove(&viewProvider_);
    window_.SetHandler(nullptr);
    window_.Destroy();
}

// ---- the view interface ----

void TwMonthView::SetViewMode(uint16_t mode) {
    if (mode == 2 || mode == 4) layout.SetKind(static_cast<uint8_t>(mode), layout.GetFirstShownDate(), false);
    TwCalendarView::SetViewMode(mode);
}

void TwMonthView::GetCursorDateTime(DateTime& out) { (void)layout.GetCursorStartDate(out); }

void TwMonthView::GetEventUid(UString& out, const TwEventPiece& piece) {
    out = painter.GetCache() != nullptr ? painter.GetCache()->GetEventUid(&piece) : UString();
}

void TwMonthView::SaveViewState() {
    layout.WriteOptions();
    if (viewOptions != nullptr) viewOptions->ScrollBarRangeInMonths = vScrollBar.rangeInMonths;
}

void TwMonthView::GetPiecesInOrder(std::vector<TwEventPiece*>& out) {
    MergeEventPiecesByStart(out, painter.dayPieces, painter.timedPieces);
}

void TwMonthView::GotoDate(Date date) {
    if (!date.IsValid()) return;
    Reshow([this, date] {
        CDateList dates(0, 5);
        (void)dates.InsertMany(layout.GetShownDates().data(), static_cast<uint16_t>(layout.GetShownDates().size()), 0);
        layout.BuildDatesAround(dates, date);
        layout.SetShownDates(dates);
    });
    layout.SelectDateRange(date, date);
}

void TwMonthView::BringDateIntoView(const DateTime& dateTime, bool /*forward*/) {
    const Date date = dateTime.GetDate();
    if (!date.IsValid()) return;
    if (layout.IsWeekdayShown(date.GetDayOfWeek())) {
        GotoDate(date);
        return;
    }
    layout.SetKind(2, date, true);
    layout.SelectDateRange(date, date);
    TwCalendarView::SetViewMode(2);
}

gui::Size TwMonthView::GetGridAreaSize() {
    const gui::Size out = window_.GetOutputSize();
    return {std::max(out.width - kScrollBarWidth - 1, 0), std::max(out.height, 0)};
}

void TwMonthView::FirstWeekdayChanged(uint16_t /*oldWeekday*/, uint16_t newWeekday) {
    Reshow([this, newWeekday] {
        // The first row's last day lies in the shown month, its first may not.
        const Date inMonth = layout.GetFirstShownDate() + 6;
        layout.SetFirstWeekday(newWeekday);
        if (layout.viewKind == 2) layout.ShowMonthOf(inMonth);
    });
}

// ---- shown dates ----

void TwMonthView::ShowDates(const CDateList& dates) {
    Reshow([this, &dates] { layout.SetShownDates(dates); });
}

void TwMonthView::RemoveWeekOfDate(Date date) {
    if (layout.rowCount < 2) {
        layout.SyncCalendarControl(0);
        return;
    }
    Reshow([this, date] { layout.RemoveShownWeek(date); });
}

void TwMonthView::Reshow(const std::function<void()>& change) {
    DateTime start;
    (void)layout.GetCursorStartDate(start);
    const DateTime end = layout.GetCursorDateTime();
    const bool wasShown = layout.cursorShown != 0;
    if (wasShown) layout.ClearCellSelection();
    change();
    Relayout();
    layout.SelectDateRange(start.GetDate(), end.GetDate());
    if (wasShown) layout.MarkCellsSelected(layout.cursorStart, layout.cursorEnd);
}

void TwMonthView::Relayout() {
    layout.Recompute();
    const gui::Size area = GetGridAreaSize();
    layout.PlaceGrid(area.width, area.height);
    painter.Reload(layout.GetShownDates());
    ResetScrollRange();
    window_.Invalidate();
    layout.SyncCalendarControl(0);
}

void TwMonthView::RefreshRowTitles() {
    layout.FormatRowTitles();
    window_.Invalidate();
}

// ---- the scroll period ----

void TwMonthView::SetScrollRange(uint32_t months, bool force) {
    if (months == 0) months = 12;
    if (!force && months == vScrollBar.rangeInMonths) return;
    Date first;
    GetFocusDate(first);
    const std::optional<monthdates::ScrollPeriod> period =
        monthdates::ComputeScrollPeriod(months, first, layout.GetLastShownDate(), layout.GetFirstWeekday());
    if (!period) return;
    vScrollBar.rangeInMonths = months;
    gui::ScrollBar& bar = vScrollBar.bar;
    bar.SetLineSize(1);
    bar.SetPageSize(1);
    bar.SetRange(0, period->maximum);
    bar.SetThumbPos(period->thumb);
}

void TwMonthView::MoveScrollThumb(int32_t weeks) {
    vScrollBar.bar.SetThumbPos(vScrollBar.bar.GetThumbPos() + weeks);
}

bool TwMonthView::IsOutsideScrollRange(int32_t weeks) const {
    const int64_t to = int64_t{vScrollBar.bar.GetThumbPos()} + weeks;
    return to < 0 || to > vScrollBar.bar.GetRangeMax();
}

void TwMonthView::ScrollWeeks(int32_t weeks) {
    if (weeks == 0) return;
    const bool outside = IsOutsideScrollRange(weeks);
    TwEventViewInterface::ClearSelection();
    if (painter.isLoading == 0 && painter.hasSelectedPiece != 0) {
        if (painter.selectedPiece != nullptr) painter.CommitSelected(painter.selectedPiece);
        painter.ForgetSelectedPiece();
    }
    layout.ShiftWeeks(weeks);
    const gui::Size area = GetGridAreaSize();
    layout.PlaceGrid(area.width, area.height);
    painter.Reload(layout.GetShownDates());
    if (scrollPending == 0) scrolledWeeks += weeks;
    scrollPending = 0;
    if (outside) ResetScrollRange();
    else MoveScrollThumb(weeks);
    window_.Invalidate();
    layout.SyncCalendarControl(static_cast<int16_t>(std::clamp(weeks, -1, 1)));
}

void TwMonthView::MoveToDate(Date date, bool keepWeekday) {
    if (!date.IsValid()) return;
    const uint16_t firstWeekday = layout.GetFirstWeekday();
    if (!keepWeekday) SetToWeekdayInMonthStartWeek(date, firstWeekday);
    const Date first = layout.GetFirstShownDate();
    (void)SetToWeekdayOfWeek(date, first.GetDayOfWeek(), firstWeekday);
    const int32_t weeks = (date - first) / 7;
    if (weeks != 0) ScrollWeeks(weeks);
    else layout.SyncCalendarControl(1);
}

void TwMonthView::StepPeriods(int32_t n) {
    Date date = layout.GetFirstShownDate();
    SetToWeekEnd(date, layout.GetFirstWeekday());
    const int32_t months = static_cast<int32_t>(vScrollBar.rangeInMonths == 0 ? 12 : vScrollBar.rangeInMonths);
    MoveToDate(AddMonthsKeepingWeekday(date, n * months, layout.GetFirstWeekday()), true);
}

void TwMonthView::OnStepButton(const gui::Window& button) { StepPeriods(button == prevButton ? -1 : 1); }

void TwMonthView::OnScroll() {
    gui::ScrollBar& bar = vScrollBar.bar;
    const int32_t delta = bar.GetDelta();
    if (delta == 0) return;
    // The bar moved its thumb already; the step moves it once more.
    bar.SetThumbPos(bar.GetThumbPos() - delta);
    ScrollWeeks(delta);
}

void TwMonthView::OnScrollEnd() { vScrollBar.EndScroll(nullptr); }

// ---- the window ----

void TwMonthView::OnResize() {
    PlaceChildren();
    const gui::Size area = GetGridAreaSize();
    layout.PlaceGrid(area.width, area.height);
    painter.RePlacePieces();
    window_.Invalidate();
}

namespace {

// A window too small for the column gives empty rectangles.
gui::Rect Checked(const gui::Rect& r) { return r.IsEmpty() ? gui::Rect{} : r; }

void Place(gui::Window& window, const gui::Rect& r) {
    window.SetPosSize(r.left, r.top, r.IsEmpty() ? 0 : r.GetWidth(), r.IsEmpty() ? 0 : r.GetHeight());
}

}  // namespace

gui::Rect TwMonthView::GetScrollBarRect(gui::Size size, int32_t b) {
    if (b <= 0) return {};
    return Checked({size.width - b, 0, size.width - 1, size.height - 3 - 2 * b});
}

gui::Rect TwMonthView::GetPrevButtonRect(gui::Size size, int32_t b) {
    if (b <= 0) return {};
    return Checked({size.width - b, size.height - 2 - 2 * b, size.width - 1, size.height - 2 - b});
}

gui::Rect TwMonthView::GetNextButtonRect(gui::Size size, int32_t b) {
    if (b <= 0) return {};
    return Checked({size.width - b, size.height - 1 - b, size.width - 1, size.height - 1});
}

void TwMonthView::PlaceChildren() {
    // The scroll bar down the right, the two step buttons under it, the
    // earlier period above the later one.
    const gui::Size out = window_.GetOutputSize();
    Place(vScrollBar.bar, GetScrollBarRect(out, kScrollBarWidth));
    Place(prevButton, GetPrevButtonRect(out, kScrollBarWidth));
    Place(nextButton, GetNextButtonRect(out, kScrollBarWidth));
}

// ---- painting ----

void TwMonthView::OnPaint(gui::OutputDevice& device, const gui::Rect& area) {
    scrollPending = 1;
    scrolledWeeks = 0;
    painter.ArrangePieces(false);
    // A pending locate waits until the cache has loaded and no locate query
    // runs; until then the pass paints, else a range that never completes
    // its load would ask for a paint on every pass.
    if (locateRepaintPending != 0 && IsApplyPending() && IsDataLoaded() && !IsLocateRunning()) {
        gui::SetRepaint(window_, false);
        locateRepaintPending = ApplyPendingLocate() ? 0 : 1;
        gui::SetRepaint(window_, true);
        window_.Invalidate();
        return;
    }
    const TwMonthLayout::Colors colors = TwMonthLayout::GetStyleColors();
    device.SetFont(layout.cellFont);
    layout.PaintWeekdayHeader(device, area, colors);
    layout.PaintDayTitles(device, area, colors);
    layout.PaintDayBodies(device, area, colors);
    if (layout.showDayEvents)
        for (uint16_t i = painter.dayPieces.Count(); i-- > 0;)
            layout.PaintDayEntry(*painter.dayPieces.At(i), device, area, false, false, colors);
    if (layout.showTimedEvents)
        for (uint16_t i = painter.timedPieces.Count(); i-- > 0;)
            layout.PaintTimedEntry(*painter.timedPieces.At(i), device, area, false, false, colors);
    paintDevice_ = &device;
    paintArea_ = area;
    ShowSelection(true, false);
    paintDevice_ = nullptr;
}

void TwMonthView::PaintEventPieces(TwEventPiece& piece, bool selected, bool frameOnly) {
    if (selected) painter.CreateItemController(piece, false);
    else painter.DeleteItemController();
    for (TwEventPiece* p = piece.GetFirstPiece(); p != nullptr; p = p->Next) {
        if (!layout.IsDateShown(p->StartDate)) continue;
        if (paintDevice_ == nullptr) {
            // Outside a paint the piece is marked and painted at once.
            if (!p->Rect.IsEmpty()) window_.Invalidate(p->Rect);
            continue;
        }
        const TwMonthLayout::Colors colors = TwMonthLayout::GetStyleColors();
        if (p->DayEvent) layout.PaintDayEntry(*p, *paintDevice_, paintArea_, selected, frameOnly, colors);
        else layout.PaintTimedEntry(*p, *paintDevice_, paintArea_, selected, frameOnly, colors);
    }
    if (paintDevice_ == nullptr) window_.Update();
}

void TwMonthView::RefreshSelectedPiece() {
    if (painter.hasSelectedPiece != 0 && painter.selectedPiece != nullptr)
        ShowPieceSelected(*painter.selectedPiece, false);
    else
        RepaintSelectedTitles();
}

void TwMonthView::RepaintSelectedTitles() {
    if (!layout.cursorShown || layout.cursorEnd < layout.cursorStart) return;
    for (uint16_t k = layout.cursorStart; k <= layout.cursorEnd && k < layout.dayCells.size(); ++k)
        window_.Invalidate(layout.GetTitleRect(layout.dayCells[k]->rect));
    if (paintDevice_ == nullptr) window_.Update();
}

void TwMonthView::ShowSelection(bool select, bool /*makeVisible*/) {
    const std::vector<UString>* uids = GetSelection();
    const bool any = uids != nullptr && !uids->empty();
    if (any) {
        layout.ClearCellSelection();
        TwEventRangeCache* cache = painter.GetCache();
        for (size_t k = uids->size(); k-- > 0 && cache != nullptr;) {
            TwEventPiece* piece = cache->FindPieceByUid((*uids)[k]);
            if (piece == nullptr) continue;
            if (select) {
                layout.SelectEventCells(piece->StartDate, piece->GetLastPiece()->EndDate);
                ShowPieceSelected(*piece, false);
            } else {
                ShowPieceDeselected(*piece);
            }
        }
    }
    if (painter.hasSelectedPiece == 0 || painter.isNewPiece == 0 || painter.selectedPiece == nullptr) return;
    if (!any) layout.ClearCellSelection();
    PaintEventPieces(*painter.selectedPiece, select, false);
}

bool TwMonthView::IsPieceShown(const TwEventPiece& piece) {
    if (!layout.IsDateShown(piece.StartDate) || piece.Rect.IsEmpty() || piece.Rect.left == piece.Rect.right)
        return false;
    const TwMonthDayCell* cell = layout.GetCellOfDate(piece.StartDate);
    return cell != nullptr && piece.Rect.bottom <= layout.GetContentBottom(cell->rect.bottom);
}

void TwMonthView::InvalidatePiece(const TwEventPiece& piece, bool /*allDay*/) {
    if (layout.columnX.size() <= static_cast<size_t>(layout.columnCount)) return;
    const Date first = piece.GetFirstPiece()->StartDate;
    const Date last = piece.GetLastPiece()->EndDate;
    const int32_t left = layout.columnX[0] + 1;
    const int32_t right = layout.columnX[static_cast<size_t>(layout.columnCount)] - 1;
    // Only the shown dates inside the range: an event may end in 9999.
    for (const Date date : layout.GetShownDates()) {
        if (date < first || date > last) continue;
        const TwMonthDayCell* cell = layout.GetCellOfDate(date);
        if (layout.compressVertically) {
            const uint16_t row = layout.GetRowOfDate(date);
            const size_t index = static_cast<size_t>(row) * static_cast<size_t>(layout.cellsPerRow);
            cell = row != 0xFFFF && index < layout.dayCells.size() ? layout.dayCells[index].get() : nullptr;
        }
        if (cell == nullptr) continue;
        const gui::Rect body = layout.GetBodyRect(cell->rect);
        if (body.IsEmpty() || body.top < 0) continue;
        window_.Invalidate(gui::Rect{left, body.top, right, body.bottom});
    }
}

// ---- options ----

void TwMonthView::OptionsChanged() {
    ApplyConfiguration();
    layout.ReadOptions();
    if (viewOptions != nullptr) SetScrollRange(viewOptions->ScrollBarRangeInMonths, false);
    layout.SyncCalendarControl(0);
}

void TwMonthView::ApplyConfiguration() {
    const uint16_t oldWeekday = GetFirstWeekday();
    if (UpdateFirstWeekday()) FirstWeekdayChanged(oldWeekday, GetFirstWeekday());
    const auto count = static_cast<uint8_t>(TwClientSession::Get().GetOptions().WeekCountStart & 0xFF);
    if (count == weekCountStart) return;
    weekCountStart = count;
    RefreshRowTitles();
}

bool TwMonthView::OnEvent(const gui::Event& event) {
    if (event.kind != gui::EventKind::kCommand) return false;
    if (event.command.code == gui::kCommandWheel && event.command.mode == gui::kWheelViewStep) {
        // The component may replace this view; it frees it only later.
        StepViewMode(event);
        return true;
    }
    return HandleCommand(event.command);
}

bool TwMonthView::HandleCommand(const gui::CommandEvent& command) {
    if (command.code != gui::kCommandWheel || command.mode != gui::kWheelScroll) return false;
    gui::PassWheelTo(vScrollBar.bar, command);
    return true;
}
