/*
 * Drives the month view: window events come in through OnEvent, and mouse, keys, commands and
 * drops change the sheet (dates, cells, cursor) and the layout (event pieces), which OnPaint then
 * draws through the painter. Most changes of the shown dates go through Reshow and Relayout, which
 * carry the cell cursor over, while week steps go through ScrollWeeks, which reloads the events.
 * The selected piece is stored before the view turns to something else. A commit may change the
 * piece lists, so a piece found before it has to be looked up again.
 */
#include "client/views/month/TwMonthView.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <optional>
#include <utility>

#include "client/frame/TwCommandItemBinding.h"
#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwItemController.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/frame/TwTemplateMenus.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/EventWriter.h"
#include "client/views/common/PieceOrders.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/TwScheduleItemDropManager.h"
#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/month/TwMonthCommands.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwDuration.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/help_box.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box.h"
#include "platform/gui/screen_point.h"
#include "platform/gui/tracking.h"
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
#include "platform/gui/scroll_bar_steps.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/settings.h"
#include "platform/gui/window_follow.h"

using tools::Date;
using tools::DateTime;

// The sheet takes the window and its font, so window_ has to be initialised before it. The layout
// is started in the body, because it needs the finished sheet and the dates that sheet has settled
// on.
TwMonthView::TwMonthView(TwFrame& frame, const gui::Window& host, uint32_t style, const LocalDataViewRef& dataView,
                         const UString& calendarPath, const CDateList& dates, uint8_t compression,
                         uint8_t displayStyle, uint8_t kind, bool align)
    : TwMonthViewBase(frame, dataView, calendarPath),
      TwRunningOptionsListener(frame.GetRunningOptionsState()),
      window_(gui::Window::Create(gui::WindowKind::kChild, host, style)),
      sheet(*this, layout, window_, window_.GetFont(), dates, compression, displayStyle, kind, align) {
    window_.SetHandler(this);
    window_.SetDropTarget(true);
    layout.Start(sheet, sheet.GetShownDates(), dataView, calendarPath);

    vScrollBar.Create(window_);
    prevButton = gui::Window::Create(gui::WindowKind::kImageButton, window_, kButtonStyle);
    nextButton = gui::Window::Create(gui::WindowKind::kImageButton, window_, kButtonStyle);
    // The scroll handlers run through Guarded, because a scroll may store an edited event and load
    // others, and a failure there has to end as a message instead of leaving the handler as an
    // exception.
    vScrollBar.bar.SetScrollHandler([this] { (void)Guarded([this] { OnScroll(); return true; }); });
    vScrollBar.bar.SetEndScrollHandler([this] { (void)Guarded([this] { OnScrollEnd(); return true; }); });
    vScrollBar.ForwardContextCommands(window_, [this](const gui::CommandEvent& command) {
        (void)Guarded([&] { return HandleCommand(command); });
    });
    // A line step at an end of the period still moves a week.
    gui::SetEndStepHandler(vScrollBar.bar,
                           [this](gui::ScrollStep step) { ScrollWeeks(step == gui::ScrollStep::kLineUp ? -1 : 1); });
    prevButton.SetClickHandler([this] { OnStepButton(prevButton); });
    nextButton.SetClickHandler([this] { OnStepButton(nextButton); });

    // Without view options the period is 12 months. The range is not forced, so a period equal to
    // the one the bar already holds would leave the bar as it is.
    SetScrollRange(viewOptions != nullptr ? monthdates::StoredScrollMonths(viewOptions->ScrollBarRangeInMonths) : 12,
                   false);

    if (const tools::ResourceManager* resources = GetResourceManager()) {
        prevButton.SetImage(gui::Image::FromResource(*resources, kPreviousImage));
        nextButton.SetImage(gui::Image::FromResource(*resources, kNextImage));
    }
    PlaceChildren();
    // The chain is given the address of a member, so the destructor has to take it out again
    // before the view is gone.
    GetFrame().GetChain().Push(&viewProvider_);
}

// The click timer stops first, so that no late click opens the title editor. The open edit and
// then the selected piece are stored while the sheet, the layout and the window still exist, and
// the buttons and the scroll bar go before the window that holds them.
TwMonthView::~TwMonthView() {
    closing_ = true;
    sheet.clickTimer.Stop();
    sheet.clickTimer.SetHandler(nullptr);
    if (viewOptions != nullptr) viewOptions->ScrollBarRangeInMonths = vScrollBar.rangeInMonths;
    // The edited title (and a new event) is stored before the lists go.
    if (layout.editingTitle != 0) sheet.EndTitleEdit(true, false, true);
    if (layout.hasSelectedPiece != 0 && layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
    nextButton.SetClickHandler(nullptr);
    prevButton.SetClickHandler(nullptr);
    nextButton.Destroy();
    prevButton.Destroy();
    vScrollBar.Destroy();
    // The sheet writes its settings back when it goes.
    // By identity, as the base does with its own provider.
    GetFrame().GetChain().Remove(&viewProvider_);
    window_.SetHandler(nullptr);
    window_.Destroy();
}

// ---- the view interface ----

void TwMonthView::SetViewMode(uint16_t mode) {
    // Modes 2 and 4 are the sheet's own kind numbers, so the value is passed on unchanged, with
    // the first shown date as the anchor. Any other mode goes to the base alone.
    if (mode == 2 || mode == 4) sheet.SetKind(static_cast<uint8_t>(mode), sheet.GetFirstShownDate(), false);
    TwCalendarView::SetViewMode(mode);
}

void TwMonthView::GetCursorDateTime(DateTime& out) { (void)sheet.GetCursorStartDate(out); }

// When the base names no selected event, the events LeaveSelection noted stand in. They count only
// while no cell selection is shown and the cursor still covers the dates noted with them; once the
// cursor has moved, the search starts from the cursor instead.
void TwMonthView::GetSearchSelection(std::vector<UString>& out) {
    TwCalendarView::GetSearchSelection(out);
    if (!out.empty() || leftSelection_.empty() || sheet.cursorShown != 0) return;
    DateTime start;
    (void)sheet.GetCursorStartDate(start);
    if (start.GetDate() == leftCursorStart_ && sheet.GetCursorDateTime().GetDate() == leftCursorEnd_)
        out = leftSelection_;
}

void TwMonthView::GetEventUid(UString& out, const TwEventPiece& piece) {
    out = layout.GetCache() != nullptr ? layout.GetCache()->GetEventUid(&piece) : UString();
}

void TwMonthView::SaveViewState() {
    sheet.WriteOptions();
    if (viewOptions != nullptr) viewOptions->ScrollBarRangeInMonths = vScrollBar.rangeInMonths;
}

void TwMonthView::GetPiecesInOrder(std::vector<TwEventPiece*>& out) {
    MergeEventPiecesByStart(out, layout.dayPieces, layout.timedPieces);
}

void TwMonthView::GotoDate(Date date) {
    if (!date.IsValid()) return;
    Reshow([this, date] {
        // The list starts as a copy of the shown dates, because building around a date works on
        // what the list holds: in kind 4 the present weeks are moved, not made up anew.
        CDateList dates(0, 5);
        (void)dates.InsertMany(sheet.GetShownDates().data(), static_cast<uint16_t>(sheet.GetShownDates().size()), 0);
        sheet.BuildDatesAround(dates, date);
        sheet.SetShownDates(dates);
    });
    // This has to follow Reshow, which has just put the cursor back on the dates it covered
    // before.
    sheet.SelectDateRange(date, date);
}

// A date whose weekday is shown can be reached by GotoDate. When its weekday is hidden, moving the
// weeks would never bring it up, so the sheet is forced to kind 2 around the date. The base's
// SetViewMode is then called directly, since the sheet has switched already.
void TwMonthView::BringDateIntoView(const DateTime& dateTime, bool /*forward*/) {
    const Date date = dateTime.GetDate();
    if (!date.IsValid()) return;
    if (sheet.IsWeekdayShown(date.GetDayOfWeek())) {
        GotoDate(date);
        return;
    }
    sheet.SetKind(2, date, true);
    sheet.SelectDateRange(date, date);
    TwCalendarView::SetViewMode(2);
}

// The width stops one pixel short of the scroll bar: in a window 800 wide with a bar of 16 the
// grid gets 783, pixels 0 to 782, and the bar starts at 784. Windows smaller than the bar give 0,
// not a negative size.
gui::Size TwMonthView::GetGridAreaSize() {
    const gui::Size out = window_.GetOutputSize();
    return {std::max(out.width - kScrollBarWidth - 1, 0), std::max(out.height, 0)};
}

// In kind 2 the month must survive the change of weekday, so a date inside it is taken first. With
// weeks from Monday and a month beginning on a Wednesday, the first shown date is the Monday two
// days earlier; six days on is Sunday the 5th, which lies in the month. In kind 4 just the weekday
// is set.
void TwMonthView::FirstWeekdayChanged(uint16_t /*oldWeekday*/, uint16_t newWeekday) {
    Reshow([this, newWeekday] {
        // The first row's last day lies in the shown month, its first may not.
        const Date inMonth = sheet.GetFirstShownDate() + 6;
        sheet.SetFirstWeekday(newWeekday);
        if (sheet.viewKind == 2) sheet.ShowMonthOf(inMonth);
    });
}

// ---- shown dates ----

void TwMonthView::ShowDates(const CDateList& dates) {
    Reshow([this, &dates] { sheet.SetShownDates(dates); });
}

// The last row cannot be removed. With a single row the dates stay, and the small calendar is made
// to follow them again instead.
void TwMonthView::RemoveWeekOfDate(Date date) {
    if (sheet.rowCount < 2) {
        sheet.SyncCalendarControl(0);
        return;
    }
    Reshow([this, date] { sheet.RemoveShownWeek(date); });
}

// Runs a change of the shown dates and keeps the cell cursor over it. The cursor is remembered as
// dates, because a cell index means another day once the dates have changed. The marks are taken
// off before the change, while the indexes still fit, and put back at the end only when they were
// shown.
void TwMonthView::Reshow(const std::function<void()>& change) {
    DateTime start;
    (void)sheet.GetCursorStartDate(start);
    const DateTime end = sheet.GetCursorDateTime();
    const bool wasShown = sheet.cursorShown != 0;
    if (wasShown) sheet.ClearCellSelection();
    change();
    Relayout();
    sheet.SelectDateRange(start.GetDate(), end.GetDate());
    if (wasShown) sheet.MarkCellsSelected(sheet.cursorStart, sheet.cursorEnd);
}

void TwMonthView::Relayout() { Relayout(false); }

// The order matters: the sheet is recomputed and the grid placed before the layout gets the dates,
// since entries take their rectangles from the cells. With reload the events are read anew;
// without it their pieces are cut from the cached ones. The scroll range and the small calendar
// follow last, when the dates are final.
void TwMonthView::Relayout(bool reload) {
    sheet.Recompute();
    const gui::Size area = GetGridAreaSize();
    sheet.PlaceGrid(area.width, area.height);
    if (reload) layout.Reload(sheet.GetShownDates());
    // Cut again from the cache: the selected events are shown as such again.
    else if (!layout.SetDates(sheet.GetShownDates())) ShowSelection(true, false);
    ResetScrollRange();
    window_.Invalidate();
    sheet.SyncCalendarControl(0);
}

void TwMonthView::LoadCompleted() {
    if (IsApplyPending()) {
        // Without a paint the locate would wait until something else
        // repaints the window.
        locateRepaintPending = 1;
        window_.Invalidate();
        return;
    }
    // scrolledWeeks is not 0 when the view has scrolled again before the previous scroll was
    // painted. The window is then painted at once, so that a quick run of steps shows events in
    // between.
    if (scrolledWeeks != 0) window_.Update();
}

void TwMonthView::RefreshRowTitles() {
    sheet.FormatRowTitles();
    window_.Invalidate();
}

// ---- the scroll period ----

void TwMonthView::SetScrollRange(uint32_t months, bool force) {
    // A period of 0 months counts as 12. Without force, a period equal to the present one changes
    // nothing, so a thumb the user has moved is not put back.
    if (months == 0) months = 12;
    if (!force && months == vScrollBar.rangeInMonths) return;
    Date first;
    GetFocusDate(first);
    const std::optional<monthdates::ScrollPeriod> period =
        monthdates::ComputeScrollPeriod(months, first, sheet.GetLastShownDate(), sheet.GetFirstWeekday());
    // Nothing has been written up to here, so when no period can be computed the bar and its
    // months keep their old values together.
    if (!period) return;
    vScrollBar.rangeInMonths = months;
    gui::ScrollBar& bar = vScrollBar.bar;
    // One unit of the bar is one week, so a line step of 1 is a week. OnScroll turns a page step
    // into a month's weeks itself, which is why the page size can be 1 too.
    bar.SetLineSize(1);
    bar.SetPageSize(1);
    bar.SetRange(0, period->maximum);
    bar.SetThumbPos(period->thumb);
    // A drag of the thumb counts from where the program put it.
    vScrollBar.lastThumbPos = bar.GetThumbPos();
}

// lastThumbPos has to follow whenever the program moves the thumb, because OnScrollEnd takes the
// distance between the two as the weeks the user dragged. It is read back from the bar, so that it
// matches the position the bar took.
void TwMonthView::MoveScrollThumb(int32_t weeks) {
    vScrollBar.bar.SetThumbPos(vScrollBar.bar.GetThumbPos() + weeks);
    vScrollBar.lastThumbPos = vScrollBar.bar.GetThumbPos();
}

// With the thumb at 3, a step of -4 leads to -1 and is outside. The sum is made in 64 bits, so
// that a large step cannot overflow before it is compared.
bool TwMonthView::IsOutsideScrollRange(int32_t weeks) const {
    const int64_t to = int64_t{vScrollBar.bar.GetThumbPos()} + weeks;
    return to < 0 || to > vScrollBar.bar.GetRangeMax();
}

// Moves the shown weeks by a signed count; the scroll bar, the auto-scroll, the cursor keys and
// MoveToDate all end here. Whether the step leaves the scroll period is asked first, while the
// thumb still stands for the old dates. The selected piece is stored and forgotten before the
// reload replaces the pieces it belongs to.
void TwMonthView::ScrollWeeks(int32_t weeks) {
    if (weeks == 0) return;
    const bool outside = IsOutsideScrollRange(weeks);
    TwEventViewInterface::ClearSelection();
    if (layout.isLoading == 0 && layout.hasSelectedPiece != 0) {
        if (layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
        layout.ForgetSelectedPiece();
    }
    sheet.ShiftWeeks(weeks);
    const gui::Size area = GetGridAreaSize();
    sheet.PlaceGrid(area.width, area.height);
    layout.Reload(sheet.GetShownDates());
    // OnPaint sets scrollPending to 1, so the first scroll after a paint is not counted and only
    // further ones add up. Three steps of one week without a paint in between leave 2 in
    // scrolledWeeks, which LoadCompleted reads.
    if (scrollPending == 0) scrolledWeeks += weeks;
    scrollPending = 0;
    // A thumb cannot stand for a week beyond its range, so such a step resets the range instead of
    // moving the thumb.
    if (outside) ResetScrollRange();
    else MoveScrollThumb(weeks);
    window_.Invalidate();
    // The calendar gets just the direction: a step of 12 weeks becomes 1, a step of -3 becomes -1.
    sheet.SyncCalendarControl(static_cast<int16_t>(std::clamp(weeks, -1, 1)));
}

// Scrolls so that the week of date becomes the first shown one. With keepWeekday the date's own
// week is taken; without it the date is first moved by SetToWeekdayInMonthStartWeek. A date
// already in the first shown week only brings the small calendar up to date.
void TwMonthView::MoveToDate(Date date, bool keepWeekday) {
    if (!date.IsValid()) return;
    const uint16_t firstWeekday = sheet.GetFirstWeekday();
    if (!keepWeekday) SetToWeekdayInMonthStartWeek(date, firstWeekday);
    const Date first = sheet.GetFirstShownDate();
    (void)SetToWeekdayOfWeek(date, first.GetDayOfWeek(), firstWeekday);
    // Both dates are on the same weekday now, so the difference is a whole number of weeks: from
    // Monday the 2nd to Monday the 16th it is 14 / 7 = 2.
    const int32_t weeks = (date - first) / 7;
    if (weeks != 0) ScrollWeeks(weeks);
    else sheet.SyncCalendarControl(1);
}

// Moves by n scroll periods, so with the default of 12 months a step of -1 goes back a year. The
// count starts from the end of the first shown week, because the first shown date itself may still
// belong to the month before. The week is chosen by AddMonthsKeepingWeekday, so MoveToDate is told
// to keep it.
void TwMonthView::StepPeriods(int32_t n) {
    Date date = sheet.GetFirstShownDate();
    SetToWeekEnd(date, sheet.GetFirstWeekday());
    const int32_t months = static_cast<int32_t>(vScrollBar.rangeInMonths == 0 ? 12 : vScrollBar.rangeInMonths);
    MoveToDate(AddMonthsKeepingWeekday(date, n * months, sheet.GetFirstWeekday()), true);
}

void TwMonthView::OnStepButton(const gui::Window& button) { StepPeriods(button == prevButton ? -1 : 1); }

void TwMonthView::OnScroll() {
    // An open title edit ends before the weeks move away under its editor.
    EndTitleEdit(true);
    gui::ScrollBar& bar = vScrollBar.bar;
    const int32_t delta = bar.GetDelta();
    if (delta == 0) return;
    const uint16_t kind = gui::GetScrollKind(bar);
    // A held thumb only tells where the view would go.
    if (kind == gui::kScrollThumbMove) {
        ShowThumbDateTip();
        return;
    }
    // The bar has moved its thumb by delta before this handler runs, so the place it started from
    // is worked out backwards.
    const int32_t before = bar.GetThumbPos() - delta;
    int32_t step = delta;
    if (kind == gui::kScrollPageUp || kind == gui::kScrollPageDown) {
        // A page is a month's weeks.
        bar.SetThumbPos(before + WeeksOfMonths(delta));
        // The thumb is set to the goal and read back, so step is what the bar could really take.
        // From 20 a page of 5 weeks gives 25 and a step of 5; if the bar stopped at 23, the step
        // would be 3.
        step = bar.GetThumbPos() - before;
    }
    // The bar moved its thumb already; the step moves it once more.
    bar.SetThumbPos(before);
    ScrollWeeks(step);
    vScrollBar.lastThumbPos = bar.GetThumbPos();
}

void TwMonthView::OnScrollEnd() {
    gui::ScrollBar& bar = vScrollBar.bar;
    if (gui::GetScrollKind(bar) == gui::kScrollEnd) {
        // An empty text takes away the date tip that ShowThumbDateTip put up during the drag.
        gui::ShowHelpBox(window_, {}, "", gui::kHelpBoxTip);
        // While the thumb was held nothing scrolled, so the whole distance is made up here.
        // Dragged from 24 to 30 it gives 6 weeks. The thumb goes back to 24 first, because
        // ScrollWeeks moves it by the 6 itself.
        const int32_t weeks = bar.GetThumbPos() - vScrollBar.lastThumbPos;
        if (weeks != 0) {
            bar.SetThumbPos(vScrollBar.lastThumbPos);
            ScrollWeeks(weeks);
        }
    }
    vScrollBar.EndScroll(nullptr);
}

void TwMonthView::ShowThumbDateTip() {
    gui::ScrollBar& bar = vScrollBar.bar;
    // The view has not moved during the drag, so the date is counted from the first shown one: a
    // thumb 4 places past lastThumbPos stands for 28 days later.
    const Date date = sheet.GetFirstShownDate() + 7 * (bar.GetThumbPos() - vScrollBar.lastThumbPos);
    const gui::Rect area = GetScrollBarRect(window_.GetOutputSize(), kScrollBarWidth);
    if (area.IsEmpty()) return;
    // The thumb's height: its share of the run between the two arrows.
    const int32_t run = std::max(area.GetHeight() - 3 * kScrollBarWidth, 1);
    // The span is at least 1, so that a bar without a range does not divide by zero. For a bar 400
    // high with a width of 16 the run is 400 - 48 = 352; the thumb at 26 of 52 then puts the tip
    // at 16 + 26 * 352 / 52 = 192 below the top.
    const int32_t span = std::max(bar.GetRangeMax() - bar.GetRangeMin(), 1);
    const int32_t y = area.top + kScrollBarWidth + (bar.GetThumbPos() - bar.GetRangeMin()) * run / span;
    gui::ShowHelpBox(window_, gui::Rect{area.left - 2, y, area.left - 2, y},
                     gui::Settings::GetInternational().FormatDate(date, false), gui::kHelpBoxTip);
}

// ---- the window ----

void TwMonthView::OnResize() {
    // Each step builds on the one before: the grid gets the new size, the pieces are placed in the
    // new cells, and the open title editor is put over its piece's new rectangle.
    PlaceChildren();
    const gui::Size area = GetGridAreaSize();
    sheet.PlaceGrid(area.width, area.height);
    layout.RePlacePieces();
    sheet.ReplaceTitleEditor();
    window_.Invalidate();
}

namespace {

// A window too small for the column gives empty rectangles.
gui::Rect Checked(const gui::Rect& r) { return r.IsEmpty() ? gui::Rect{} : r; }

// An empty rectangle becomes a size of 0 by 0, since its computed width or height could be
// negative.
void Place(gui::Window& window, const gui::Rect& r) {
    window.SetPosSize(r.left, r.top, r.IsEmpty() ? 0 : r.GetWidth(), r.IsEmpty() ? 0 : r.GetHeight());
}

}  // namespace

// The bar and the two buttons share the right column without a gap, edges included. In a window of
// 800 by 600 with a width of 16, all three run from x 784 to 799: the bar from y 0 to 565, the
// upper button from 566 to 582 and the lower one from 583 to 599. A change to one of the three
// formulas has to be matched in the others.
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
    // The weeks scrolled so far are about to be on the window, so the count starts again;
    // ScrollWeeks uses scrollPending to tell the first scroll after this paint from the later
    // ones.
    scrollPending = 1;
    scrolledWeeks = 0;
    layout.ArrangePieces(false);
    // A pending locate waits until the cache has loaded and no locate query
    // runs; until then the pass paints, else a range that never completes
    // its load would ask for a paint on every pass.
    if (locateRepaintPending != 0 && IsApplyPending() && IsDataLoaded() && !IsLocateRunning()) {
        // Repainting is off while the locate changes dates and selection, since that happens
        // inside a paint. This pass then draws nothing and asks for a new one. When the locate did
        // not succeed the flag stays 1, so a later paint tries again.
        gui::SetRepaint(window_, false);
        locateRepaintPending = ApplyPendingLocate() ? 0 : 1;
        gui::SetRepaint(window_, true);
        window_.Invalidate();
        return;
    }
    const TwMonthPainter::Colors colors = TwMonthPainter::GetStyleColors();
    device.SetFont(sheet.cellFont);
    painter.PaintWeekdayHeader(device, area, colors);
    painter.PaintDayTitles(device, area, colors);
    painter.PaintDayBodies(device, area, colors);
    // Both kinds of entries are drawn from the last to the first, so where two overlap the earlier
    // one in the list ends up on top.
    if (sheet.showDayEvents)
        for (uint16_t i = layout.dayPieces.Count(); i-- > 0;)
            painter.PaintDayEntry(*layout.dayPieces.At(i), device, area, false, false, colors);
    if (sheet.showTimedEvents)
        for (uint16_t i = layout.timedPieces.Count(); i-- > 0;)
            painter.PaintTimedEntry(*layout.timedPieces.At(i), device, area, false, false, colors);
    // The device is set just for the selection pass. PaintEventPieces draws straight onto it while
    // it is set and otherwise invalidates, which from within a paint would ask for the next paint
    // again and again. It has to be null afterwards, because the device belongs to this call.
    paintDevice_ = &device;
    paintArea_ = area;
    ShowSelection(true, false);
    paintDevice_ = nullptr;
}

// Works on the whole event, from its first piece on, whichever piece is given, and skips pieces on
// days that are not shown. During a paint the pieces are drawn onto the device at hand. Outside
// one their rectangles are invalidated and the window is updated at once, and OnPaint draws the
// selection from the present state.
void TwMonthView::PaintEventPieces(TwEventPiece& piece, bool selected, bool frameOnly) {
    if (selected) layout.CreateItemController(piece, false);
    else layout.DeleteItemController();
    for (TwEventPiece* p = piece.GetFirstPiece(); p != nullptr; p = p->Next) {
        if (!sheet.IsDateShown(p->StartDate)) continue;
        if (paintDevice_ == nullptr) {
            // Outside a paint the piece is marked and painted at once.
            if (!p->Rect.IsEmpty()) window_.Invalidate(p->Rect);
            continue;
        }
        const TwMonthPainter::Colors colors = TwMonthPainter::GetStyleColors();
        if (p->DayEvent) painter.PaintDayEntry(*p, *paintDevice_, paintArea_, selected, frameOnly, colors);
        else painter.PaintTimedEntry(*p, *paintDevice_, paintArea_, selected, frameOnly, colors);
    }
    if (paintDevice_ == nullptr) window_.Update();
}

// The selection colours depend on whether the sheet has the focus, so ActiveChanged calls this on
// a change. It repaints the selected piece or, when there is none, the marks of the selected
// cells.
void TwMonthView::RefreshSelectedPiece() {
    if (layout.hasSelectedPiece != 0 && layout.selectedPiece != nullptr)
        ShowPieceSelected(*layout.selectedPiece, false);
    else
        RepaintSelectedTitles();
}

void TwMonthView::RepaintSelectedTitles() {
    // cursorEnd is the last selected cell itself, so the loop includes it; the bound by the cell
    // count covers a cursor left over from a larger grid. Just the title strips are repainted, as
    // that is where the marks are.
    if (!sheet.cursorShown || sheet.cursorEnd < sheet.cursorStart) return;
    for (uint16_t k = sheet.cursorStart; k <= sheet.cursorEnd && k < sheet.dayCells.size(); ++k)
        window_.Invalidate(sheet.GetTitleRect(sheet.dayCells[k]->rect));
    if (paintDevice_ == nullptr) window_.Update();
}

// Shows or hides the selection from two sources: the events named by uid, and a new piece that is
// not stored yet and so is not found through a uid. With makeVisible a single selected event that
// its cell has no room for is brought into sight first.
void TwMonthView::ShowSelection(bool select, bool makeVisible) {
    const std::vector<UString>* uids = GetSelection();
    const bool any = uids != nullptr && !uids->empty();
    if (select && makeVisible && any && uids->size() == 1) {
        // A found event below its cell's last line would be selected out
        // of sight: it takes the cell's last line.
        TwEventPiece* piece = layout.GetCache() != nullptr ? layout.GetCache()->FindPieceByUid(uids->front()) : nullptr;
        if (piece != nullptr && sheet.IsDateShown(piece->StartDate) && !IsPieceShown(*piece)) {
            layout.KeepInSight(uids->front());
            window_.Invalidate();
        }
    }
    if (any) {
        // Marked cells and selected events exclude each other, so the cell marks go as soon as an
        // event is selected.
        sheet.ClearCellSelection();
        TwEventRangeCache* cache = layout.GetCache();
        // Runs backwards, so that the first selected event is handled last and the cell cursor
        // ends on its days.
        for (size_t k = uids->size(); k-- > 0 && cache != nullptr;) {
            TwEventPiece* piece = cache->FindPieceByUid((*uids)[k]);
            if (piece == nullptr) continue;
            if (select) {
                sheet.SelectEventCells(piece->StartDate, piece->GetLastPiece()->EndDate);
                ShowPieceSelected(*piece, false);
            } else {
                ShowPieceDeselected(*piece);
            }
        }
    }
    if (layout.hasSelectedPiece == 0 || layout.isNewPiece == 0 || layout.selectedPiece == nullptr) return;
    if (!any) sheet.ClearCellSelection();
    PaintEventPieces(*layout.selectedPiece, select, false);
}

// Entries of no width count as hidden. For the height the full line has to fit: with lines of 16,
// an entry at y 100 is shown only when its cell's content reaches y 116 or further.
bool TwMonthView::IsPieceShown(const TwEventPiece& piece) {
    if (!sheet.IsDateShown(piece.StartDate) || piece.Rect.IsEmpty() || piece.Rect.left == piece.Rect.right)
        return false;
    // Whole: a cut last line shows a sliver of the entry, not its text.
    const TwMonthDayCell* cell = sheet.GetCellOfDate(piece.StartDate);
    return cell != nullptr && piece.Rect.top + sheet.lineHeight <= sheet.GetContentBottom(cell->rect.bottom);
}

void TwMonthView::InvalidatePiece(const TwEventPiece& piece, bool /*allDay*/) {
    // columnX holds the column edges, one more than there are columns; while the grid has not been
    // placed there may be fewer, and there is nothing to repaint.
    if (sheet.columnX.size() <= static_cast<size_t>(sheet.columnCount)) return;
    const Date first = piece.GetFirstPiece()->StartDate;
    const Date last = piece.GetLastPiece()->EndDate;
    const int32_t left = sheet.columnX[0] + 1;
    const int32_t right = sheet.columnX[static_cast<size_t>(sheet.columnCount)] - 1;
    // Only the shown dates inside the range: an event may end in 9999.
    for (const Date date : sheet.GetShownDates()) {
        if (date < first || date > last) continue;
        const TwMonthDayCell* cell = sheet.GetCellOfDate(date);
        if (sheet.compressVertically) {
            // With vertical compression the area comes from the first cell of the date's row, not
            // from the date's own cell. In rows of 7 cells, row 2 starts at cell 14. The row
            // 0xFFFF means the date is in none.
            const uint16_t row = sheet.GetRowOfDate(date);
            const size_t index = static_cast<size_t>(row) * static_cast<size_t>(sheet.cellsPerRow);
            cell = row != 0xFFFF && index < sheet.dayCells.size() ? sheet.dayCells[index].get() : nullptr;
        }
        if (cell == nullptr) continue;
        const gui::Rect body = sheet.GetBodyRect(cell->rect);
        // A cell not placed yet has nothing on the window to repaint.
        if (body.IsEmpty() || body.top < 0) continue;
        window_.Invalidate(gui::Rect{left, body.top, right, body.bottom});
    }
}

// ---- options ----

void TwMonthView::OptionsChanged() {
    // The configuration goes first, because a new first weekday rebuilds the dates the option set
    // then works on. The scroll range and the small calendar come after both, when the shown dates
    // are settled.
    ApplyConfiguration();
    sheet.ReadOptions();
    if (viewOptions != nullptr) SetScrollRange(viewOptions->ScrollBarRangeInMonths, false);
    sheet.SyncCalendarControl(0);
}

void TwMonthView::ApplyConfiguration() {
    // The old weekday has to be read before UpdateFirstWeekday replaces it. The week numbering is
    // compared apart from that, and when just the numbering changed the row titles are formatted
    // again and the dates stay.
    const uint16_t oldWeekday = GetFirstWeekday();
    if (UpdateFirstWeekday()) FirstWeekdayChanged(oldWeekday, GetFirstWeekday());
    const auto count = static_cast<uint8_t>(TwClientSession::Get().GetOptions().WeekCountStart & 0xFF);
    if (count == weekCountStart) return;
    weekCountStart = count;
    RefreshRowTitles();
}



// ---- the window's events ----

namespace {

// "The calendar could not be read or changed. ..."
constexpr uint16_t kFailureText = 3973;
constexpr uint16_t kHeaderMenu = 269;
constexpr uint16_t kGridMenu = 270;
constexpr uint16_t kScrollBarMenu = 272;
// Tracking compares cell indexes with this value, so that a pointer or a press outside the cells
// does not extend the selection.
constexpr uint16_t kNoCell = 0xFFFF;
constexpr uint16_t kPlainMask = 0x7007;

}  // namespace

// Runs a handler and turns an exception into a message posted for later. The result is true after
// a failure, so the event counts as handled and is not passed on. Handlers that may store or load
// events have to be called through this.
bool TwMonthView::Guarded(const std::function<bool()>& handler) {
    try {
        return handler();
    } catch (const std::exception& e) {
        // The data view refused or failed: what is shown stays, the user
        // hears of it once the handler has returned.
        ReportFailure(e.what());
        return true;
    }
}

void TwMonthView::PostNoNewEvent() {
    // Typing goes nowhere else: said once for the whole word.
    noNewEventBox_.Post(gui::kMessageOk | gui::kMessageInfo,
                        TextWithReason(binding::Narrow(TwResId(kNoNewEventText).LoadUString()), WhyNoNewEvent()),
                        kNoNewEventText);
}

void TwMonthView::ReportFailure(const std::string& reason) {
    failureBox_.Post(gui::kMessageOk | gui::kMessageError,
                     TextWithReason(binding::Narrow(TwResId(kFailureText).LoadUString()), reason), kFailureText);
}

bool TwMonthView::OnEvent(const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::kCommand:
            if (event.command.code == gui::kCommandWheel && event.command.mode == gui::kWheelViewStep) {
                // The component may replace this view; it frees it only later.
                StepViewMode(event);
                return true;
            }
            return Guarded([&] { return HandleCommand(event.command); });
        case gui::EventKind::kMouseButtonDown:
            return Guarded([&] {
                MouseButtonDown(event.mouse);
                return true;
            });
        case gui::EventKind::kMouseButtonUp: MouseButtonUp(event.mouse); return true;
        case gui::EventKind::kMouseMove: MouseMove(event.mouse); return true;
        case gui::EventKind::kKeyInput: return Guarded([&] { return KeyInput(event.key); });
        case gui::EventKind::kTracking:
            return Guarded([&] {
                Tracking(event.tracking);
                return true;
            });
        case gui::EventKind::kHelpRequest: return RequestHelp(event.help);
        // Both focus events are reported as not taken, so that others can still act on them after
        // the view has noted the change.
        case gui::EventKind::kFocusIn: ActiveChanged(true, false); return false;
        case gui::EventKind::kFocusOut:
            return Guarded([&] {
                ActiveChanged(false, false);
                return false;
            });
        default: return false;
    }
}

// Besides the window's own commands this gets the ones forwarded from the scroll bar and from the
// title editor's window; the latter has already turned its position into this view's coordinates.
bool TwMonthView::HandleCommand(const gui::CommandEvent& command) {
    const gui::Point at{command.x, command.y};
    switch (command.code) {
        case gui::kCommandContextMenu: {
            // The request names the selected stored event only when a mouse
            // press was on an event: the menu key's position names nothing,
            // and it opens the view's own menu.
            const bool onItem = command.byMouse && layout.hasSelectedPiece != 0 && layout.isNewPiece == 0 &&
                                layout.selectedPiece != nullptr && layout.PieceAt(at, at) != nullptr;
            return ShowContextMenu(at, onItem);
        }
        case gui::kCommandWheel:
            // The weeks scroll only upright: a sideways turn moves nothing.
            if (command.mode != gui::kWheelScroll || (command.flags & gui::kWheelHorizontal) != 0) return false;
            gui::PassWheelTo(vScrollBar.bar, command);
            return true;
        // The middle button's auto-scroll runs through the weeks.
        case gui::kCommandStartDrag: StartDrag(at); return true;
        case gui::kCommandStartAutoScroll: return gui::StartAutoScroll(window_, at, gui::kAutoScrollVertical);
        case gui::kCommandAutoScroll:
            if (command.deltaY != 0) ScrollWeeks(command.deltaY);
            return true;
        default: return false;
    }
}

// ---- the mouse ----

void TwMonthView::MouseButtonDown(const gui::MouseEvent& mouse) {
    // A second press before the timer ran is no single click.
    sheet.clickTimer.Stop();
    window_.GrabFocus();
    isTracking = 0;
    if ((mouse.code & gui::kMouseMiddle) != 0) return;

    const gui::Point at{mouse.x, mouse.y};
    // MouseButtonUp and Tracking measure from this point. pressIsClick_ stays true until the
    // pointer has gone too far or a drag starts, and a release opens the title editor only while
    // it is true.
    mouseDownPos = at;
    pressIsClick_ = true;
    // All three dates begin at the pressed day. The anchor stays there for the whole drag, while
    // the other two follow the pointer; the week commands of the menu also go by trackCurrentDate.
    if (sheet.IsPointInGrid(at)) trackAnchorDate = trackCurrentDate = trackPreviousDate = sheet.DateAt(at);
    TwEventPiece* hit = layout.PieceAt(at, at);
    bool onEvent = hit != nullptr;
    const TwEventPiece* first = onEvent ? hit->GetFirstPiece() : nullptr;
    if (layout.editingTitle != 0) EndTitleEdit(false);
    // A press on the selected event itself keeps it selected; a press anywhere else stores it
    // first.
    if (layout.hasSelectedPiece != 0 && (!onEvent || first != layout.selectedPiece)) {
        if (layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
        layout.ForgetSelectedPiece();
    }
    ClearSelection(false);
    if (onEvent) {
        // Storing may have changed the lists: look again.
        hit = layout.PieceAt(at, at);
        // When the event is gone after storing, the press goes on as one on an empty cell.
        if (hit != nullptr) {
            layout.SelectPiece(hit, hit->DayEvent != 0, true);
            ShowSelection(true, false);
        } else {
            layout.ForgetSelectedPiece();
            onEvent = false;
        }
    }
    // The right button keeps the cells for the context menu's commands.
    if ((mouse.code & gui::kMouseRight) == 0) sheet.ClearCellSelection();

    if (onEvent) {
        // A double click opens the details through the frame's command dispatch and starts no
        // tracking, even when it lies on an edge of the entry.
        if (mouse.clicks == 2) {
            layout.EditSelectedEvent();
            const TwDispatchRequest request{UString(u".rox:tw/opendetails")};
            if (TwCommandDispatcher* details = GetFrame().GetRoot()->GetWindowProvider().QueryDispatch(request))
                details->Execute(request.URL);
            return;
        }
        if (mouse.clicks != 1 || layout.selectedPiece == nullptr) return;
        ShowPieceSelected(*layout.selectedPiece, false);
        if (!MayModify(hit)) return;
        // trackKind tells Tracking what the drag changes: 4 the first day and 5 the last day of an
        // all-day entry, 7 the whole timed entry, 8 the end of a timed entry and 1, set further
        // down, the range of selected cells.
        if (hit->DayEvent != 0) {
            if (sheet.IsOverStartEdge(at, *hit)) {
                window_.SetPointer(gui::kPointerLeftEnd);
                trackKind = 4;
                isTracking = 1;
            } else if (sheet.IsOverEndEdge(at, *hit)) {
                window_.SetPointer(gui::kPointerRightEnd);
                trackKind = 5;
                isTracking = 1;
            }
        } else if (sheet.IsOverStartTime(at, *hit)) {
            window_.SetPointer(gui::kPointerMonthTopEdge);
            trackKind = 7;
            isTracking = 1;
        } else if (sheet.IsOverEndEdgeOfTimed(at, *hit)) {
            window_.SetPointer(gui::kPointerMonthBottomEdge);
            trackKind = 8;
            isTracking = 1;
        }
        if (isTracking != 0) {
            // The copy a cancel or a move out of the grid goes back to.
            layout.trackUndone = 0;
            layout.SaveSelected();
            (void)gui::StartTracking(window_);
        }
        return;
    }
    if ((mouse.code & gui::kMouseRight) != 0 || !sheet.IsPointInGrid(at)) return;
    TwMonthDayCell* cell = sheet.CellAt(at);
    // Kept as the fixed end of a cell selection that Tracking may draw from here.
    mouseDownCell = sheet.IndexOfCell(cell);
    if (cell != nullptr) sheet.SelectSingleCell(cell);
    if (mouse.clicks == 2 && cell != nullptr) {
        // In the title strip a double click on the day number opens that day, and beside the
        // number it creates an all-day event. In the cell's body it creates a timed event.
        if (sheet.IsInTitle(*cell, at) && sheet.IsOverDayNumber(*cell, at)) {
            // The component switches views; this one is freed only later.
            if (auto* component = dynamic_cast<TwEventViewComponent*>(GetOwner())) component->ShowDate(cell->date);
        } else {
            CreateEvent(sheet.IsInTitle(*cell, at));
        }
        return;
    }
    trackKind = 1;
    isTracking = 1;
    (void)gui::StartTracking(window_);
}

void TwMonthView::MouseButtonUp(const gui::MouseEvent& mouse) {
    const gui::Point at{mouse.x, mouse.y};
    // Only a click opens the title editor: after a drag the release lies
    // over the moved event, and a key typed next would change its title.
    if (!pressIsClick_ || IsAwayFromPress(at)) return;
    const TwEventPiece* hit = layout.PieceAt(at, at);
    // The masked code must be exactly the left button: a further bit inside the mask, as from a
    // modifier key, keeps the editor closed.
    if ((mouse.code & kPlainMask) == gui::kMouseLeft && hit != nullptr && MayModify(hit) &&
        sheet.IsOverEntryText(at, *hit)) {
        // The editor opens when the timer runs out, not on the release itself. A second press
        // stops the timer, so a double click does not open the editor on its way to the details.
        sheet.clickTimer.SetHandler([this] {
            (void)Guarded([this] {
                OnClickTimer();
                return true;
            });
        });
        sheet.StartClickTimer();
    }
}

bool TwMonthView::IsAwayFromPress(gui::Point at) const {
    // The axes are compared one by one. With a distance of 2, a move by (2, 2) still counts as a
    // click and one by (3, 0) does not.
    const int32_t distance = gui::Settings::GetStyle().doubleClickDistance;
    return std::abs(at.x - mouseDownPos.x) > distance || std::abs(at.y - mouseDownPos.y) > distance;
}

void TwMonthView::OnClickTimer() {
    // A drag may have begun or the selection may have gone since the timer was started, so both
    // are asked again.
    if (isTracking != 0 || layout.hasSelectedPiece == 0 || layout.selectedPiece == nullptr) return;
    StartTitleEdit(nullptr);
}

// ---- title editing and new events ----

void TwMonthView::StartTitleEdit(const gui::KeyEvent* key) {
    if (layout.hasSelectedPiece != 0 && layout.selectedPiece != nullptr)
        sheet.BeginTitleEdit(*layout.selectedPiece, key);
}

// Creates an event over the selected cells and opens its title editor. An all-day event covers the
// whole cursor range; a timed one runs from 8:00 to 9:00 on the first selected day, however many
// cells are selected. A key given here goes into the title, so the first typed letter is not lost.
void TwMonthView::CreateEventFromSelection(bool allDay, const gui::KeyEvent* key) {
    if (sheet.cursorShown == 0 || !MayModify(nullptr)) return;
    DateTime start;
    (void)sheet.GetCursorStartDate(start);
    DateTime end = sheet.GetCursorDateTime();
    if (!allDay) {
        const Date day = start.GetDate();
        start = DateTime(day, tools::Time(8, 0, 0));
        end = DateTime(day, tools::Time(9, 0, 0));
    }
    TwEventPiece* piece = layout.NewPiece(start, end, allDay);
    if (piece == nullptr) return;
    sheet.ClearCellSelection();
    // The piece needs its place in the cell before the editor can be put over it.
    layout.ArrangePieces(false);
    InvalidatePiece(*piece, allDay);
    sheet.BeginTitleEdit(*piece, key);
    if (layout.editingTitle == 0) gui::Application::Beep();
}

// Asks the edges in the same order as MouseButtonDown, so the pointer shows what a press there
// would start. Over the rest of an event that may be modified it shows that the entry can be
// dragged; elsewhere it is the arrow.
uint16_t TwMonthView::GetPointerAt(gui::Point at) {
    if (!sheet.IsPointInGrid(at)) return gui::kPointerArrow;
    const TwEventPiece* piece = layout.PieceAt(at, at);
    if (piece == nullptr || !MayModify(piece)) return gui::kPointerArrow;
    if (piece->DayEvent != 0) {
        if (sheet.IsOverStartEdge(at, *piece)) return gui::kPointerLeftEnd;
        if (sheet.IsOverEndEdge(at, *piece)) return gui::kPointerRightEnd;
    } else {
        if (sheet.IsOverStartTime(at, *piece)) return gui::kPointerMonthTopEdge;
        if (sheet.IsOverEndEdgeOfTimed(at, *piece)) return gui::kPointerMonthBottomEdge;
    }
    return gui::kPointerMovePiece;
}

void TwMonthView::MouseMove(const gui::MouseEvent& mouse) { window_.SetPointer(GetPointerAt({mouse.x, mouse.y})); }

bool TwMonthView::RequestHelp(const gui::HelpEvent& help) {
    if ((help.mode & (gui::kHelpQuick | gui::kHelpBalloon)) == 0) return false;
    const gui::Point at = gui::MapFromScreen(window_, help.screen);
    if (!sheet.IsPointInGrid(at)) return false;
    const TwEventPiece* piece = layout.PieceAt(at, at);
    if (piece == nullptr) return false;
    const bool timed = piece->DayEvent == 0;
    // The tip is made from the first piece, so that every part of an event over several rows shows
    // the same text.
    const std::string text = binding::Narrow(piece->GetFirstPiece()->FormatToolTip(true, timed));
    gui::Rect area = piece->Rect;
    // An entry with no room has its right or bottom edge before the left or top one; the area is
    // closed up, so that the tip still has a point to stand at.
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    gui::ShowHelpBox(window_, area, text, gui::kHelpBoxTip);
    return true;
}

// ---- the selection ----

void TwMonthView::ClearSelection(bool commit) {
    // The events are shown as deselected first, since ShowSelection reads the uids that the base's
    // ClearSelection drops at the end. Without commit the selected piece is neither stored nor
    // forgotten.
    ShowSelection(false, false);
    if (commit && layout.hasSelectedPiece != 0) {
        if (layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
        layout.ForgetSelectedPiece();
    }
    TwEventViewInterface::ClearSelection();
}

// Puts the cell cursor on the days of the first selected event, so that a place remains once the
// selection is cleared. A cell selection that is already shown is left alone.
void TwMonthView::SelectFirstSelectedEvent() {
    if (sheet.cursorShown != 0) return;
    const std::vector<UString>* uids = GetSelection();
    TwEventRangeCache* cache = layout.GetCache();
    if (uids == nullptr || uids->empty() || cache == nullptr) return;
    const TwEventPiece* piece = cache->FindPieceByUid(uids->front());
    if (piece != nullptr) sheet.SelectEventCells(piece->StartDate, piece->GetLastPiece()->EndDate);
}

void TwMonthView::LeaveSelection() {
    SelectFirstSelectedEvent();
    const std::vector<UString>* uids = GetSelection();
    // Find Next and Previous go on from these events, not from the start
    // of their first day: the search's buttons take the focus.
    if (uids != nullptr && !uids->empty()) {
        // Copied before ClearSelection drops the uids. The dates are those
        // SelectFirstSelectedEvent has just set, and GetSearchSelection compares them with the
        // cursor to see whether the user has moved on since.
        leftSelection_ = *uids;
        DateTime start;
        (void)sheet.GetCursorStartDate(start);
        leftCursorStart_ = start.GetDate();
        leftCursorEnd_ = sheet.GetCursorDateTime().GetDate();
    }
    ClearSelection(true);
}

// Reacts to the focus coming or going. On gaining it only the first call repaints. On losing it an
// open title edit ends and the selected piece is stored but stays selected; with change the
// selection is left altogether and its item controller goes.
void TwMonthView::ActiveChanged(bool active, bool change) {
    if (active) {
        if (sheet.hasFocus != 0) return;
        sheet.hasFocus = 1;
        RefreshSelectedPiece();
        return;
    }
    // The title editor and the scroll bar are ours: the focus stayed.
    if (window_.ContainsFocus()) return;
    sheet.clickTimer.Stop();
    const bool hadFocus = sheet.hasFocus != 0;
    sheet.hasFocus = 0;
    if (layout.hasSelectedPiece == 0 || layout.selectedPiece == nullptr) {
        if (!change) {
            RefreshSelectedPiece();
            return;
        }
        sheet.ClearCellSelection();
        LeaveSelection();
        return;
    }
    EndTitleEdit(false);
    if (change) {
        LeaveSelection();
        layout.DeleteItemController();
        return;
    }
    // Stored only when this call took the focus away; a repeated loss of focus has nothing new to
    // store.
    if (hadFocus) {
        RefreshSelectedPiece();
        layout.CommitSelected(layout.selectedPiece);
    }
    // Asked again, because the commit may have dropped the piece. An event that is still selected
    // and stored keeps an item controller for its commands.
    if (layout.hasSelectedPiece != 0 && layout.selectedPiece != nullptr && layout.isNewPiece == 0)
        layout.CreateItemController(*layout.selectedPiece, false);
}

// ---- tracking ----

namespace {

// The date-time moved by seconds; 24:00 comes out as 00:00 of the next day.
DateTime Moved(const DateTime& at, int64_t seconds) {
    // Counted from midnight of the start's day: 23:30 is 84600 seconds, an hour more is 88200, and
    // that comes out as 00:30 of the next day.
    return DateTime::AfterMidnight(at.GetDate(), at.SecondsSince(at.GetDate()) + seconds);
}

// An end at 00:00 is the end of the day before.
DateTime AsEnd(DateTime end) {
    // An end at 00:00 on the 6th becomes 24:00 on the 5th, so that the event takes no cell on the
    // 6th.
    if (end.GetTime() == tools::Time(0)) return DateTime(end.GetDate() - 1, tools::Time(24, 0));
    return end;
}

std::string TimeText(const DateTime& at) { return binding::Narrow(FormatTimeText(at.GetTime(), false)); }

}  // namespace

// Follows the pointer while a button is held. changed is true only when the pointer has entered
// another valid day, so moves inside one day do not rebuild anything; timed entries ignore it, as
// their times follow the pixels.
void TwMonthView::Tracking(const gui::TrackingEvent& tracking) {
    const gui::Point at{tracking.x, tracking.y};
    const bool inGrid = sheet.IsPointInGrid(at);
    bool changed = false;
    Date date;
    if (inGrid) {
        date = sheet.DateAt(at);
        if (date.IsValid() && date != trackPreviousDate) {
            trackPreviousDate = date;
            trackCurrentDate = date;
            changed = true;
        }
    }
    const uint16_t index = sheet.IndexOfCell(sheet.CellAt(at));
    const bool end = (tracking.flags & gui::kTrackingEnd) != 0;
    // Once the pointer has been too far away the press is a drag for good, even when it comes back
    // to where it started.
    if (IsAwayFromPress(at)) pressIsClick_ = false;
    switch (trackKind) {
        case 1:
            if (!end && changed && index != kNoCell && mouseDownCell != kNoCell) {
                // The pressed cell stays one end and the cell under the pointer is the other:
                // pressed in cell 10 with the pointer over 7, cells 7 to 10 are selected and the
                // cursor is at 7.
                sheet.cursorCell = index;
                sheet.SelectCells(std::min(mouseDownCell, index), std::max(mouseDownCell, index));
            }
            break;
        case 4:
        case 5: TrackDayEntry(tracking, inGrid && date.IsValid(), date, changed); break;
        case 7:
        case 8: TrackTimedEntry(tracking); break;
        default: break;
    }
    if (end) isTracking = 0;
}

// Moves one end of an all-day entry to the day under the pointer, at each new day while the button
// is held. Outside the grid, after a cancel and when let go on the pressed day, the entry goes
// back to its saved state. The commit at the end runs in all these cases.
void TwMonthView::TrackDayEntry(const gui::TrackingEvent& tracking, bool inGrid, Date date, bool changed) {
    if (layout.hasSelectedPiece == 0 || layout.selectedPiece == nullptr) {
        trackPreviousDate = trackAnchorDate;
        return;
    }
    const auto apply = [&] {
        // The end goes to 24:00 and the start to 0:00 of the day, so the day under the pointer is
        // wholly included either way.
        if (trackKind == 5) SetTrackedEnd(DateTime(date, tools::Time(24, 0)), true);
        else SetTrackedStart(DateTime(date, tools::Time(0)), true);
    };
    if ((tracking.flags & gui::kTrackingEnd) == 0) {
        if (inGrid && changed) apply();
        else if (!inGrid) RestoreTrackedPiece();
        return;
    }
    if ((tracking.flags & gui::kTrackingCancel) != 0) {
        RestoreTrackedPiece();
    } else if (inGrid && date != trackAnchorDate) {
        window_.SetPointer(gui::kPointerArrow);
        apply();
    } else {
        RestoreTrackedPiece();
    }
    if (layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
}

void TwMonthView::TrackTimedEntry(const gui::TrackingEvent& tracking) {
    if (layout.hasSelectedPiece == 0 || layout.selectedPiece == nullptr) {
        trackPreviousDate = trackAnchorDate;
        return;
    }
    // Moving the whole entry can go to another day. That part comes first, and when it has dealt
    // with the event the times are not shifted as well.
    if (trackKind == 7 && TrackTimedEntryDays(tracking)) return;
    TwEventPiece& piece = *layout.selectedPiece;
    const int32_t dy = tracking.y - mouseDownPos.y;
    const uint16_t modifiers = tracking.code & (gui::kModShift | gui::kModControl | gui::kModAlt);
    // Alt alone gives steps of 5 minutes; without it, or together with Shift or Control, the steps
    // are an hour.
    const int32_t raster = modifiers == gui::kModAlt ? 5 : 60;
    // DragDistanceToTime gives minutes without a sign, so the direction is put back here. In a
    // window 720 high, 65 pixels up are 120 minutes, a span of -7200 seconds.
    const int64_t span = int64_t{DragDistanceToTime(dy, raster)} * 60 * (dy > 0 ? 1 : -1);
    const DateTime start = piece.GetStart();
    const DateTime oldEnd = piece.GetLastPiece()->GetEnd();
    const bool end = (tracking.flags & gui::kTrackingEnd) != 0;
    const bool cancelled = (tracking.flags & gui::kTrackingCancel) != 0;
    const gui::Rect tipArea{tracking.x, tracking.y, tracking.x, tracking.y};
    if (trackKind == 7) {
        // While the button is held just the tip changes; the event takes the new times when it is
        // let go. An empty tip at the end closes the box, and a cancel leaves the event as it was.
        const DateTime newStart = Moved(start, span);
        const DateTime newEnd = AsEnd(Moved(oldEnd, span));
        std::string tip;
        if (!end) tip.append(" ").append(TimeText(newStart)).append(" - ").append(TimeText(newEnd)).append(" ");
        gui::ShowHelpBox(window_, tipArea, tip, gui::kHelpBoxTip);
        if (!end || cancelled) return;
        // The start is set without clamping, because the old end still stands. An event from 10:00
        // to 11:00 moved by three hours would otherwise have its start of 13:00, past the end at
        // 11:00, pulled back to 0:00. The end is clamped, as the start is right by then.
        SetTrackedStart(newStart, false);
        SetTrackedEnd(newEnd, true);
    } else {
        DateTime newEnd = Moved(oldEnd, span);
        // An end dragged to or before the start leaves one step: 5 minutes with Alt, else an hour.
        if (newEnd <= start) newEnd = Moved(start, int64_t{raster == 5 ? 5 : 60} * 60);
        newEnd = AsEnd(newEnd);
        std::string tip;
        if (!end) {
            tip.append(" ").append(TimeText(start)).append(" - ").append(TimeText(newEnd));
            tip.append(" ( ").append(binding::Narrow(FormatTimeSpan(start, newEnd))).append(" ) ");
        }
        gui::ShowHelpBox(window_, tipArea, tip, gui::kHelpBoxTip);
        if (!end || cancelled) return;
        SetTrackedEnd(newEnd, true);
    }
    if (layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
}

// Returns true when the move is dealt with here, and false over the pressed day, where the caller
// shifts the times instead.
bool TwMonthView::TrackTimedEntryDays(const gui::TrackingEvent& tracking) {
    const gui::Point at{tracking.x, tracking.y};
    const Date day = sheet.IsPointInGrid(at) ? sheet.DateAt(at) : Date();
    const bool end = (tracking.flags & gui::kTrackingEnd) != 0;
    const gui::Rect tipArea{tracking.x, tracking.y, tracking.x, tracking.y};
    // Over its own day the times move with the pointer, below; elsewhere
    // in the grid the event goes to the day under it with its own times,
    // shown there while the button is held; outside the grid it stays.
    if (day.IsValid() && day == trackAnchorDate) {
        RestoreTrackedPiece();
        KeepTrackedInSight(false);
        return false;
    }
    if (!day.IsValid() || (end && (tracking.flags & gui::kTrackingCancel) != 0)) {
        RestoreTrackedPiece();
        KeepTrackedInSight(false);
        gui::ShowHelpBox(window_, tipArea, std::string(), gui::kHelpBoxTip);
        return true;
    }
    TwEventPiece& first = *layout.selectedPiece->GetFirstPiece();
    // Pressed on the 10th with the pointer on the 13th gives 3 days, so an event saved as starting
    // on the 9th goes to the 12th.
    const int32_t days = static_cast<int32_t>(day - trackAnchorDate);
    // From the place it had when pressed, kept for undoing the tracking.
    const Date start = layout.savedPiece.StartDate + days;
    // The event is put back first, so the move is the whole distance from its saved place and
    // steps across several days do not add up. While the pointer stays over the same day the start
    // already fits and nothing is done.
    if (first.StartDate != start) {
        RestoreTrackedPiece();
        layout.MovePiece(static_cast<int32_t>(start - first.StartDate), first);
    }
    KeepTrackedInSight(!end);
    if (!end) {
        std::string tip(" ");
        tip.append(gui::Settings::GetInternational().FormatDate(day, false)).append(" ");
        tip.append(TimeText(first.GetStart())).append(" - ").append(TimeText(AsEnd(first.GetEnd()))).append(" ");
        gui::ShowHelpBox(window_, tipArea, tip, gui::kHelpBoxTip);
        return true;
    }
    gui::ShowHelpBox(window_, tipArea, std::string(), gui::kHelpBoxTip);
    window_.SetPointer(gui::kPointerArrow);
    layout.CommitSelected(&first);
    return true;
}

// With keep the dragged event is the one the layout keeps in sight, even in a full cell. What was
// kept before is noted once, at the first call, and given back at the end. It sits in an optional,
// so that an empty uid noted there still counts as noted.
void TwMonthView::KeepTrackedInSight(bool keep) {
    const UString uid = keep && layout.selectedPiece != nullptr && layout.GetCache() != nullptr
                            ? layout.GetCache()->GetEventUid(layout.selectedPiece->GetFirstPiece())
                            : UString();
    if (!uid.IsEmpty()) {
        if (!keptBeforeTracking_) keptBeforeTracking_ = layout.keptInSight;
        layout.KeepInSight(uid);
    } else if (keptBeforeTracking_) {
        layout.KeepInSight(*std::exchange(keptBeforeTracking_, std::nullopt));
    } else {
        return;
    }
    window_.Invalidate();
}

// A day is spread over the height of the window. At 720 high an hour is 60 * 720 / 1440 = 30
// pixels, so 65 pixels are two whole steps, 120 minutes. In a small window a step can come out as
// 0 pixels, as 5 minutes do at 200 high, and is raised to 1, which also keeps the division
// possible.
int32_t TwMonthView::DragDistanceToTime(int32_t distance, int32_t raster) const {
    const int32_t height = std::max(window_.GetOutputSize().height, 1);
    int32_t pixels = raster * height / 1440;
    while (pixels > 1 && pixels * 1440 / raster > height) --pixels;
    pixels = std::max(pixels, 1);
    return std::abs(distance) / pixels * raster;
}

// Gives the selected event a new end. With clamp the end cannot come before the start: it goes to
// the start's day, or the next shown day when that one is hidden, and to 24:00 when its time would
// still not be later. For a start on the 10th at 9:00, an end asked for at 8:00 on the 8th becomes
// 24:00 on the 10th.
void TwMonthView::SetTrackedEnd(DateTime end, bool clamp) {
    TwEventPiece* first = layout.selectedPiece;
    if (first == nullptr) return;
    const TwEventPiece* last = first->GetLastPiece();
    if (last->EndDate == end.GetDate() && last->EndTime == end.GetTime()) return;
    if (clamp && end.GetDate() <= first->StartDate) {
        end.SetDate(sheet.FirstShownOnOrAfter(first->StartDate));
        if (end.GetDate() == first->StartDate && end.GetTime() <= first->StartTime) end.SetTime(tools::Time(24, 0));
    }
    // Compared in one form, since 00:00 of the 6th and 24:00 of the 5th are the same end and need
    // no new cut.
    if (AsEnd(end) == AsEnd(last->GetEnd())) return;
    // The event is invalidated before and after the change, so that both its old and its new place
    // are repainted. Its pieces are joined before the end is written and cut again afterwards, as
    // another length can need other rows.
    InvalidateEventPiece(*first);
    layout.JoinPieces(*first);
    first->EndDate = end.GetDate();
    first->EndTime = end.GetTime();
    layout.SplitIntoList(*first);
    InvalidateEventPiece(*first);
    // titleChanged also stands for changed times here, and clearing trackUndone lets
    // RestoreTrackedPiece take this step back.
    layout.titleChanged = 1;
    layout.trackUndone = 0;
}

// The counterpart of SetTrackedEnd: with clamp the start cannot pass the end. It goes to the end's
// day, or the last shown day before it, and to 0:00 when its time would still not be earlier.
void TwMonthView::SetTrackedStart(DateTime start, bool clamp) {
    TwEventPiece* first = layout.selectedPiece;
    if (first == nullptr) return;
    if (first->StartDate == start.GetDate() && first->StartTime == start.GetTime()) return;
    const TwEventPiece* last = first->GetLastPiece();
    if (clamp && start.GetDate() >= last->EndDate) {
        start.SetDate(sheet.LastShownOnOrBefore(last->EndDate));
        if (start.GetDate() == last->EndDate && start.GetTime() >= last->EndTime) start.SetTime(tools::Time(0));
    }
    if (start == first->GetStart()) return;
    InvalidateEventPiece(*first);
    layout.JoinPieces(*first);
    first->StartDate = start.GetDate();
    first->StartTime = start.GetTime();
    layout.SplitIntoList(*first);
    InvalidateEventPiece(*first);
    layout.titleChanged = 1;
    layout.trackUndone = 0;
}

// Puts the event back as SaveSelected left it. trackUndone makes a repeated call do nothing, so a
// pointer moving about outside the grid does not rebuild the event each time.
void TwMonthView::RestoreTrackedPiece() {
    TwEventPiece* first = layout.selectedPiece;
    if (layout.trackUndone != 0 || first == nullptr) return;
    layout.JoinPieces(*first);
    InvalidateEventPiece(*first);
    // The copy overwrites every field, and the saved links and place may be out of date, so the
    // present ones are held here and put back after it.
    TwEventPiece* const previous = first->Previous;
    TwEventPiece* const next = first->Next;
    const gui::Rect rect = first->Rect;
    const uint16_t lane = first->Lane;
    TwMonthLayout::CopyPiece(*first, layout.savedPiece);
    first->Previous = previous;
    first->Next = next;
    first->Rect = rect;
    first->Lane = lane;
    InvalidateEventPiece(*first);
    layout.SplitIntoList(*first);
    layout.isNewPiece = layout.savedIsNew;
    layout.titleChanged = layout.savedTitleChanged;
    layout.trackUndone = 1;
    // Back at the pressed day, so that a pointer returning to the day it had last been over counts
    // as a change and the event follows again.
    trackPreviousDate = trackAnchorDate;
}

// ---- keys ----

namespace {

constexpr uint16_t kCtrlOrAlt = gui::kModControl | gui::kModAlt;

// Relies on the codes from kKeyDown to kKeyPageDown lying together, with Home and End among them:
// KeyInput handles those two after this test.
bool IsCursorKey(uint16_t key) { return key >= gui::kKeyDown && key <= gui::kKeyPageDown; }

// What the locale counts as a letter or digit: ASCII letters and digits and
// the letters past Latin-1's signs.
bool IsLetterOrDigit(char32_t c) {
    if (c < 0x80) return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    // The non-ASCII characters below 0xC0 are signs, and 0xD7 and 0xF7 are the multiplication and
    // division signs among the letters.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
    // Surrogates are no characters by themselves, and 0x2000 to 0x2BFF is punctuation and symbols:
    // an accented e (0xE9) starts a title, the euro sign (0x20AC) does not.
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0x2000 && c <= 0x2BFF);
}

bool MovesBack(uint16_t key) { return key == gui::kKeyLeft || key == gui::kKeyUp || key == gui::kKeyPageUp; }

// The index moved over count cells or rows; ranOut when it had to stop at
// the first or last cell.
uint16_t MoveCellIndex(uint16_t index, uint16_t key, int64_t count, int64_t perRow, size_t cells, bool& ranOut) {
    // Counted in 64 bits, so that a high repeat count times the row length can neither overflow
    // nor wrap. From cell 3, one row up in rows of 7 is -4, which gives cell 0 and sets ranOut.
    // ranOut is never cleared here, so the caller can pass one flag through two calls.
    int64_t to = index;
    switch (key) {
        case gui::kKeyLeft: to -= count; break;
        case gui::kKeyRight: to += count; break;
        case gui::kKeyUp:
        case gui::kKeyPageUp: to -= count * perRow; break;
        case gui::kKeyDown:
        case gui::kKeyPageDown: to += count * perRow; break;
        default: break;
    }
    const int64_t last = cells == 0 ? 0 : static_cast<int64_t>(cells) - 1;
    if (to < 0) {
        ranOut = true;
        return 0;
    }
    if (to > last) {
        ranOut = true;
        return static_cast<uint16_t>(last);
    }
    return static_cast<uint16_t>(to);
}

}  // namespace

// Tries Delete, Tab, typed characters and cursor keys in that order and returns false for the
// rest. Delete and Tab count as taken even when there is nothing to delete or to go to.
bool TwMonthView::KeyInput(const gui::KeyEvent& event) {
    uint16_t key = event.code & gui::kKeyMask;
    const bool ctrlOrAlt = (event.code & kCtrlOrAlt) != 0;
    const bool shift = (event.code & gui::kModShift) != 0;
    // A repeat count of 0 still means one press.
    const int32_t count = event.repeat == 0 ? 1 : event.repeat;
    if (key == gui::kKeyDelete && !ctrlOrAlt) {
        if (layout.hasSelectedPiece != 0 && layout.selectedPiece != nullptr && MayDelete(layout.selectedPiece))
            layout.DeleteSelectedEvent();
        return true;
    }
    if (key == gui::kKeyTab && !ctrlOrAlt) {
        SelectAdjacentEntry(!shift);
        return true;
    }
    if (!ctrlOrAlt && IsLetterOrDigit(event.character)) {
        // Typing over selected cells starts an all-day event with the typed character as the
        // beginning of its title. When the calendar takes no new events the user is told why;
        // without selected cells there is just a beep.
        if (sheet.cursorShown != 0 && MayModify(nullptr)) CreateEventFromSelection(true, &event);
        else if (sheet.cursorShown != 0) PostNoNewEvent();
        else gui::Application::Beep();
        return true;
    }
    if (!IsCursorKey(key)) return false;
    // The cursor keys move the cell cursor, so a selected event is stored and let go first.
    ClearSelection(true);
    if (layout.hasSelectedPiece != 0) {
        if (layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
        layout.ForgetSelectedPiece();
    }
    if (sheet.cursorShown == 0) sheet.SelectCursorCell();
    // Home and End move by whole scroll periods, not to the ends of a row.
    if (key == gui::kKeyHome || key == gui::kKeyEnd) {
        StepPeriods(key == gui::kKeyHome ? -count : count);
        return true;
    }
    // Control turns the arrows into page steps, which move by months.
    if ((event.code & gui::kModControl) != 0) {
        if (key == gui::kKeyUp || key == gui::kKeyLeft) key = gui::kKeyPageUp;
        else if (key == gui::kKeyDown || key == gui::kKeyRight) key = gui::kKeyPageDown;
    }
    // Shift extends the selection by single cells or rows. With the page keys it does nothing, but
    // the key is still taken.
    if (!shift) MoveSelection(key, count);
    else if (key != gui::kKeyPageUp && key != gui::kKeyPageDown) ExtendSelection(key);
    return true;
}

// Gives the weeks between the first shown week and the one the given months away, negative for
// going back. The count starts from the week's end, because the first shown day may still be in
// the month before: in a week from the 30th to the 5th it is the 5th that names the month.
int32_t TwMonthView::WeeksOfMonths(int32_t months) const {
    Date first = sheet.GetFirstShownDate();
    Date date = first;
    SetToWeekEnd(date, sheet.GetFirstWeekday());
    Date moved = AddMonthsKeepingWeekday(date, months, sheet.GetFirstWeekday());
    return WeeksBetween(moved, first, sheet.GetFirstWeekday());
}

// Moves both ends of the cell selection together, so that its length stays. When one end would
// leave the cells the view scrolls by step instead, which counts weeks: Left from the first cell
// scrolls one week back.
void TwMonthView::MoveSelection(uint16_t key, int32_t count) {
    if (sheet.cursorShown == 0) return;
    int32_t step = MovesBack(key) ? -count : count;
    int64_t cells = count;
    if (key == gui::kKeyPageUp || key == gui::kKeyPageDown) {
        // A month's weeks: always past the cells, so the view scrolls.
        step = WeeksOfMonths(step);
        // For a step of 5 weeks this is 36 rows, in rows of 7 cells 252 cells on, far past the end
        // of the grid.
        cells = 7 * int64_t{std::abs(step)} + 1;
    }
    // Left or Right on a range of several cells first reduces it to one end; the next press moves
    // on.
    if (CollapseSelection(key)) return;
    bool ranOut = false;
    const size_t total = sheet.dayCells.size();
    const uint16_t start = MoveCellIndex(sheet.cursorStart, key, cells, sheet.cellsPerRow, total, ranOut);
    uint16_t end = sheet.cursorEnd;
    if (!ranOut) end = MoveCellIndex(sheet.cursorEnd, key, cells, sheet.cellsPerRow, total, ranOut);
    if (ranOut) {
        ScrollWeeks(step);
        return;
    }
    sheet.SelectCells(start, end);
    sheet.cursorCell = MovesBack(key) ? start : end;
}

// Left keeps the first cell and Right the last: with cells 3 to 6 selected, Left takes the marks
// off 4 to 6 and Right off 3 to 5. The paste command's state is asked for anew, as the target has
// changed. Other keys and a single cell give false.
bool TwMonthView::CollapseSelection(uint16_t key) {
    if (sheet.cursorShown == 0 || sheet.cursorEnd <= sheet.cursorStart) return false;
    if (key == gui::kKeyLeft) {
        sheet.MarkCellsDeselected(static_cast<uint16_t>(sheet.cursorStart + 1), sheet.cursorEnd);
        sheet.cursorEnd = sheet.cursorCell = sheet.cursorStart;
        Invalidate(UString(TwMonthCommands::kPaste));
        return true;
    }
    if (key == gui::kKeyRight) {
        sheet.MarkCellsDeselected(sheet.cursorStart, static_cast<uint16_t>(sheet.cursorEnd - 1));
        sheet.cursorStart = sheet.cursorCell = sheet.cursorEnd;
        Invalidate(UString(TwMonthCommands::kPaste));
        return true;
    }
    return false;
}

void TwMonthView::ExtendSelection(uint16_t key) {
    if (sheet.cursorShown == 0) return;
    int64_t step = 0;
    switch (key) {
        case gui::kKeyLeft: step = -1; break;
        case gui::kKeyRight: step = 1; break;
        case gui::kKeyUp: step = -sheet.cellsPerRow; break;
        case gui::kKeyDown: step = sheet.cellsPerRow; break;
        default: return;
    }
    const int64_t last = sheet.dayCells.empty() ? 0 : static_cast<int64_t>(sheet.dayCells.size()) - 1;
    int64_t start = sheet.cursorStart;
    int64_t end = sheet.cursorEnd;
    // cursorCell marks the end that moves; the other end stays. With cells 5 to 8 and the cursor
    // at 5, Right moves the start to 6 and shrinks the range; with the cursor at 8 it moves the
    // end to 9. On a single cell a step back moves the start and a step on moves the end.
    const bool moveStart = step < 0 ? sheet.cursorCell == sheet.cursorStart : sheet.cursorCell != sheet.cursorEnd;
    int64_t& moving = moveStart ? start : end;
    moving = std::clamp<int64_t>(moving + step, 0, last);
    // moving refers to start or end, so its value has to be copied before the swap. From cells 5
    // to 8 with the cursor at 5, one row of 7 down takes the start to 12: the range becomes 8 to
    // 12 and the cursor 12.
    const int64_t moved = moving;
    if (start > end) std::swap(start, end);
    sheet.SelectCells(static_cast<uint16_t>(start), static_cast<uint16_t>(end));
    sheet.cursorCell = static_cast<uint16_t>(moved);
}

TwEventPiece* TwMonthView::AdjacentPiece(TwEventPiece* current, bool forward, bool wrap) {
    std::vector<TwEventPiece*> pieces;
    GetPiecesInOrder(pieces);
    if (pieces.empty()) return nullptr;
    // The cell cursor as a piece in timed order: Tab goes from it to the
    // event next to it, an event at the cursor's own time included.
    TwEventPiece cursor;
    DateTime start;
    (void)sheet.GetCursorStartDate(start);
    const DateTime end = sheet.GetCursorDateTime();
    cursor.StartDate = start.GetDate();
    cursor.StartTime = start.GetTime();
    cursor.EndDate = end.GetDate();
    cursor.EndTime = end.GetTime();
    cursor.DayEvent = sheet.NewEntriesAreDayEntries() ? 1 : 0;
    // The cursor goes in front of the first piece that does not sort before it.
    const auto at = std::find_if(pieces.begin(), pieces.end(),
                                 [&cursor](const TwEventPiece* p) { return CompareTimedPieces(*p, cursor) >= 0; });
    pieces.insert(at, &cursor);
    TwEventPiece* found = FindAdjacentPiece(pieces, current != nullptr ? current : &cursor, forward, true, wrap);
    // The cursor piece lives in this call and must never leave it, so finding it counts as finding
    // nothing.
    return found == &cursor ? nullptr : found;
}

// Tab goes from the selected event, or from the cell cursor when there is none, to the next one in
// time order and opens its title editor. It does not wrap: past the last event the cell cursor is
// shown again.
void TwMonthView::SelectAdjacentEntry(bool forward) {
    TwEventPiece* found = nullptr;
    const bool hadPiece = layout.hasSelectedPiece != 0 && layout.selectedPiece != nullptr;
    if (hadPiece) {
        std::vector<TwEventPiece*> pieces;
        GetPiecesInOrder(pieces);
        found = FindAdjacentPiece(pieces, layout.selectedPiece, forward, true, false);
    } else {
        found = AdjacentPiece(nullptr, forward, false);
        if (found != nullptr) sheet.ClearCellSelection();
    }
    ClearSelection(true);
    // Storing may have reloaded the pieces: the one found must still be there.
    if (found != nullptr) {
        std::vector<TwEventPiece*> now;
        GetPiecesInOrder(now);
        // Only the addresses are compared, because the piece may no longer exist; it is used again
        // only once it is found in the new list.
        if (std::find(now.begin(), now.end(), found) == now.end()) found = nullptr;
    }
    if (found == nullptr) {
        sheet.SelectCursorCell();
        return;
    }
    layout.SelectPiece(found, found->DayEvent != 0, true);
    ShowSelection(true, false);
    StartTitleEdit(nullptr);
}

// ---- commands ----

namespace {

using Cmd = TwMonthCommands::Id;

}  // namespace

TwCommandDispatcher* TwMonthView::QueryDispatch(const TwDispatchRequest& request) {
    if (TwCommandDispatcher* edit = TwCalendarView::QueryDispatch(request)) return edit;
    if (TwMonthCommands::IsViewCommand(request.URL)) return this;
    if (IsCommand(request.URL, UString(TwMonthCommands::kPaste)) && MayPaste()) return this;
    return nullptr;
}

TwCommandDispatcher* TwMonthView::QueryNavigationDispatch(const TwDispatchRequest& request) {
    if (TwCommandDispatcher* search = QuerySearchDispatch(request)) return search;
    return TwMonthCommands::IsNavigationCommand(request.URL) ? this : nullptr;
}

// Cases that end with break get a true or false value as well, which a menu can show as a check
// mark; cases that return give no such value. trackCurrentDate is the day last pressed, and the
// commands for the week before and after it are enabled while that week is not shown yet.
void TwMonthView::GetState(TwCommandState& state) {
    TwCalendarView::GetState(state);
    const TwMonthCommands::Command command = TwMonthCommands::Find(state.URL);
    const bool weekendShown = sheet.IsWeekdayShown(TwMonthGrid::kSaturday) && sheet.IsWeekdayShown(TwMonthGrid::kSunday);
    const bool sundayFirst = GetFirstWeekday() == TwMonthGrid::kSunday;
    bool value = false;
    switch (command.id) {
        case Cmd::kNone:
        case Cmd::kScrollRange:
        case Cmd::kWeekBegin: return;
        case Cmd::kTimeZone: state.Enabled = TwHookRegistry::Get().GetTimeZoneDialog() != nullptr; return;
        case Cmd::kHideWeekend: state.Enabled = weekendShown; break;
        // The compression commands count as set only while both weekend days are shown, since
        // there is otherwise nothing to compress.
        case Cmd::kCompressHorizontally: value = sheet.compressHorizontally != 0 && weekendShown; break;
        case Cmd::kCompressVertically:
            value = sheet.compressVertically != 0 && weekendShown && !sundayFirst;
            state.Enabled = !sundayFirst;
            break;
        case Cmd::kDoNotCompress:
            if (!weekendShown) return;
            value = sheet.compressVertically == 0 && sheet.compressHorizontally == 0;
            break;
        // At least one weekday has to stay, so hiding is offered from two on.
        case Cmd::kHideDay: state.Enabled = sheet.CountShownWeekdays() >= 2; break;
        case Cmd::kShowWeekday: value = sheet.IsWeekdayShown(static_cast<uint16_t>(command.number)); break;
        case Cmd::kScrollRangeMonths: value = static_cast<uint32_t>(command.number) == vScrollBar.rangeInMonths; break;
        case Cmd::kHideWeek: state.Enabled = sheet.rowCount > 1; break;
        case Cmd::kShowWeekBefore: state.Enabled = !sheet.IsDateShown(trackCurrentDate - 7); break;
        case Cmd::kShowWeekNext: state.Enabled = !sheet.IsDateShown(trackCurrentDate + 7); break;
        case Cmd::kWorkWeek:
            state.Enabled = sheet.viewKind == 4 && TwHookRegistry::Get().GetWorkWeekDialog() != nullptr;
            break;
        case Cmd::kWeekBeginDay: value = command.number == GetFirstWeekday(); break;
        case Cmd::kPaste:
        case Cmd::kShift: state.Enabled = true; break;
        case Cmd::kNewEvent: state.Enabled = MayModify(nullptr); return;
    }
    InsertBool(state.Value, value);
}

// After the base the commands run in two rounds. The first changes the shown weekdays, weeks or
// compression and lays out once for all of it; the second holds the commands that need the
// finished grid or open a dialog. The cell selection is kept as dates in between, as in Reshow.
void TwMonthView::Execute(const UString& url) {
    TwCalendarView::Execute(url);
    // A command that fails on the way to the calendar leaves the view as it
    // is and tells the user afterwards.
    (void)Guarded([&] {
        const TwMonthCommands::Command command = TwMonthCommands::Find(url);
        if (command.id == Cmd::kScrollRangeMonths) {
            SetScrollRange(static_cast<uint32_t>(command.number), false);
            return true;
        }
        DateTime from;
        (void)sheet.GetCursorStartDate(from);
        const DateTime to = sheet.GetCursorDateTime();
        const bool hadCells = sheet.cursorShown != 0;
        if (hadCells) sheet.ClearCellSelection();

        const auto weekendShown = [this] {
            return sheet.IsWeekdayShown(TwMonthGrid::kSaturday) && sheet.IsWeekdayShown(TwMonthGrid::kSunday);
        };
        // Toggles only the days that are in the state to be left. With both shown both are hidden;
        // with Saturday shown alone the weekend does not count as shown, so Sunday is added and
        // Saturday stays.
        const auto toggleWeekend = [this, &weekendShown] {
            const bool shown = weekendShown();
            for (uint16_t day : {TwMonthGrid::kSaturday, TwMonthGrid::kSunday})
                if (sheet.IsWeekdayShown(day) == shown) (void)sheet.ToggleWeekday(day);
        };
        bool changed = false;
        // Weeks taken away or added load their events anew; the other
        // commands cut the cached ones again.
        bool reload = false;
        switch (command.id) {
            case Cmd::kHideWeekend:
                toggleWeekend();
                changed = true;
                break;
            case Cmd::kCompressHorizontally:
            case Cmd::kCompressVertically:
            case Cmd::kDoNotCompress:
                // Compression concerns the weekend days, so a hidden weekend is brought back
                // first.
                if (!weekendShown()) {
                    toggleWeekend();
                    changed = true;
                }
                if (sheet.SetCompression(command.id == Cmd::kCompressHorizontally,
                                          command.id == Cmd::kCompressVertically, false))
                    changed = true;
                break;
            case Cmd::kHideDay: {
                const int32_t column = sheet.ColumnAt(mouseDownPos.x);
                const std::span<const Date> shown = sheet.GetShownDates();
                // The first shown dates are those of the first row, so the date at the column's
                // index gives the weekday to hide. A press outside the columns hides nothing.
                if (column >= 0 && static_cast<size_t>(column) < shown.size())
                    changed = sheet.ToggleWeekday(shown[static_cast<size_t>(column)].GetDayOfWeek());
                break;
            }
            case Cmd::kShowWeekday: changed = sheet.ToggleWeekday(static_cast<uint16_t>(command.number)); break;
            case Cmd::kHideWeek:
                if (sheet.rowCount > 1) {
                    sheet.RemoveShownWeek(trackCurrentDate);
                    changed = reload = true;
                }
                break;
            case Cmd::kShowWeekBefore:
            case Cmd::kShowWeekNext:
                sheet.AddShownDate(trackCurrentDate + (command.id == Cmd::kShowWeekNext ? 7 : -7));
                changed = reload = true;
                break;
            default: break;
        }
        if (changed) Relayout(reload);
        if (hadCells) {
            sheet.SelectDateRange(from.GetDate(), to.GetDate());
            sheet.MarkCellsSelected(sheet.cursorStart, sheet.cursorEnd);
        }
        // These come after the cells are selected again, because pasting and a new event take
        // their dates from the cell cursor.
        switch (command.id) {
            case Cmd::kPaste: Paste(); break;
            case Cmd::kWorkWeek: RunWorkWeekDialog(); break;
            case Cmd::kWeekBeginDay: SetFirstWeekdayFromCommand(command.number); break;
            case Cmd::kShift: ShiftFromCommand(command.number); break;
            case Cmd::kTimeZone: RunTimeZoneDialog(); break;
            case Cmd::kNewEvent:
                ClearSelection(true);
                if (layout.hasSelectedPiece != 0) {
                    if (layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
                    layout.ForgetSelectedPiece();
                }
                if (sheet.cursorShown == 0) sheet.SelectCursorCell();
                CreateEventFromSelection(true, nullptr);
                break;
            default: break;
        }
        return true;
    });
}

// The dialog works on a copy of the weekday mask. It is written back, and the options are read
// again, only when the dialog was accepted with 1 and the mask has changed.
void TwMonthView::RunWorkWeekDialog() {
    const TwHookRegistry::WorkWeekDialog& dialog = TwHookRegistry::Get().GetWorkWeekDialog();
    if (viewOptions == nullptr || !dialog) return;
    uint16_t mask = viewOptions->WeekDays;
    if (dialog(window_, mask, GetFirstWeekday()) != 1 || mask == viewOptions->WeekDays) return;
    viewOptions->WeekDays = mask;
    OptionsChanged();
}

void TwMonthView::SetFirstWeekdayFromCommand(int32_t weekday) {
    // The configuration counts 1 Monday .. 7 Sunday: anything past Sunday
    // would be read as Monday by every view.
    if (weekday < 0 || weekday > 6 || weekday == GetFirstWeekday()) return;
    // The option is written between the two notices, so that listeners hear of the change before
    // and after it. The command counts from 0, so Sunday comes in as 6 and is stored as 7.
    TwEnvironmentOptions::NotifyAllChanging();
    TwClientSession::Get().GetOptions().FirstWeekDay = static_cast<uint16_t>(weekday + 1);
    TwEnvironmentOptions::NotifyAllChanged();
}

// 1 and -1 move by a week. Any other number gives only a direction and moves by one month, so 5
// and 2 do the same; 0 does nothing.
void TwMonthView::ShiftFromCommand(int32_t number) {
    if (number == 1 || number == -1) {
        ScrollWeeks(number);
        return;
    }
    if (number == 0) return;
    const uint16_t firstWeekday = sheet.GetFirstWeekday();
    Date first = sheet.GetFirstShownDate();
    Date weekEnd = first;
    SetToWeekEnd(weekEnd, firstWeekday);
    Date target = AddMonthsKeepingWeekday(weekEnd, number > 0 ? 1 : -1, firstWeekday);
    const int32_t weeks = WeeksBetween(target, first, firstWeekday);
    if (weeks != 0) ScrollWeeks(weeks);
}

// The zone is chosen in a copy, and the connections are updated only after the new zone is in the
// options.
void TwMonthView::RunTimeZoneDialog() {
    const TwHookRegistry::TimeZoneDialog& dialog = TwHookRegistry::Get().GetTimeZoneDialog();
    if (!dialog) return;
    const UString before = TwClientSession::Get().GetOptions().TimeZoneUid;
    UString zone = before;
    if (dialog(window_, GetFrame().GetLocalDataView(), zone) != 1) return;
    // An empty zone would leave every data view without one.
    if (zone.IsEmpty() || zone == before) return;
    TwClientSession::Get().GetOptions().TimeZoneUid = zone;
    TwClientSession::Get().UpdateServerConnections();
}

// ---- paste ----

bool TwMonthView::MayPaste() {
    return MayPasteWith([&](const TwKeyValueList& values) {
        return values.GetValue(UString(u"user")) == GetCalendarUid() &&
               values.GetValue(UString(u"type")) == UString(u"event") &&
               IsEventsContainer(values.GetValue(UString(u"container")));
    });
}

// The first clipboard entry alone decides what is pasted: a schedule item, vCalendar data or plain
// text, which becomes the title of a new all-day event. Items and text need selected cells for
// their date, while vCalendar data is inserted without them.
void TwMonthView::Paste() {
    if (!MayModify(nullptr)) return;
    const std::shared_ptr<gui::DropData> clip = gui::ReadClipboard();
    if (clip == nullptr) return;
    if (clip->entries.empty()) {
        TellRefusedData(*clip);
        return;
    }
    const gui::DropEntry& entry = clip->entries.front();
    if (entry.format == gui::RegisterFormat(gui::kScheduleItemFormat)) {
        if (sheet.cursorShown != 0) PasteScheduleItem(binding::Wide(entry.text));
        return;
    }
    if (entry.format == gui::RegisterFormat(gui::kVCalendarFormat)) {
        (void)InsertVCalendarData(gui::DropEvent(clip, gui::kDropCopy, false, gui::kDropCopy));
        return;
    }
    if (sheet.cursorShown == 0 || entry.format != gui::kFormatText) return;
    if (layout.hasSelectedPiece != 0 && layout.selectedPiece != nullptr) layout.CommitSelected(layout.selectedPiece);
    // Storing the selected event may have taken the cell selection away, so it is asked again.
    if (sheet.cursorShown == 0) return;
    DateTime start;
    (void)sheet.GetCursorStartDate(start);
    TwEventPiece* piece = layout.NewPiece(start, sheet.GetCursorDateTime(), true);
    if (piece == nullptr) return;
    // Only a title: the text names the event and is never read as data.
    for (TwEventPiece* p = piece; p != nullptr; p = p->Next) p->Title = binding::Wide(entry.text);
    sheet.ClearCellSelection();
    InvalidatePiece(*piece, true);
    StartTitleEdit(nullptr);
}

// Copies an event of this calendar to the first selected day. Without readable times nothing is
// written.
void TwMonthView::PasteScheduleItem(const UString& text) {
    const TwKeyValueList values(text);
    const UString user = values.GetValue(UString(u"user"));
    const UString container = values.GetValue(UString(u"container"));
    const UString uid = values.GetValue(UString(u"uid"));
    // Only events of this view's calendar: any other address would copy
    // whatever it names, under whatever rights.
    if (user != GetCalendarUid() || values.GetValue(UString(u"type")) != UString(u"event") ||
        !IsEventsContainer(container) || uid.IsEmpty())
        return;
    LocalDataView* view = GetFrame().GetLocalDataView().object;
    if (view == nullptr) return;

    const EventWriter writer(*view, container, user);
    EventWriter::Times times;
    if (!writer.ReadTimes(container, user, uid, &values, times)) return;
    DateTime cursor;
    (void)sheet.GetCursorStartDate(cursor);
    sheet.ClearCellSelection();
    // The day of the cursor; the time of day, the length and the all-day
    // flag stay.
    const Date date = cursor.GetDate();
    (void)writer.ShiftAndCopyOrMove(container, user, uid, times,
                                    [date](EventWriter::Times& t) {
                                        // The length is measured before the start changes: 14:00
                                        // to 15:30 on the 5th, pasted on the 12th, becomes 14:00
                                        // to 15:30 on the 12th.
                                        const TwDuration length = DurationBetween(t.start, t.end);
                                        t.start = DateTime(date, t.dayEvent ? tools::Time(0) : t.start.GetTime());
                                        t.end = AddDurationToDateTime(t.start, length);
                                        return true;
                                    },
                                    true);
}

// ---- the context menu ----

bool TwMonthView::ShowContextMenu(gui::Point position, bool onSelectedItem) {
    if (onSelectedItem) {
        TwItemController* controller = layout.GetItemController();
        if (controller == nullptr) return false;
        controller->ShowContextMenu(window_, position);
        return true;
    }
    uint16_t menuId = kGridMenu;
    // The header is asked first, so a point beside it, over the top of the scroll bar, still gets
    // the header menu.
    if (position.y < sheet.headerHeight) menuId = kHeaderMenu;
    else if (GetScrollBarRect(window_.GetOutputSize(), kScrollBarWidth).Contains(position)) menuId = kScrollBarMenu;

    ExecuteViewMenu(menuId, position);
    return true;
}

// ---- dragging and dropping ----

namespace {

// Longer schedule item texts carry no event.
constexpr size_t kMaxItemText = 4096;
// The modifier bits of a drag's code; shift alone refuses drops.
constexpr uint16_t kModifierBits = 0x7000;
constexpr uint16_t kShiftOnly = 0x1000;

bool Offers(const gui::DropData& data, const char* format) {
    const uint32_t id = gui::RegisterFormat(format);
    return std::any_of(data.entries.begin(), data.entries.end(),
                       [&](const gui::DropEntry& entry) { return entry.format == id; });
}

}  // namespace

// Starts dragging the selected event. A new event is only stored, since it has no stored form to
// drag yet. With a selected event that may not be modified the drag offers a copy and no move.
void TwMonthView::StartDrag(gui::Point at) {
    pressIsClick_ = false;
    if (layout.hasSelectedPiece == 0 || layout.selectedPiece == nullptr || isTracking != 0) return;
    if (layout.isNewPiece != 0) {
        layout.CommitSelected(layout.selectedPiece);
        return;
    }
    if (!sheet.IsPointInGrid(at)) return;
    trackPreviousDate = trackCurrentDate;
    layout.BeginDragPreview();
    const std::unique_ptr<gui::DataObject> object = layout.CreateDragObject();
    // QueryDrop and Drop treat the event as the view's own only while this is 1, so it has to be
    // set for exactly the time of the drag.
    isDragging = 1;
    const uint8_t allowed = MayModify(layout.selectedPiece) ? kAllDragActions : gui::kDropCopy;
    (void)gui::StartDrag(window_, *object, allowed);
    isDragging = 0;
    // Called whatever became of the drag, so that one that ended outside this window leaves no
    // preview behind.
    layout.EndDragPreview(2);
}

TwMonthView::UString TwMonthView::GetDraggedItemText(const gui::DropData& data) {
    const uint32_t format = gui::RegisterFormat(gui::kScheduleItemFormat);
    for (const gui::DropEntry& entry : data.entries)
        if (entry.format == format && entry.text.size() <= kMaxItemText) return binding::Wide(entry.text);
    return UString();
}

// The first item entry of acceptable length decides: when it is no event the result is empty, and
// later entries are not tried.
TwMonthView::UString TwMonthView::GetDraggedEventUid(const gui::DropData& data) {
    const uint32_t format = gui::RegisterFormat(gui::kScheduleItemFormat);
    for (const gui::DropEntry& entry : data.entries) {
        if (entry.format != format || entry.text.size() > kMaxItemText) continue;
        const TwKeyValueList values(binding::Wide(entry.text));
        // Only events of an events container count.
        if (values.GetValue(UString(u"type")) != UString(u"event") ||
            !IsEventsContainer(values.GetValue(UString(u"container"))))
            return UString();
        return values.GetValue(UString(u"uid"));
    }
    return UString();
}

// Tells whether a drop here would be taken, and moves the preview of the view's own event on the
// way. Data is sorted into calendar data without an item, events from elsewhere, the view's own
// dragged event, and everything else, which goes to QueryOtherDrop.
bool TwMonthView::QueryDrop(gui::DropEvent& event) {
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (data == nullptr) return false;
    if ((event.GetDragCode() & kModifierBits) == kShiftOnly) return false;
    // Read before SetAction can change it, so that the later tests see what was asked for.
    const uint8_t asked = event.GetAction();
    const bool copyByDefault = event.ReceiverMayChoose() && event.SourceAllows(gui::kDropCopy);
    // Data too large to take is taken only to be refused in words.
    if ((Offers(*data, gui::kVCalendarFormat) && !Offers(*data, gui::kScheduleItemFormat)) || HoldsOnlyRefused(*data)) {
        if (!MayModify(nullptr)) return false;
        if (copyByDefault) event.SetAction(gui::kDropCopy);
        return true;
    }
    const UString uid = GetDraggedEventUid(*data);
    if (uid.IsEmpty()) return QueryOtherDrop(event);
    if (event.GetAction() == gui::kDropCopy && !MayModify(nullptr)) return false;
    if (isDragging == 0 || !layout.IsDraggedEvent(uid)) {
        if (!sheet.IsPointInGrid(event.GetPosition()) || !MayModify(nullptr)) return false;
        if (copyByDefault) event.SetAction(gui::kDropCopy);
        return true;
    }
    if (asked == gui::kDropRefused ||
        (!MayModify(layout.selectedPiece) && event.GetAction() != gui::kDropCopy)) {
        layout.EndDragPreview(2);
        return false;
    }
    layout.SetDragHighlight(asked == gui::kDropMove);
    const gui::Point at = event.GetPosition();
    if (event.IsLeaving() || !sheet.IsPointInGrid(at)) {
        // The preview is only hidden, not ended, so it shows again when the pointer returns to the
        // grid.
        layout.SetDragHighlight(false);
        layout.SetPreviewHidden(true);
        return false;
    }
    layout.SetPreviewHidden(false);
    MovePreviewTo(sheet.DateAt(at));
    return true;
}

// Moves the preview by the days between the last day and this one: from the 10th to the 12th by 2.
// The earlier day is kept in trackCurrentDate, and StartDrag makes both the same, so the first
// step counts from there.
void TwMonthView::MovePreviewTo(tools::Date date) {
    if (date == trackPreviousDate || layout.selectedPiece == nullptr || layout.selectedPiece == layout.dragPiece)
        return;
    trackCurrentDate = trackPreviousDate;
    trackPreviousDate = date;
    layout.MovePiece(date - trackCurrentDate, *layout.selectedPiece);
}

// Sorts the data as QueryDrop does, so both have to agree on what is taken. An event that does not
// come from a drag of this view goes to DropOtherEvent, and the view's own is moved or copied by
// way of its preview.
bool TwMonthView::Drop(gui::DropEvent& event) {
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (data == nullptr) {
        layout.EndDragPreview(2);
        return false;
    }
    if (HoldsOnlyRefused(*data)) {
        if (!event.IsLeaving()) TellRefusedData(*data);
        return false;
    }
    const UString uid = GetDraggedEventUid(*data);
    // vCalendar data is inserted at its own dates, but only when let go of
    // here: a drag that leaves the window inserts nothing.
    if (uid.IsEmpty() && Offers(*data, gui::kVCalendarFormat))
        return !event.IsLeaving() && InsertVCalendarData(event);
    if (event.IsLeaving()) {
        window_.SetPointer(0);
        return false;
    }
    if (uid.IsEmpty()) return DropOther(event);
    if (isDragging == 0 || !layout.IsDraggedEvent(uid)) {
        DropOtherEvent(event, uid, *data);
        window_.SetPointer(0);
        return false;
    }
    const gui::Point at = event.GetPosition();
    const bool inGrid = sheet.IsPointInGrid(at);
    const tools::Date date = inGrid ? sheet.DateAt(at) : trackPreviousDate;
    if (inGrid && MayModify(layout.selectedPiece)) MovePreviewTo(date);
    // Mode 1 lets the move stand, mode 2 takes the preview back. A copy stays at 2, because the
    // copy is a new event and the original returns to its place; so does a drop on the pressed
    // day.
    int mode = 2;
    if (event.GetAction() == gui::kDropCopy && MayModify(nullptr)) {
        if (layout.selectedPiece != nullptr && layout.selectedPiece != layout.dragPiece)
            CopyDraggedEvent(uid, layout.selectedPiece->GetStart(), layout.selectedPiece->GetEnd());
    } else if (inGrid && date != trackAnchorDate) {
        mode = 1;
    }
    window_.SetPointer(0);
    layout.EndDragPreview(mode);
    return false;
}

// Failures are caught in here, so that Drop still reaches the end of the preview.
void TwMonthView::CopyDraggedEvent(const UString& uid, const DateTime& start, const DateTime& end) {
    LocalDataView* dataView = GetFrame().GetLocalDataView().object;
    if (dataView == nullptr) return;
    const UString container(TwCalendarView::kEventsPath);
    const EventWriter writer(*dataView, container, GetCalendarUid());
    // A refused copy is told once; the preview goes as after a cancel.
    try {
        writer.Copy(container, GetCalendarUid(), uid, {start, end, false}, false);
    } catch (const std::exception& e) {
        StoreFailed(e.what());
    }
}

void TwMonthView::DropOtherEvent(const gui::DropEvent& event, const UString& uid, const gui::DropData& data) {
    LocalDataView* dataView = GetFrame().GetLocalDataView().object;
    if (dataView == nullptr) return;
    // The view's own calendar, never one the data names.
    const UString container(TwCalendarView::kEventsPath);
    const UString calendar = GetCalendarUid();
    try {
        const EventWriter writer(*dataView, container, calendar);
        const TwKeyValueList item(GetDraggedItemText(data));
        EventWriter::Times times;
        // An event that cannot be read from this calendar may still be there as vCalendar data,
        // which is then inserted instead.
        if (!writer.ReadTimes(container, calendar, uid, &item, times)) {
            if (Offers(data, gui::kVCalendarFormat)) (void)InsertVCalendarData(event);
            return;
        }
        ClearSelection(true);
        const gui::Point at = event.GetPosition();
        if (!sheet.IsPointInGrid(at) || !MayModify(nullptr)) return;
        const Date date = sheet.DateAt(at);
        (void)writer.ShiftAndCopyOrMove(container, calendar, uid, times,
                                        [date](EventWriter::Times& t) {
                                            const TwDuration length = DurationBetween(t.start, t.end);
                                            // Only the day changes; the time of day stays, and the
                                            // end follows from the length measured before.
                                            t.start = DateTime(date, t.start.GetTime());
                                            t.end = AddDurationToDateTime(t.start, length);
                                            return true;
                                        },
                                        event.GetAction() == gui::kDropCopy);
    } catch (const std::exception& e) {
        // Told once, later; the event stays where it was.
        StoreFailed(e.what());
    }
}

// Over an event the drop would add to it, so the manager is given the event's present links and
// participants to judge by. Over a free cell it would make a new event, which needs a calendar
// that takes new ones.
bool TwMonthView::QueryOtherDrop(gui::DropEvent& event) {
    const gui::Point at = event.GetPosition();
    TwEventPiece* hit = layout.PieceAt(at, at);
    TwEventPiece* first = hit != nullptr ? hit->GetFirstPiece() : nullptr;
    if (first != nullptr) {
        if (!MayModify(first) || layout.FindEventOfPiece(first) == nullptr) return false;
        TwScheduleItemDropManager manager(7);
        if (first->Links.Count() != 0) manager.Links = first->Links;
        if (first->Participants.Count() != 0) manager.Participants = first->Participants;
        return manager.QueryDrop(event);
    }
    if (!MayModify(nullptr) || !sheet.IsPointInGrid(at)) return false;
    TwScheduleItemDropManager manager(15);
    return manager.QueryDrop(event);
}

bool TwMonthView::DropOther(gui::DropEvent& event) {
    const gui::Point at = event.GetPosition();
    const auto firstAt = [&]() -> TwEventPiece* {
        TwEventPiece* hit = layout.PieceAt(at, at);
        return hit != nullptr ? hit->GetFirstPiece() : nullptr;
    };
    TwEventPiece* first = firstAt();
    if (layout.hasSelectedPiece != 0 && layout.selectedPiece != first) {
        ClearSelection(true);
        // Storing the other event may have changed the lists.
        first = firstAt();
    }
    if (first != nullptr && MayModify(first)) {
        // Noted before SelectPiece, which has to know whether the event was selected already.
        const bool wasSelected = layout.selectedPiece == first;
        layout.SelectPiece(first, first->DayEvent != 0, !wasSelected);
        ShowSelection(true, false);
        return layout.DropOnPiece(event, first);
    }
    if (!MayModify(nullptr)) return false;
    ClearSelection(true);
    if (!sheet.IsPointInGrid(at)) return false;
    DateTime start(sheet.DateAt(at), tools::Time(0));
    DateTime end(sheet.DateAt(at), tools::Time(24, 0));
    // Dropped on the selected cells, the new event covers the whole selection; elsewhere it covers
    // just the day under the pointer, from 0:00 to 24:00.
    if (sheet.IsInCellSelection(at)) {
        (void)sheet.GetCursorStartDate(start);
        end = sheet.GetCursorDateTime();
    }
    TwScheduleItemDropManager manager(15);
    // Nothing taken makes no event.
    if (!manager.ExecuteDrop(event)) return false;
    TwEventPiece* piece = layout.NewPiece(start, end, true);
    if (piece == nullptr) return true;
    // The manager holds what the drop brought, and the new piece takes title, links and
    // participants from it before it is arranged and painted.
    layout.SetTitle(manager.Title, *piece);
    layout.SetLinks(manager.Links, *piece);
    layout.SetParticipants(manager.Participants, *piece);
    sheet.ClearCellSelection();
    layout.ArrangePieces(false);
    InvalidatePiece(*piece, true);
    return true;
}
