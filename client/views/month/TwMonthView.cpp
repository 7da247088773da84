#include "client/views/month/TwMonthView.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "client/frame/TwFrame.h"
#include "client/frame/TwRunningOptionsState.h"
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
    window_.Invalidate();
}

void TwMonthView::PlaceChildren() {
    // The scroll bar down the right, the two step buttons under it, the
    // earlier period above the later one.
    const gui::Size out = window_.GetOutputSize();
    const int32_t b = kScrollBarWidth;
    const int32_t x = out.width - b;
    vScrollBar.bar.SetPosSize(x, 0, b, std::max(out.height - 2 - 2 * b, 0));
    prevButton.SetPosSize(x, out.height - 2 - 2 * b, b, b);
    nextButton.SetPosSize(x, out.height - 1 - b, b, b);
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
