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
#include "platform/gui/image.h"

using tools::Date;
using tools::DateTime;

TwMonthView::TwMonthView(TwFrame& frame, const gui::Window& host, uint32_t style, const LocalDataViewRef& dataView,
                         const UString& calendarPath, const CDateList& dates, uint8_t compression,
                         uint8_t displayStyle, uint8_t kind, bool align)
    : TwMonthViewBase(frame, dataView, calendarPath),
      TwRunningOptionsListener(frame.GetRunningOptionsState()),
      window_(gui::Window::Create(gui::WindowKind::kChild, host, style)) {
    window_.SetHandler(this);
    viewOptions = dynamic_cast<TwEventViewOptions*>(
        frame.FindOptions(UString(kViewOptionsName), TwFrame::OptionSlot::kHolder));

    layout.viewKind = kind == 4 ? 4 : 2;
    layout.SetFirstWeekday(GetFirstWeekday());
    (void)layout.SetCompression(compression == 1, compression == 2, true);
    layout.SetDisplayStyle(displayStyle);
    (void)layout.ReadOptionValues(viewOptions);
    const Date first = dates.Count() > 0 ? dates.At(0) : Date::Today();
    CDateList working(0, 5);
    (void)working.InsertMany(dates.Dates().data(), dates.Count(), 0);
    if (layout.viewKind == 4) {
        LoadMonthDates(working);
        Date week = first;
        if (working.Count() > 0) working.MoveToWeekOf(week, layout.GetFirstWeekday());
    }
    if (layout.viewKind == 2 && (align || working.Count() == 0)) {
        layout.ShowMonthOf(first);
    } else {
        if (working.Count() == 0) (void)working.Insert(first, 0);
        layout.SetShownDates(working);
    }
    const Date cursor = align ? first : layout.GetFirstShownDate();
    layout.SelectDateRange(cursor, cursor);

    painter.Start(layout, layout.GetShownDates(), dataView, calendarPath);

    vScrollBar.Create(window_);
    prevButton = gui::Window::Create(gui::WindowKind::kImageButton, window_, kButtonStyle);
    nextButton = gui::Window::Create(gui::WindowKind::kImageButton, window_, kButtonStyle);
    vScrollBar.bar.SetEndScrollHandler([this] { vScrollBar.EndScroll(nullptr); });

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
    nextButton.Destroy();
    prevButton.Destroy();
    vScrollBar.Destroy();
    layout.WriteOptions(viewOptions);
    if (layout.viewKind == 4) StoreMonthDates();
    // By identity, as the base does with its own provider.
    GetFrame().GetChain().Remove(&viewProvider_);
    window_.SetHandler(nullptr);
    window_.Destroy();
}

// ---- the view interface ----

void TwMonthView::SetViewMode(uint16_t mode) {
    SaveViewState();
    TwCalendarView::SetViewMode(mode);
}

void TwMonthView::GetCursorDateTime(DateTime& out) { (void)layout.GetCursorStartDate(out); }

void TwMonthView::GetEventUid(UString& out, const TwEventPiece& piece) {
    out = painter.GetCache() != nullptr ? painter.GetCache()->GetEventUid(&piece) : UString();
}

void TwMonthView::SaveViewState() {
    layout.WriteOptions(viewOptions);
    if (layout.viewKind == 4) StoreMonthDates();
    if (viewOptions != nullptr) viewOptions->ScrollBarRangeInMonths = vScrollBar.rangeInMonths;
}

void TwMonthView::GetPiecesInOrder(std::vector<TwEventPiece*>& out) {
    MergeEventPiecesByStart(out, painter.dayPieces, painter.timedPieces);
}

void TwMonthView::GotoDate(Date date) {
    if (!date.IsValid()) return;
    Reshow([this, date] {
        if (layout.viewKind == 2) {
            layout.ShowMonthOf(date);
            return;
        }
        CDateList moved(0, 5);
        (void)moved.InsertMany(layout.GetShownDates().data(), static_cast<uint16_t>(layout.GetShownDates().size()), 0);
        Date week = date;
        moved.MoveToWeekOf(week, layout.GetFirstWeekday());
        layout.SetShownDates(moved);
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
    SaveViewState();
    Reshow([this, date] {
        layout.viewKind = 2;
        layout.ShowMonthOf(date);
    });
    layout.SelectDateRange(date, date);
    TwCalendarView::SetViewMode(2);
}

gui::Size TwMonthView::GetGridAreaSize() {
    const gui::Size out = window_.GetOutputSize();
    return {std::max(out.width - kScrollBarWidth, 0), std::max(out.height, 0)};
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
        SyncCalendarControl();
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
    SyncCalendarControl();
}

void TwMonthView::SyncCalendarControl() {
    // The combined view hands its views no small calendar yet.
}

// ---- options ----

TwMonthViewOptions* TwMonthView::FindMonthOptions() const {
    const UString name(layout.viewKind == 4 ? kMultiWeekOptionsName : kSingleMonthOptionsName);
    return dynamic_cast<TwMonthViewOptions*>(
        const_cast<TwMonthView*>(this)->GetFrame().FindOptions(name, TwFrame::OptionSlot::kHolder));
}

void TwMonthView::LoadMonthDates(CDateList& dates) const {
    (void)monthdates::LoadMonthDates(FindMonthOptions(), dates, layout.GetFirstWeekday(),
                                     static_cast<uint16_t>(std::max(layout.CountShownWeekdays(), uint16_t{1})));
}

void TwMonthView::StoreMonthDates() const {
    monthdates::StoreMonthDates(FindMonthOptions(), layout.GetShownDateList(),
                                static_cast<uint16_t>(std::max(layout.cellsPerRow, 1)));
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

// ---- the window ----

void TwMonthView::OnResize() {
    PlaceChildren();
    const gui::Size area = GetGridAreaSize();
    layout.PlaceGrid(area.width, area.height);
    window_.Invalidate();
}

void TwMonthView::PlaceChildren() {
    const gui::Size out = window_.GetOutputSize();
    const int32_t x = std::max(out.width - kScrollBarWidth, 0);
    const int32_t button = kScrollBarWidth;
    prevButton.SetPosSize(x, 0, kScrollBarWidth, button);
    vScrollBar.bar.SetPosSize(x, button, kScrollBarWidth, std::max(out.height - 2 * button, 0));
    nextButton.SetPosSize(x, std::max(out.height - button, button), kScrollBarWidth, button);
}
