#include "client/views/day/TwDayView.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "client/frame/CDateList.h"
#include "client/frame/TwCommandItemBinding.h"
#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwItemController.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/frame/TwTemplateMenus.h"
#include "client/options/TwEventViewOptions.h"
#include "client/options/TwFilterOptions.h"
#include "client/options/TwViewCategoryColorList.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/views/common/TwEventRangeCache.h"
#include "client/views/day/TwDayPainter.h"
#include "client/views/day/TwDayRuler.h"
#include "client/views/day/TwVTimeZoneDlg.h"
#include "client/views/day/TwVTimeZoneDlgObject.h"
#include "core/values/TwLibraryServices.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwResId.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/text_view.h"
#include "platform/gui/window_follow.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

// The platform gives no double-click time; the click timer runs this long
// plus one millisecond.
constexpr uint32_t kDoubleClickTime = 500;
// The title engines lay out on a paper this small until an edit places them.
constexpr gui::Size kEditPaper{10, 10};
constexpr std::string_view kDigits = "000";
constexpr gui::Rect kNotPlaced{-10, -10, -10, -10};
constexpr gui::Rect kEmptyRect{0, 0, gui::Rect::kEmpty, gui::Rect::kEmpty};

// Option values hold hours and minutes as hhmm, or minutes for the raster.
Time FromOptionTime(uint16_t hhmm) { return Time(static_cast<int32_t>(hhmm) * 10000); }

bool IsEmpty(const gui::Rect& r) { return r.right == gui::Rect::kEmpty || r.bottom == gui::Rect::kEmpty; }

// Rectangles with inclusive edges; false (and rect emptied) when nothing is
// left.
bool Intersect(gui::Rect& rect, const gui::Rect& with) {
    if (IsEmpty(rect) || IsEmpty(with) || with == kNotPlaced) {
        rect = kEmptyRect;
        return false;
    }
    const gui::Rect cut{std::max(rect.left, with.left), std::max(rect.top, with.top), std::min(rect.right, with.right),
                        std::min(rect.bottom, with.bottom)};
    if (cut.left > cut.right || cut.top > cut.bottom) {
        rect = kEmptyRect;
        return false;
    }
    rect = cut;
    return true;
}

std::vector<Date> ToVector(const CDateList& dates) {
    std::vector<Date> out(dates.Dates().begin(), dates.Dates().end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

TwDayView::TwDayView(TwFrame& frame, const gui::Window& host, uint32_t style, const LocalDataViewRef& dataView,
                     const UString& calendarUid, const CDateList& dates, uint16_t mode, bool computeDates)
    : TwCalendarView(frame, dataView, calendarUid),
      TwRunningOptionsListener(frame.GetRunningOptionsState()),
      window_(gui::Window::Create(gui::WindowKind::kChild, host, style)),
      titleEditWindow(*this, window_, style),
      grid(this, [this] { SyncCalendarControl(); }),
      vScrollBar(gui::ScrollBar::Create(window_, kScrollBarStyle)) {
    window_.SetHandler(this);
    viewOptions = FindViewOptions();
    viewMode = static_cast<uint8_t>(mode);
    Initialize(dates, computeDates);
    // The stored cell selection is shown with the selection drawing.
}

TwDayView::~TwDayView() {
    SaveViewState();
    categoryColors.Clear();
    // By identity, as the base does with its own provider.
    GetFrame().GetChain().Remove(&viewProvider_);
    // The pieces go with the lists: the cache tells no one now.
    if (data.itemCache != nullptr) data.itemCache->SetListener(nullptr);
    data.itemCache.reset();
    workTime.relayout = nullptr;
    workTime.invalidate = nullptr;
    itemController.reset();
    titleEditView.reset();
    titleEditEngine.reset();
    textMeasureEngine.reset();
    busyRects2.clear();
    busyRects3.clear();
    busyRects4.clear();
    selectedPiece = nullptr;
    layout.selectedPiece = layout.editedPiece = nullptr;
    layout.dayEventPieces.Clear();
    layout.timedEventPieces.Clear();
    autoScrollTimer.Stop();
    clickTimer.Stop();
    grid.startupCall.Cancel();
    titleEditWindow.SetEditor(nullptr, nullptr);
    window_.SetHandler(nullptr);
    window_.Destroy();
}

// ---- set-up ----

void TwDayView::Initialize(const CDateList& dates, bool computeDates) {
    paintedSinceScroll = 0;
    scrolledDays = 0;
    busyStripColor = gui::Settings::GetStyle().light;
    Time firstVisible = kDefaultFirstVisibleTime;
    Time step = kDefaultRasterStep;
    autoSizeDayRegion = 1;
    int32_t dayRegionHeight = kDefaultDayRegionHeight;
    uint16_t zones = 0;
    UString secondZone;

    std::vector<Date> working = ToVector(dates);
    if (viewOptions != nullptr) {
        zones = viewOptions->NumberOfTimeZones;
        secondZone = viewOptions->TimeZone2;
        categoryColors = viewOptions->CategoryColorList;
        firstVisible = FromOptionTime(viewOptions->FirstVisibleTime);
        step = FromOptionTime(viewOptions->DeltaTime);
        autoSizeDayRegion = viewOptions->AutoSizeDayRegion != 0 ? 1 : 0;
        dayRegionHeight = viewOptions->DayRegionHeight;
    }
    // The shown dates are never empty.
    if (working.empty()) working.push_back(Date::Today());
    SyncCategoryColors();
    const Date cursorDate = working.front();
    if (computeDates) ComputeDates(working, cursorDate);

    grid.timeZones.dataViewRef = GetDataViewRef();
    grid.userUid = GetCalendarUid();
    grid.timeZones.SetSecondZone(secondZone);
    grid.secondZoneShown = zones == 2 ? 1 : 0;
    grid.SetShownDates(working);
    // A stored step of nothing would leave the day without rows.
    grid.SetRasterStep(step);
    workTime.relayout = [this] {
        grid.ResetCellStates();
        ApplyWorkTime();
        InvalidateWindow();
    };
    workTime.invalidate = [this] { InvalidateWindow(); };
    workTime.Setup(TwClientDataView::DataViewRef(GetDataViewRef().ref.get()), GetCalendarUid());
    grid.eventFont = window_.GetFont();
    const int32_t column = grid.ColumnOfDate(computeDates ? cursorDate : working.front());
    grid.selectionStart = grid.selectionEnd = {column, 1};
    grid.cursorCell = {column, 0};

    vScrollBar.SetScrollHandler([this] { ScrollBy(vScrollBar.GetDelta()); });
    clickTimer.SetTimeout(kDoubleClickTime + 1);
    dayPiecesInsertFlag = 0;
    timedPiecesInsertFlag = 1;
    itemController.reset();

    const gui::Font font = window_.GetFont();
    titleEditEngine = std::make_unique<gui::TextEngine>();
    titleEditEngine->SetPaperSize(kEditPaper);
    titleEditEngine->SetDefaultFont(font);
    titleEditEngine->SetText("");
    titleEditView = std::make_unique<gui::TextView>(*titleEditEngine, titleEditWindow.GetWindow());
    titleEditWindow.SetEditor(titleEditEngine.get(), titleEditView.get());
    titleEditEngine->SetNotifyHandler([](uint16_t) {});
    textMeasureEngine = std::make_unique<gui::TextEngine>();
    textMeasureEngine->SetPaperSize(kEditPaper);
    textMeasureEngine->SetDefaultFont(font);
    textMeasureEngine->SetText("");

    if (const tools::ResourceManager* resources = GetResourceManager()) {
        recurrenceImage = gui::Image::FromResource(*resources, kRecurrenceImage);
        reminderImage = gui::Image::FromResource(*resources, kReminderImage);
    }
    gui::OutputDevice(window_).SetMapMode({gui::kMapPixel, {0, 0}});

    gridArea = {0, 0, vScrollBar.GetSize().width, 0};
    grid.SetMetrics(MeasureLineHeight(grid.eventFont), dayRegionHeight);
    RelayoutWindow();

    trackStartRect.left = trackStartRect.top = 0;
    trackStartOutline.clear();
    hasSelectedPiece = 0;
    isNewPiece = 0;
    pieceChanged = 0;
    selectedPiece = nullptr;
    trackOutlineShown = 0;
    trackMoveArmed = 1;
    editingTitle = 0;
    layout.dayPiecesDirty = 1;
    layout.timedPiecesDirty = 1;

    ScrollToTime(firstVisible);
    SetupScrollBar();
    GetFrame().GetChain().Push(&viewProvider_);
    data.CreateItemCache(&GetFrame(), static_cast<TwCalendarView*>(this), grid.GetShownDates());
}

void TwDayView::SyncCategoryColors() {
    TwViewCategoryColorList list;
    list.CategoriesAndColors = categoryColors;
    const TwPropertyValueTexts::DataView view = binding::QueryInterfaceAs<XRemoteScheduleDataView>(
        GetDataViewRef().ref.get(), GetRikXRemoteScheduleDataView());
    TwPropertyValueTexts::SyncCategoryColorList(GetFrame().GetCalendarUid(), list, view);
    categoryColors = list.CategoriesAndColors;
}

TwEventViewOptions* TwDayView::FindViewOptions() {
    return dynamic_cast<TwEventViewOptions*>(GetFrame().FindOptions(UString(kViewOptionsName), TwFrame::OptionSlot::kHolder));
}

// ---- options ----

bool TwDayView::ApplyViewOptions() {
    viewOptions = FindViewOptions();
    if (viewOptions == nullptr) return false;
    bool changed = false;

    const Time step = TwDayGrid::BoundRasterStep(FromOptionTime(viewOptions->DeltaTime));
    if (step != grid.rasterStep) {
        grid.SetRasterStep(step);
        ApplyWorkTime();
        RelayoutWindow();
        changed = true;
    }

    const Time wanted = FromOptionTime(viewOptions->FirstVisibleTime);
    const Time top(GetTopTime().GetTime() / 1000 * 1000);
    if (wanted != top) {
        ScrollToTime(wanted);
        changed = true;
    }

    if (viewOptions->AutoSizeDayRegion != 0 && autoSizeDayRegion == 0) {
        autoSizeDayRegion = 1;
        // The bars are placed before the band is fitted to them.
        PreparePaint();
        (void)FitDayRegion();
        changed = true;
    } else if (viewOptions->DayRegionHeight != grid.dayRegionHeight) {
        autoSizeDayRegion = 0;
        const Time kept = GetTopTime();
        LayoutRows(viewOptions->DayRegionHeight);
        ScrollToTime(kept);
        changed = true;
    }

    const bool two = viewOptions->NumberOfTimeZones > 1;
    const uint16_t shownZones = grid.secondZoneShown != 0 ? 2 : 1;
    if (viewOptions->NumberOfTimeZones != shownZones) {
        grid.secondZoneShown = two ? 1 : 0;
        RelayoutWindow();
        changed = true;
    } else if (viewOptions->TimeZone2 != grid.timeZones.secondZoneUid) {
        grid.timeZones.SetSecondZone(viewOptions->TimeZone2);
        if (grid.secondZoneShown != 0) changed = true;
    }

    if (!categoryColors.Equals(viewOptions->CategoryColorList)) {
        categoryColors = viewOptions->CategoryColorList;
        // The whole window is painted again below.
        TwDayPainter::UpdatePieceColors(layout, categoryColors, gui::Settings::GetStyle().shadow,
                                        [](const gui::Rect&) {});
        changed = true;
    }

    if (changed) InvalidateWindow();
    return changed;
}

void TwDayView::OnOptionsChanged() {
    DateTime start;
    DateTime end;
    grid.GetSelectionStart(start);
    grid.GetSelectionEnd(end);
    if (UpdateFirstWeekday()) {
        std::vector<Date> dates = grid.GetShownDates();
        ComputeDates(dates, grid.GetFirstShownDate());
        grid.SetShownDates(std::move(dates));
        ShowShownDates(start, end);
    }
    (void)ApplyViewOptions();
    // A mask without any weekday would empty the list: it counts as none.
    if (viewMode == TwDayGrid::kWorkWeekMode && viewOptions != nullptr && (viewOptions->WeekDays & 0x7F) != 0 &&
        viewOptions->WeekDays != workWeekDays)
        RebuildWorkWeek(start, end, false);
}

UString TwDayView::GetDefaultCategory() {
    auto* filter = dynamic_cast<TwFilterOptions*>(
        GetFrame().FindOptions(UString(kFilterOptionsName), TwFrame::OptionSlot::kFilter));
    return filter != nullptr ? filter->DefaultCategory : UString();
}

void TwDayView::SaveViewState() {
    // The settings are not written back yet.
}

// ---- shown dates and modes ----

bool TwDayView::ComputeDates(std::vector<Date>& dates, Date date) {
    const uint16_t weekDays = viewOptions != nullptr ? viewOptions->WeekDays : 0;
    if (viewMode == TwDayGrid::kWorkWeekMode && (weekDays & 0x7F) != 0) workWeekDays = weekDays;
    return TwDayGrid::ComputeShownDates(dates, viewMode, date, GetFirstWeekday(), weekDays, Date::Today());
}

void TwDayView::BuildWorkWeekDates(std::vector<Date>& dates) {
    if (viewOptions == nullptr || (viewOptions->WeekDays & 0x7F) == 0) return;
    workWeekDays = viewOptions->WeekDays;
    (void)TwDayGrid::BuildWorkWeekDates(dates, workWeekDays, GetFirstWeekday(), Date::Today());
}

void TwDayView::ShowShownDates(const DateTime& start, const DateTime& end) {
    // The grid's cells were reset with the dates.
    ApplyWorkTime();
    data.ReloadDates(grid.GetShownDates());
    RelayoutWindow();
    RestoreSelection(start, end);
    InvalidateWindow();
}

void TwDayView::RestoreSelection(const DateTime& start, const DateTime& end) {
    const int32_t lastRow = std::max(grid.rowCount - 1, 1);
    TwDayGrid::Cell first = grid.CellOfDateTime(start, true);
    TwDayGrid::Cell last = grid.CellOfDateTime(end, false);
    first.row = std::clamp(first.row, 1, lastRow);
    last.row = std::clamp(last.row, 1, lastRow);
    if (last.column < first.column || (last.column == first.column && last.row < first.row)) last = first;
    grid.selectionStart = first;
    grid.selectionEnd = last;
    grid.cursorCell = {last.column, grid.cursorCell.row == 0 ? 0 : last.row};
}

void TwDayView::SetShownDates(const CDateList& dates) {
    std::vector<Date> list = ToVector(dates);
    if (list.empty()) return;
    DateTime start;
    DateTime end;
    grid.GetSelectionStart(start);
    grid.GetSelectionEnd(end);
    grid.SetShownDates(std::move(list));
    ShowShownDates(start, end);
}

void TwDayView::SetViewMode(uint16_t mode, bool force) {
    if (mode == viewMode && !force) return;
    DateTime start;
    DateTime end;
    grid.GetSelectionStart(start);
    grid.GetSelectionEnd(end);
    if (mode != viewMode) {
        SaveViewState();
        viewMode = static_cast<uint8_t>(mode);
    }
    Date focus;
    GetFocusDate(focus);
    std::vector<Date> dates = grid.GetShownDates();
    (void)ComputeDates(dates, focus);
    grid.SetShownDates(std::move(dates));
    ShowShownDates(start, end);
    TwEventViewInterface::SetViewMode(mode);
    SyncCalendarControl();
}

void TwDayView::RebuildWorkWeek(const DateTime& start, const DateTime& end, bool force) {
    std::vector<Date> dates = grid.GetShownDates();
    if (viewMode == TwDayGrid::kWorkWeekMode) {
        BuildWorkWeekDates(dates);
        force = true;
    }
    if (!force) return;
    grid.SetShownDates(std::move(dates));
    ShowShownDates(start, end);
}

void TwDayView::ShowDate(Date date) {
    if (!date.IsValid()) return;
    std::vector<Date> dates = grid.GetShownDates();
    (void)ComputeDates(dates, date);
    grid.SetShownDates(std::move(dates));
    const DateTime at{date, Time(0)};
    ShowShownDates(at, at);
}

void TwDayView::BringDateIntoView(const DateTime& dateTime, bool forward) {
    BringDateIntoView(dateTime.GetDate(), forward);
}

void TwDayView::BringDateIntoView(Date date, bool forward) {
    if (!date.IsValid()) return;
    if (IsSingleDay() || IsFullWeek()) {
        ShowDate(date);
        return;
    }
    const int32_t days = grid.DaysToBringIntoView(date, forward);
    if (days == 0) return;
    grid.ShiftDates(days);
    // The work time follows the weekdays now under each column.
    grid.ResetCellStates();
    const DateTime at{date, Time(0)};
    ShowShownDates(at, at);
}

void TwDayView::AddOrRemoveShownDate(Date date, bool add) {
    if (!add && grid.GetShownDayCount() <= 1) return;
    DateTime start;
    DateTime end;
    grid.GetSelectionStart(start);
    grid.GetSelectionEnd(end);
    if (!grid.AddOrRemoveDate(date, add)) return;
    ApplyWorkTime();
    // Pieces are cut at the shown dates: a span the cache holds already
    // is cut again at once.
    if (!data.ChangeDates(grid.GetShownDates())) layout.RelayoutAllPieces();
    RelayoutWindow();
    RestoreSelection(start, end);
    InvalidateWindow();
}

bool TwDayView::IsSingleDay() const {
    return viewMode == TwDayGrid::kDayMode && grid.GetShownDayCount() == 1;
}

bool TwDayView::IsFullWeek() const {
    const std::vector<Date>& dates = grid.GetShownDates();
    if (viewMode != TwDayGrid::kWeekMode || dates.size() != 7) return false;
    for (size_t i = 1; i < dates.size(); ++i)
        if (dates[i] - dates[i - 1] != 1) return false;
    return TwDayGrid::WeekStart(dates.front(), GetFirstWeekday()) == dates.front();
}

// ---- geometry and scrolling ----

int32_t TwDayView::GetOriginY() const { return gui::OutputDevice(window_).GetMapMode().origin.y; }

void TwDayView::SetOriginY(int32_t y) {
    gui::OutputDevice device(window_);
    gui::MapMode mode = device.GetMapMode();
    mode.origin = {0, y};
    device.SetMapMode(mode);
}

int32_t TwDayView::GetVisibleBottom() const {
    return std::min(window_.GetOutputSize().height - 1 - GetOriginY(), grid.rowY[static_cast<size_t>(grid.rowCount)] + 1);
}

int32_t TwDayView::ContentHeight() const { return grid.gridSize.height + gridArea.top + gridArea.bottom; }

TwDayGrid::Margins TwDayView::Margins() const { return {gridArea.left, gridArea.top, gridArea.right, gridArea.bottom}; }

void TwDayView::ScrollToTime(Time time) {
    SetOriginY(grid.headerHeight - grid.TimeToY(time));
    KeepOriginAfterResize();
}

Time TwDayView::GetTopTime() const {
    // The top edge of the first visible pixel row: a row's own y reads as
    // its lower edge.
    const int32_t top = GetVisibleTop();
    return top <= 0 ? Time(0) : grid.TimeFromY(top - 1, false);
}

int32_t TwDayView::GetPageSize() const {
    const int32_t visible = GetVisibleBottom() - GetVisibleTop();
    const int32_t hour = grid.slotsPerHour * grid.rowHeight;
    if (hour > 0 && hour < visible) return hour * (visible / hour);
    if (grid.rowHeight > 0 && grid.rowHeight < visible) return grid.rowHeight * (visible / grid.rowHeight);
    return visible;
}

void TwDayView::SetupScrollBar() {
    const int32_t last = grid.headerHeight + ContentHeight() - window_.GetOutputSize().height + 1;
    const int32_t page = std::max(GetPageSize(), 0);
    // The thumb runs over range - visible size: from 0 to last.
    vScrollBar.SetRange(0, std::max(last, 0) + page);
    vScrollBar.SetVisibleSize(page);
    vScrollBar.SetPageSize(page);
    vScrollBar.SetLineSize(grid.rowHeight);
    vScrollBar.SetThumbPos(GetVisibleTop());
}

void TwDayView::ScrollBy(int32_t delta) {
    if (delta == 0) return;
    const gui::Size out = window_.GetOutputSize();
    const int32_t bar = vScrollBar.GetSize().width;
    SetOriginY(GetOriginY() - delta);
    // The grid below the header shows other rows now.
    window_.Invalidate(gui::Rect{0, grid.headerHeight, out.width - bar - 1, out.height - 1});
}

bool TwDayView::ScrollLine(bool up) {
    const int32_t old = vScrollBar.GetThumbPos();
    vScrollBar.SetThumbPos(up ? old - grid.rowHeight : old + grid.rowHeight);
    const int32_t now = vScrollBar.GetThumbPos();
    if (now == old) return false;
    ScrollBy(now - old);
    return true;
}

void TwDayView::ScrollTopTo(int32_t y) {
    const int32_t old = vScrollBar.GetThumbPos();
    vScrollBar.SetThumbPos(old + (y - GetVisibleTop()));
    ScrollBy(vScrollBar.GetThumbPos() - old);
}

void TwDayView::ScrollBottomTo(int32_t y) {
    const int32_t old = vScrollBar.GetThumbPos();
    vScrollBar.SetThumbPos(old + (y - GetVisibleBottom()));
    ScrollBy(vScrollBar.GetThumbPos() - old);
}

int32_t TwDayView::IsCellRowVisible(TwDayGrid::Cell cell) const {
    const int32_t y = grid.rowY[static_cast<size_t>(std::clamp(cell.row, 0, grid.rowCount))];
    if (y < GetVisibleTop()) return -1;
    return GetVisibleBottom() >= y + grid.rowHeight ? 0 : 1;
}

bool TwDayView::MakePieceVisible(const TwEventPiece& piece) {
    if (piece.DayEvent != 0 || IsEmpty(piece.Rect)) return false;
    const int32_t top = piece.Rect.top;
    const int32_t end = piece.Rect.bottom + 1;
    const int32_t visibleTop = GetVisibleTop();
    const int32_t visibleBottom = GetVisibleBottom();
    if (top >= visibleTop && end <= visibleBottom) return false;
    const int32_t before = GetVisibleTop();
    // A box that fits is brought up from below; any other shows its top.
    if (top >= visibleTop && end - top < visibleBottom - visibleTop) ScrollBottomTo(end);
    else ScrollTopTo(top);
    return GetVisibleTop() != before;
}

void TwDayView::MakeCursorVisible() {
    if (grid.timeSelectionActive == 0) return;
    const int32_t where = IsCellRowVisible(grid.cursorCell);
    const int32_t y = grid.rowY[static_cast<size_t>(std::clamp(grid.cursorCell.row, 0, grid.rowCount))];
    if (where < 0) ScrollTopTo(y);
    else if (where > 0) ScrollBottomTo(y + grid.rowHeight);
}

void TwDayView::MakeSelectionStartVisible() {
    if (grid.timeSelectionActive == 0 || IsCellRowVisible(grid.selectionStart) == 0) return;
    ScrollTopTo(grid.rowY[static_cast<size_t>(std::clamp(grid.selectionStart.row, 0, grid.rowCount))]);
}

void TwDayView::KeepOriginAfterResize() {
    const int32_t origin = GetOriginY();
    const int32_t room = window_.GetOutputSize().height - origin - (ContentHeight() + 1);
    if (room > 0 && origin < grid.headerHeight) SetOriginY(std::min(origin + room, grid.headerHeight));
    vScrollBar.SetThumbPos(GetVisibleTop());
}

gui::Rect TwDayView::GetVisibleGridRect() const {
    const int32_t left = grid.columnX[1 < grid.columnCount ? 1 : 0];
    const int32_t right = grid.columnX[static_cast<size_t>(grid.columnCount)];
    const int32_t top = GetVisibleTop();
    const int32_t bottom = GetVisibleBottom();
    if (bottom < top || right < left) return kNotPlaced;
    return {left, top, right, bottom};
}

bool TwDayView::ClipToVisibleGrid(gui::Rect& rect) const { return Intersect(rect, GetVisibleGridRect()); }

bool TwDayView::ClipToDayRegion(gui::Rect& rect) const { return Intersect(rect, grid.GetDayRegionWindowRect()); }

gui::Rect TwDayView::GetDayRegionRect() const {
    const int32_t top = GetVisibleTop();
    return {grid.columnX[1 < grid.columnCount ? 1 : 0], top - grid.dayRegionHeight - grid.splitterHeight,
            grid.columnX[static_cast<size_t>(grid.columnCount)], top - grid.splitterHeight + 1};
}

gui::Rect TwDayView::GetDayCellRect(int32_t column) const {
    gui::Rect rect = GetDayRegionRect();
    const size_t c = static_cast<size_t>(std::clamp(column, 0, grid.columnCount - 1));
    rect.left = grid.columnX[c] + 1;
    rect.right = grid.columnX[c + 1];
    return rect;
}

gui::Rect TwDayView::GetSplitterRect() const {
    return {grid.columnX[1 < grid.columnCount ? 1 : 0] - 1, grid.headerHeight - grid.splitterHeight + 1,
            grid.columnX[static_cast<size_t>(grid.columnCount)] + 1, grid.headerHeight};
}

gui::Rect TwDayView::GetRulerRect(bool fromHeader) const {
    const int32_t top = fromHeader ? grid.headerRowHeight + 1 - GetOriginY() : GetVisibleTop();
    return {0, top, grid.columnX[1 < grid.columnCount ? 1 : 0] - 1, GetVisibleBottom()};
}

int32_t TwDayView::MeasureWidth(const gui::Font& font, std::string_view text) const {
    if (measure_.width) return measure_.width(font, text);
    gui::OutputDevice device(window_);
    device.SetFont(font);
    return device.GetTextSize(text).width;
}

int32_t TwDayView::MeasureLineHeight(const gui::Font& font) const {
    if (measure_.lineHeight) return measure_.lineHeight(font);
    return titleEditEngine != nullptr ? titleEditEngine->GetLineHeight() : 0;
}

void TwDayView::SetTextMeasure(TextMeasure measure) {
    measure_ = std::move(measure);
    const Time top = GetTopTime();
    LayoutRows(grid.dayRegionHeight);
    ScrollToTime(top);
}

void TwDayView::LayoutRows(int32_t dayRegionHeight) {
    grid.SetMetrics(MeasureLineHeight(grid.eventFont), dayRegionHeight);
    RelayoutWindow();
}

void TwDayView::RelayoutWindow() {
    const gui::Size out = window_.GetOutputSize();
    const int32_t hourDigits = MeasureWidth(grid.GetHourFont(), kDigits);
    window_.SetFont(grid.eventFont);
    const int32_t eventDigits = MeasureWidth(grid.eventFont, kDigits);
    grid.Layout(hourDigits, eventDigits, out, Margins());
    // Every piece is placed again on the new columns and rows.
    layout.dayPiecesDirty = 1;
    layout.timedPiecesDirty = 1;
    PlaceScrollBar();
    const int32_t origin = GetOriginY();
    const int32_t room = out.height - origin - (ContentHeight() + 1);
    if (room > 0 && origin < grid.headerHeight) SetOriginY(std::min(origin + room, grid.headerHeight));
    SetupScrollBar();
    vScrollBar.Show();
}

void TwDayView::PlaceScrollBar() {
    const gui::Size out = window_.GetOutputSize();
    const int32_t width = vScrollBar.GetSize().width;
    vScrollBar.SetPosSize(out.width - width, grid.headerHeight + 1, width,
                          std::max(out.height - grid.headerHeight - 1, 0), gui::kPosSizeAll);
}

void TwDayView::InvalidateWindow() { window_.Invalidate(); }

void TwDayView::SyncCalendarControl() {
    // The combined view hands its views no small calendar yet.
}

// ---- pieces ----

void TwDayView::Notify(TwClientDataView* /*view*/, TwObject* item, uint32_t kind) {
    OnItemCacheNotify(dynamic_cast<TwVEvent*>(item), kind);
}

void TwDayView::OnItemCacheNotify(TwVEvent* record, uint32_t kind) {
    switch (kind) {
        case TwClientDataView::kChanged:
            if (record != nullptr && record->FirstPiece != nullptr) {
                TwEventPiece* piece = record->FirstPiece;
                InvalidatePiece(*piece);
                bool wasAllDay = false;
                if (!layout.FindPieceList(piece, wasAllDay)) {
                    record->FirstPiece = nullptr;
                } else {
                    layout.CollapsePieceChain(piece);
                    if ((record->DayEvent != 0) == wasAllDay) {
                        LoadPiece(*record, *piece);
                        layout.InsertPiece(piece);
                        (wasAllDay ? layout.dayPiecesDirty : layout.timedPiecesDirty) = 1;
                        InvalidatePiece(*piece);
                        break;
                    }
                    layout.dayPiecesDirty = layout.timedPiecesDirty = 1;
                    RemovePiece(piece);
                    record->FirstPiece = nullptr;
                }
            }
            [[fallthrough]];  // a new piece for the changed event
        case TwClientDataView::kInserted:
            if (record != nullptr) {
                auto piece = std::make_unique<TwEventPiece>();
                LoadPiece(*record, *piece);
                // A full list leaves the event without a piece.
                record->FirstPiece = layout.AppendPiece(std::move(piece));
                if (record->FirstPiece != nullptr) InvalidatePiece(*record->FirstPiece);
            }
            break;
        case TwClientDataView::kRemoving:
            if (record != nullptr && record->FirstPiece != nullptr) {
                RemovePiece(record->FirstPiece);
                record->FirstPiece = nullptr;
            }
            break;
        case TwClientDataView::kResetting: {
            itemController.reset();
            selectedPiece = nullptr;
            hasSelectedPiece = 0;
            layout.selectedPiece = layout.editedPiece = nullptr;
            const bool any = layout.dayEventPieces.Count() != 0 || layout.timedEventPieces.Count() != 0;
            if (layout.dayEventPieces.Count() != 0) layout.dayPiecesDirty = 1;
            if (layout.timedEventPieces.Count() != 0) layout.timedPiecesDirty = 1;
            layout.dayEventPieces.Clear();
            layout.timedEventPieces.Clear();
            if (any) InvalidateWindow();
            break;
        }
        case TwClientDataView::kLoaded:
            data.isLoading = 0;
            if (IsApplyPending()) locateOnPaint = 1;
            else if (scrolledDays != 0) {
                InvalidateWindow();
                window_.Update();
            }
            break;
        default: break;
    }
}

void TwDayView::LoadPiece(const TwVEvent& record, TwEventPiece& piece) const {
    piece.LoadFrom(record);
    piece.Color = TwDayPainter::GetCategoryColor(categoryColors, record.Categories, gui::Settings::GetStyle().shadow);
}

void TwDayView::RemovePiece(TwEventPiece* piece) {
    if (piece == nullptr) return;
    piece = piece->GetFirstPiece();
    bool allDay = false;
    if (!layout.FindPieceList(piece, allDay)) return;
    if (selectedPiece != nullptr && selectedPiece->GetFirstPiece() == piece) {
        // A running edit ends unstored.
        if (editingTitle != 0) titleEditWindow.GetWindow().Show(false);
        editingTitle = 0;
        isNewPiece = 0;
        pieceChanged = 0;
        selectedPiece = nullptr;
        hasSelectedPiece = 0;
    }
    if (layout.editedPiece != nullptr && layout.editedPiece->GetFirstPiece() == piece) layout.editedPiece = nullptr;
    if (layout.selectedPiece != nullptr && layout.selectedPiece->GetFirstPiece() == piece) layout.selectedPiece = nullptr;
    layout.CollapsePieceChain(piece);
    InvalidatePiece(*piece);
    (void)layout.RemovePieceFromList(piece, true);
}

void TwDayView::InvalidatePiece(const TwEventPiece& piece) {
    const TwEventPiece* first = piece.GetFirstPiece();
    if (first->DayEvent != 0) {
        // The region's lanes may change with the piece.
        window_.Invalidate(grid.GetDayRegionWindowRect());
        return;
    }
    const int32_t originY = GetOriginY();
    for (const TwEventPiece* p = first; p != nullptr; p = p->Next) {
        if (p->Rect == kNotPlaced || IsEmpty(p->Rect)) continue;
        window_.Invalidate(gui::Rect{p->Rect.left, p->Rect.top + originY, p->Rect.right, p->Rect.bottom + originY});
    }
}

void TwDayView::SyncLayoutState() {
    layout.visibleTop = GetVisibleTop();
    layout.visibleBottom = GetVisibleBottom();
    layout.hasFocus = hasFocus;
    layout.showSelection = 1;
    layout.selectedPiece = selectedPiece;
    layout.editedPiece = editingTitle != 0 ? selectedPiece : nullptr;
}

void TwDayView::PreparePaint() {
    SyncLayoutState();
    if (layout.dayPiecesDirty == 0 && layout.timedPiecesDirty == 0) return;
    if (layout.dayPiecesDirty != 0) layout.LayoutDayLanes();
    if (layout.timedPiecesDirty != 0) layout.LayoutTimedLanes();
    layout.PlaceAllPieces();
}

void TwDayView::DrawDayPieces(gui::OutputDevice& device, const gui::Rect& area) {
    for (uint16_t i = 0; i < layout.dayEventPieces.Count(); ++i)
        layout.DrawDayPiece(device, *layout.dayEventPieces.At(i), area, false, false);
}

void TwDayView::DrawTimedPieces(gui::OutputDevice& device) {
    for (uint16_t i = 0; i < layout.timedEventPieces.Count(); ++i) {
        const TwEventPiece* piece = layout.timedEventPieces.At(i);
        // The selection drawing draws the selected piece with its marks.
        if (piece == selectedPiece) continue;
        layout.DrawTimedPiece(device, *piece, false, false);
    }
}

// ---- events ----

bool TwDayView::ShowContextMenu(gui::Point position, bool onSelectedItem) {
    if (onSelectedItem) {
        if (itemController != nullptr) itemController->ShowContextMenu(window_, position);
        return false;
    }
    const int32_t left = grid.columnX[1 < grid.columnCount ? 1 : 0];
    const int32_t right = grid.columnX[static_cast<size_t>(grid.columnCount)];
    const bool inDays = left < position.x && position.x < right;
    const int32_t bandTop = grid.headerRowHeight;
    const int32_t bandBottom = grid.headerRowHeight + grid.dayRegionHeight;
    uint16_t menuId = 0;
    if (grid.IsInRulerBelowHeader(position, GetVisibleBottom())) {
        menuId = kRulerMenu;
    } else if (inDays && position.y >= grid.headerHeight &&
               position.y - GetOriginY() < grid.rowY[static_cast<size_t>(grid.rowCount)]) {
        menuId = kTimeCellMenu;
    } else if (inDays && bandTop <= position.y && position.y < bandBottom) {
        menuId = kDayRegionMenu;
    } else if (inDays && 0 <= position.y && position.y < bandTop) {
        menuId = kHeaderMenu;
    }
    if (menuId == 0) return false;

    TwFrame* root = GetFrame().GetRoot();
    TwCommandMenu menu(&root->GetWindowProvider(), TwResId(menuId));
    std::unique_ptr<gui::Menu> filters;
    std::unique_ptr<gui::Menu> styles;
    if (TwRunningOptionsState* state = root->GetRunningOptionsState()) {
        filters = CreateFilterMenu(*state, UString(u"Event"));
        styles = CreateStyleMenu(*state, UString(u"Event"));
    }
    AttachSubmenu(menu.GetMenu(), UString(u"!filters"), filters.get());
    AttachSubmenu(menu.GetMenu(), UString(u"!styles"), styles.get());
    menu.Execute(window_, position);
    // The submenus go before the menu that points at them.
    AttachSubmenu(menu.GetMenu(), UString(u"!filters"), nullptr);
    AttachSubmenu(menu.GetMenu(), UString(u"!styles"), nullptr);
    return true;
}

bool TwDayView::KeyInput(const gui::KeyEvent& /*key*/) {
    // The grid takes no keys yet.
    return false;
}

bool TwDayView::HandleCommand(const gui::CommandEvent& command) {
    if (command.code != gui::kCommandContextMenu) return false;
    // Whether the press was on the selected item is the mouse handling's to
    // tell.
    return ShowContextMenu({command.x, command.y}, false);
}

void TwDayView::OnResize() {
    RelayoutWindow();
    InvalidateWindow();
}

bool TwDayView::OnEvent(const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::kKeyInput: return KeyInput(event.key);
        case gui::EventKind::kCommand: return HandleCommand(event.command);
        default: return false;
    }
}

void TwDayView::OnPaint(gui::OutputDevice& device, const gui::Rect& area) {
    paintedSinceScroll = 1;
    scrolledDays = 0;
    PreparePaint();
    // A pending locate waits until the cache has loaded and no locate query
    // runs: applied earlier it would find nothing yet, ask for a paint each
    // pass while loading, or restart the running query.
    if (locateOnPaint != 0 && IsApplyPending() && IsDataLoaded() && !IsLocateRunning()) {
        gui::SetRepaint(window_, false);
        const bool applied = ApplyPendingLocate();
        gui::SetRepaint(window_, true);
        // Kept only while something is under way that a later paint can
        // take up (loading new dates, a new locate query); otherwise every
        // pass would apply and invalidate again.
        locateOnPaint = !applied && (!IsDataLoaded() || IsLocateRunning()) ? 1 : 0;
        InvalidateWindow();
        return;
    }
    // The first paint after loading brings the selection into view and
    // paints again.
    if (selectionShown == 0 && data.isLoading == 0) {
        selectionShown = 1;
        gui::SetRepaint(window_, false);
        if (const std::vector<UString>* selection = GetSelection()) {
            for (const UString& uid : *selection) {
                const TwVEvent* record = data.FindEventByUid(uid);
                if (record != nullptr && record->FirstPiece != nullptr) (void)MakePieceVisible(*record->FirstPiece);
            }
        }
        gui::SetRepaint(window_, true);
        InvalidateWindow();
        return;
    }
    if (autoSizeDayRegion != 0 && FitDayRegion()) {
        InvalidateWindow();
        return;
    }
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const TwDayPainter::Colors colors{style.face, style.light, style.shadow, style.dark,
                                      hasFocus ? style.highlight : style.inactiveSelection};
    TwDayPainter painter(grid);
    painter.busyStripColor = busyStripColor;
    painter.darkColor = style.dark;
    painter.boxText = {textMeasureEngine.get(), &reminderImage, &recurrenceImage, layout.GetVisibleGridRect(),
                       style.dark};
    const gui::Size output = window_.GetOutputSize();
    const gui::MapMode mode = device.GetMapMode();

    // The header stays put: it is drawn in window pixels.
    device.SetMapMode({mode.unit, {0, 0}});
    std::string zoneTitles[2];
    if (grid.secondZoneShown) {
        TwDayTimeZones& zones = grid.timeZones;
        zoneTitles[1] = binding::Narrow(zones.GetFirstZoneText(true));
        zoneTitles[0] = binding::Narrow(zones.GetSecondZoneName(true));
    }
    painter.PaintHeader(device, output.width, colors, tools::Date::Today(), zoneTitles);
    painter.PaintSplitter(device, colors);
    gui::Rect region = area;
    layout.marks = &painter;
    if (ClipToDayRegion(region)) DrawDayPieces(device, region);
    layout.marks = nullptr;
    device.SetMapMode(mode);

    const int32_t originY = mode.origin.y;
    const gui::Rect paint{area.left, area.top - originY, area.right, area.bottom - originY};
    if (output.height < grid.headerHeight + 1 || paint.bottom < GetVisibleTop()) return;
    gui::Rect cells = paint;
    if (ClipToVisibleGrid(cells)) {
        painter.PaintGridBody(device, cells, colors);
        painter.RebuildBusyRects(layout.timedEventPieces, layout.dayEventPieces);
        painter.PaintBusyStrips(device, cells);
        // The marks and texts are the painter's for this pass only.
        layout.marks = &painter;
        layout.RedrawScrollIndicators(device);
        DrawTimedPieces(device);
        layout.marks = nullptr;
    }
    int32_t offset = 0;
    if (grid.secondZoneShown) {
        TwDayTimeZones& zones = grid.timeZones;
        LocalDataView* view = zones.dataViewRef.object;
        const TwDayTimeZones::Convert convert = [view](const binding::UString& zone, const tools::DateTime& at) {
            return view == nullptr ? std::optional<tools::DateTime>() : std::optional(view->convertFromTimeZone(zone, at));
        };
        offset = zones.GetOffsetMinutes({grid.GetFirstShownDate(), tools::Time(12, 0)},
                                        TwDayTimeZones::ConfiguredZoneUid(), convert);
    }
    const gui::Rect ruler = TwDayRuler::ClipToLabels(paint, grid, GetVisibleTop(), GetVisibleBottom());
    painter.PaintRuler(device, ruler, colors, gui::Settings::GetInternational().clock24, offset);
    TwDayPainter::PaintBelowGrid(device, paint, output.width, output.height - 1 - originY, GetVisibleBottom(),
                                 style.light, style.face);
}

// ---- the all-day band's border and the tracking outline ----

int32_t TwDayView::GetNeededDayRegionBottom() const {
    int32_t bottom = grid.rowHeight + grid.dayLaneGap + grid.rowHeight;
    for (uint16_t i = 0; i < layout.dayEventPieces.Count(); ++i) {
        const gui::Rect& r = layout.dayEventPieces.At(i)->Rect;
        if (r == kNotPlaced || IsEmpty(r)) continue;
        bottom = std::max(bottom, r.bottom + 2);
    }
    return bottom;
}

bool TwDayView::MoveDayRegionBorder(int32_t& delta) {
    const int32_t highest = GetNeededDayRegionBottom() + grid.rowHeight;
    const int32_t height = std::max(std::min(grid.dayRegionHeight + delta, highest), grid.lineHeight);
    delta = height - grid.dayRegionHeight;
    if (delta == 0) return false;
    grid.dayRegionHeight = height;
    grid.headerHeight += delta;
    // The grid stays where it was below the moved header.
    SetOriginY(GetOriginY() + delta);
    KeepOriginAfterResize();
    PlaceScrollBar();
    SetupScrollBar();
    vScrollBar.Show();
    return true;
}

bool TwDayView::FitDayRegion() {
    int32_t delta = grid.splitterHeight + GetNeededDayRegionBottom() - grid.headerHeight;
    return MoveDayRegionBorder(delta);
}

void TwDayView::InvertTrackOutline(const std::vector<gui::Rect>& list) {
    trackOutlineShown = trackOutlineShown != 0 ? 0 : 1;
    gui::OutputDevice device(window_);
    device.SetRasterMode(gui::kRasterInvert);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const gui::Rect& r = *it;
        if (IsEmpty(r)) continue;
        // Tracking style 2: a frame two pixels wide.
        device.OutlineRect(r);
        const gui::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        if (!inner.IsEmpty()) device.OutlineRect(inner);
    }
}

void TwDayView::ResetTrackOutline(std::vector<gui::Rect>& list) {
    list.clear();
    list.push_back(kNotPlaced);
}

bool TwDayView::MarkWorkTime(bool work) {
    if (grid.timeSelectionActive == 0) return false;
    const TwTimeModifierList before = workTime.timeModifiers;
    const bool changed = work ? grid.AddWorkTime(workTime.timeModifiers, grid.selectionStart, grid.selectionEnd)
                              : grid.RemoveWorkTime(workTime.timeModifiers, grid.selectionStart, grid.selectionEnd);
    if (!changed) return false;
    LocalDataView* view = GetDataViewRef().object;
    if (view == nullptr || !workTime.StoreTimeModifiers(*view)) {
        // The next mark must start from what the server holds.
        workTime.timeModifiers = before;
        (void)gui::MessageBox(GetWindow(), gui::kMessageOk | gui::kMessageError,
                              binding::Narrow(TwResId(kWorkTimeNotStoredText).LoadUString()), kWorkTimeNotStoredText)
            .Execute();
    }
    return true;
}

void TwDayView::ExecuteTimeZoneDialog() {
    const bool shown = grid.secondZoneShown != 0;
    const UString own = TwClientSession::Get().GetOptions().TimeZoneUid;
    const UString second = grid.timeZones.secondZoneUid;
    TwVTimeZoneDlgObject record;
    record.TimeZoneUid = own;
    record.AddTimeZone_Check = shown ? 1 : 0;
    record.TimeZoneUid_Add = second.IsEmpty() ? own : second;
    int16_t result = 0;
    {
        TwVTimeZoneDlg dialog(window_, GetFrame().GetLocalDataView(), record);
        result = dialog.Execute();
    }
    // Compared with what the dialog offered: an untouched own zone in the
    // second list is no choice of a second zone.
    if (result == 1) (void)ApplyTimeZoneChoice(record, own, second.IsEmpty() ? own : second, shown);
}

uint32_t TwDayView::ApplyTimeZoneChoice(const TwVTimeZoneDlgObject& chosen, const UString& ownBefore,
                                        const UString& secondBefore, bool shownBefore) {
    uint32_t changed = 0;
    const gui::Size out = window_.GetOutputSize();
    const gui::Rect ruler{0, 0, grid.columnX[1 < grid.columnCount ? 1 : 0] - 1, out.height - 1};
    // An empty zone would leave every data view without one.
    if (!chosen.TimeZoneUid.IsEmpty() && chosen.TimeZoneUid != ownBefore) {
        TwClientSession::Get().GetOptions().TimeZoneUid = chosen.TimeZoneUid;
        TwClientSession::Get().UpdateServerConnections();
        window_.Invalidate(ruler);
        changed |= kOwnZoneChanged;
    }
    if (chosen.TimeZoneUid_Add != secondBefore) {
        grid.timeZones.SetSecondZone(chosen.TimeZoneUid_Add);
        window_.Invalidate(ruler);
        changed |= kSecondZoneChanged;
    }
    if ((chosen.AddTimeZone_Check != 0) != shownBefore) {
        grid.secondZoneShown = chosen.AddTimeZone_Check != 0 ? 1 : 0;
        RelayoutWindow();
        InvalidateWindow();
        changed |= kSecondZoneShownChanged;
    }
    return changed;
}
