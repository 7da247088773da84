/*
 * Keeps a child window that shows calendar events as boxes on a grid of days and times, with an
 * all-day band above the timed rows. Cached event records become pieces in the layout's two lists;
 * changes mark those lists dirty, PreparePaint places the boxes, and OnPaint draws them. Mouse,
 * key and command handlers select cells or an event, edit a title in place and store the result,
 * while refused writes are kept to be tried again. Vertical scrolling is the map mode's origin, so
 * document y plus that origin gives window y; the header and the band stay in window pixels. After
 * new dates are set on the grid, work time, cache, layout and selection have to follow in that
 * order, which ShowShownDates does.
 */
#include "client/views/day/TwDayView.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <utility>

#include "client/browsers/TwCalendarControl.h"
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
#include "client/session/EventWriter.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/views/common/DrawingTools.h"
#include "client/views/common/PieceOrders.h"
#include "client/views/common/TwEventRangeCache.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwKeyValueList.h"
#include "client/views/day/TwDayCellSelection.h"
#include "client/views/day/TwDayCommands.h"
#include "client/views/day/TwDayDragDrop.h"
#include "client/views/day/TwDayKeys.h"
#include "client/views/day/TwDayPainter.h"
#include "client/views/day/TwDayRuler.h"
#include "client/views/day/TwDayTracking.h"
#include "client/views/day/TwVTimeZoneDlg.h"
#include "client/views/day/TwVTimeZoneDlgObject.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwDuration.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/help_box.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box.h"
#include "platform/gui/screen_point.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/text_view.h"
#include "platform/gui/window_follow.h"
#include "platform/gui/tracking.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

// The title engines lay out on a paper this small until an edit places them.
constexpr gui::Size kEditPaper{10, 10};
// Three digits stand in for the texts of the time ruler: RelayoutWindow measures this string in
// the hour font and in the event font, and the grid derives its columns from the two widths.
constexpr std::string_view kDigits = "000";
// Marks a rectangle that has no place yet. It is recognised by comparing the whole value, and it
// is not empty in the sense of IsEmpty, so code that skips unplaced boxes has to test for it
// separately.
constexpr gui::Rect kNotPlaced{-10, -10, -10, -10};
// Edges are inclusive, so a rectangle with right equal to left is still one pixel wide. Emptiness
// therefore needs a sentinel in right and bottom instead of a zero size.
constexpr gui::Rect kEmptyRect{0, 0, gui::Rect::kEmpty, gui::Rect::kEmpty};

// Option values hold hours and minutes as hhmm, or minutes for the raster.
Time FromOptionTime(uint16_t hhmm) { return Time(static_cast<int32_t>(hhmm) * 10000); }

// One sentinel edge is enough to make a rectangle empty. Test this before doing arithmetic with
// right or bottom, because the sentinel is no coordinate.
bool IsEmpty(const gui::Rect& r) { return r.right == gui::Rect::kEmpty || r.bottom == gui::Rect::kEmpty; }

// Rectangles with inclusive edges; false (and rect emptied) when nothing is
// left.
bool Intersect(gui::Rect& rect, const gui::Rect& with) {
    // GetVisibleGridRect answers kNotPlaced when nothing of the grid is in sight, so clipping
    // against that value has to count as no overlap here.
    if (IsEmpty(rect) || IsEmpty(with) || with == kNotPlaced) {
        rect = kEmptyRect;
        return false;
    }
    // With inclusive edges a shared border counts as overlap: {0, 0, 10, 10} cut with {10, 5, 20,
    // 8} gives {10, 5, 10, 8}, one pixel wide, and the tests below keep it because left is not
    // greater than right.
    const gui::Rect cut{std::max(rect.left, with.left), std::max(rect.top, with.top), std::min(rect.right, with.right),
                        std::min(rect.bottom, with.bottom)};
    if (cut.left > cut.right || cut.top > cut.bottom) {
        rect = kEmptyRect;
        return false;
    }
    rect = cut;
    return true;
}

// Sorts the dates and drops duplicates: the 3rd, the 1st and the 3rd become the 1st and the 3rd.
// Initialize relies on the order when it takes the front as the earliest date, and an empty list
// stays empty for the caller to deal with.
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
      titleEditWindow_(*this, window_, style),
      grid_(this, [this] { SyncCalendarControl(); }),
      vScrollBar_(gui::ScrollBar::Create(window_, kScrollBarStyle)) {
    // Events reach OnEvent from here on, through the handler that the destructor takes away again
    // before it destroys the window.
    window_.SetHandler(this);
    window_.SetDropTarget(true);
    // The options and the mode are set before Initialize because it reads both: the options give
    // the raster, the zones and the band height, and the mode decides which dates are computed.
    viewOptions_ = FindViewOptions();
    viewMode_ = static_cast<uint8_t>(mode);
    Initialize(dates, computeDates);
    // Keys, paste and the work-time commands act on a selection from the
    // start; selected items keep theirs instead.
    const std::vector<UString>* uids = TwEventViewInterface::GetSelection();
    // With no event selected, the cells that Initialize stored as the range are marked now. The
    // stored cursor row is 0, so ReapplySelection marks the day in the all-day band and not a time
    // cell.
    if (uids == nullptr || uids->empty()) ReapplySelection();
}

TwDayView::~TwDayView() {
    // A title being typed and a changed event are stored before the view
    // goes: switching the view must not lose them.
    if (editingTitle_) EndTitleEdit(selectedPiece_, true, false, false);
    // Covers a changed event whose title was not being edited. After an edit that was stored just
    // above, pieceChanged_ is already false and nothing is written twice.
    if (pieceChanged_ && selectedPiece_ != nullptr) StorePiece(selectedPiece_);
    // So are the events a refusal left: the box tells of one refused again.
    StoreUnstored();
    *alive_ = false;
    // The view state reads the grid, the zones and the colours, so it has to be written before the
    // lines below start to take them apart.
    SaveViewState();
    categoryColors_.Clear();
    // By identity, as the base does with its own provider.
    GetFrame().GetChain().Remove(&viewProvider_);
    // The pieces go with the lists: the cache tells no one now.
    if (data_.itemCache != nullptr) data_.itemCache->SetListener(nullptr);
    // The listener was detached first, so dropping the cache can no longer call into a view whose
    // pieces are about to go.
    data_.itemCache.reset();
    // Both callbacks capture this view, so they are emptied before its members go away.
    workTime_.relayout = nullptr;
    workTime_.invalidate = nullptr;
    itemController_.reset();
    // The text view was built on a reference to the title engine, so it is released before the
    // engine.
    titleEditView_.reset();
    titleEditEngine_.reset();
    textMeasureEngine_.reset();
    // The lists own the pieces, and these pointers merely refer into them. They are cleared before
    // the lists so that none is left pointing at a freed piece.
    selectedPiece_ = nullptr;
    layout_.selectedPiece = layout_.editedPiece = nullptr;
    layout_.dayEventPieces.Clear();
    layout_.timedEventPieces.Clear();
    tracking_.AutoScrollTimer().Stop();
    clickTimer_.Stop();
    grid_.startupCall.Cancel();
    titleEditWindow_.SetEditor(nullptr, nullptr);
    // The handler goes first, so events raised while the window is being destroyed do not reach a
    // view that is half torn down.
    window_.SetHandler(nullptr);
    window_.Destroy();
}

// ---- set-up ----

void TwDayView::Initialize(const CDateList& dates, bool computeDates) {
    // Brings the view from nothing to a laid-out, scrolled state. The order matters: options and
    // dates come first, then the grid and the title engine, then metrics and layout, then the
    // scroll position, and the cache that delivers events comes last.
    paintedSinceScroll_ = false;
    scrolledDays_ = 0;
    busyStripColor_ = gui::Settings::GetStyle().light;
    // These defaults stand when the window has no view options; otherwise the block below replaces
    // them.
    Time firstVisible = kDefaultFirstVisibleTime;
    Time step = kDefaultRasterStep;
    autoSizeDayRegion_ = true;
    int32_t dayRegionHeight = kDefaultDayRegionHeight;
    uint16_t zones = 0;
    UString secondZone;

    std::vector<Date> working = ToVector(dates);
    if (viewOptions_ != nullptr) {
        zones = viewOptions_->NumberOfTimeZones;
        secondZone = viewOptions_->TimeZone2;
        categoryColors_ = viewOptions_->CategoryColorList;
        firstVisible = FromOptionTime(viewOptions_->FirstVisibleTime);
        step = FromOptionTime(viewOptions_->DeltaTime);
        autoSizeDayRegion_ = viewOptions_->AutoSizeDayRegion != 0;
        dayRegionHeight = viewOptions_->DayRegionHeight;
    }
    // The shown dates are never empty.
    if (working.empty()) working.push_back(Date::Today());
    SyncCategoryColors();
    // Taken before ComputeDates rewrites the list: in a week mode the first shown date may be
    // earlier than the date asked for, and the selection should start on the latter.
    const Date cursorDate = working.front();
    if (computeDates) ComputeDates(working, cursorDate);

    grid_.timeZones.dataViewRef = GetDataViewRef();
    grid_.userUid = GetCalendarUid();
    grid_.timeZones.SetSecondZone(secondZone);
    grid_.secondZoneShown = zones == 2 ? 1 : 0;
    // The dates go in before the raster step and the work time, since both fill cells that exist
    // per shown date.
    grid_.SetShownDates(working);
    // A stored step of nothing would leave the day without rows.
    grid_.SetRasterStep(step);
    // Paste stays enabled whatever the cells hold: no command state to ask again.
    workTime_.relayout = [this] {
        grid_.ResetCellStates();
        ApplyWorkTime();
        InvalidateWindow();
    };
    // Lets a change of the work time that leaves the cells' layout alone repaint the window
    // without the full rebuild that the relayout callback does.
    workTime_.invalidate = [this] { InvalidateWindow(); };
    workTime_.Setup(TwClientDataView::DataViewRef(GetDataViewRef().ref.get()), GetCalendarUid());
    grid_.eventFont = window_.GetFont();
    const int32_t column = grid_.ColumnOfDate(computeDates ? cursorDate : working.front());
    // Row 1 is the first time row, and row 0 of the cursor stands for the all-day band. The range
    // thus names a time cell, while the cursor's row 0 makes ReapplySelection choose the whole
    // day.
    grid_.selectionStart = grid_.selectionEnd = {column, 1};
    grid_.cursorCell = {column, 0};

    vScrollBar_.SetScrollHandler([this] { OnScrollBar(); });
    // One millisecond past a double click: a second press stops it first.
    clickTimer_.SetTimeout(gui::Settings::GetStyle().doubleClickTime + 1);
    itemController_.reset();

    const gui::Font font = window_.GetFont();
    // This engine holds the title being typed, and it also supplies the line height in
    // MeasureLineHeight. It therefore has to exist before SetMetrics is called further down.
    titleEditEngine_ = std::make_unique<gui::TextEngine>();
    titleEditEngine_->SetPaperSize(kEditPaper);
    titleEditEngine_->SetDefaultFont(font);
    titleEditEngine_->SetText("");
    titleEditView_ = std::make_unique<gui::TextView>(*titleEditEngine_, titleEditWindow_.GetWindow());
    titleEditWindow_.SetEditor(titleEditEngine_.get(), titleEditView_.get());
    titleEditEngine_->SetNotifyHandler([](uint16_t) {});
    // A second engine for the painter's box texts. Measuring them in the title engine would
    // overwrite the title that is being edited.
    textMeasureEngine_ = std::make_unique<gui::TextEngine>();
    textMeasureEngine_->SetPaperSize(kEditPaper);
    textMeasureEngine_->SetDefaultFont(font);
    textMeasureEngine_->SetText("");

    if (const tools::ResourceManager* resources = GetResourceManager()) {
        recurrenceImage_ = gui::Image::FromResource(*resources, kRecurrenceImage);
        reminderImage_ = gui::Image::FromResource(*resources, kReminderImage);
    }
    // The origin's y is the view's whole scroll state. It starts at 0 and is set properly by
    // ScrollToTime, once the rows have their positions.
    gui::OutputDevice(window_).SetMapMode({gui::kMapPixel, {0, 0}});

    gridArea_ = {0, 0, vScrollBar_.GetSize().width, 0};
    // Row heights follow from the line height of the event font, so the metrics are set before
    // RelayoutWindow computes positions from them.
    grid_.SetMetrics(MeasureLineHeight(grid_.eventFont), dayRegionHeight);
    RelayoutWindow();

    isNewPiece_ = false;
    pieceChanged_ = false;
    selectedPiece_ = nullptr;
    editingTitle_ = false;
    // The layout just made had no events to place. Marking both lists dirty again makes the first
    // paint lay out whatever the cache has delivered by then.
    layout_.dayPiecesDirty = 1;
    layout_.timedPiecesDirty = 1;

    // Needs the row positions of RelayoutWindow, as it converts the time to a y of the grid. The
    // scroll bar is set up afterwards because its thumb shows the resulting top.
    ScrollToTime(firstVisible);
    SetupScrollBar();
    GetFrame().GetChain().Push(&viewProvider_);
    // The cache comes last: its notices append pieces and invalidate boxes, which needs the grid,
    // the layout and the flags above to be in place.
    data_.CreateItemCache(&GetFrame(), static_cast<TwCalendarView*>(this), grid_.GetShownDates());
}

// Passes the colours through a temporary list that the helper brings into line with the calendar's
// categories, then takes the result back. The member is thus replaced as a whole, not edited entry
// by entry.
void TwDayView::SyncCategoryColors() {
    TwViewCategoryColorList list;
    list.CategoriesAndColors = categoryColors_;
    const TwPropertyValueTexts::DataView view = binding::QueryInterfaceAs<XRemoteScheduleDataView>(
        GetDataViewRef().ref.get(), GetRikXRemoteScheduleDataView());
    TwPropertyValueTexts::SyncCategoryColorList(GetFrame().GetCalendarUid(), list, view);
    categoryColors_ = list.CategoriesAndColors;
}

// Null when the frame has no such options or they are of another type. The callers test for that
// and then work with defaults or leave the view state unsaved.
TwEventViewOptions* TwDayView::FindViewOptions() {
    return dynamic_cast<TwEventViewOptions*>(GetFrame().FindOptions(UString(kViewOptionsName), TwFrame::OptionSlot::kHolder));
}

// ---- options ----

bool TwDayView::ApplyViewOptions() {
    // Takes over each option that differs from what the view shows and tells whether there was
    // one. The options are looked up again first, since the pointer kept from earlier may no
    // longer be the current one.
    viewOptions_ = FindViewOptions();
    if (viewOptions_ == nullptr) return false;
    bool changed = false;

    // The option goes through BoundRasterStep before the comparison, so the step compared and set
    // is one the grid accepts.
    const Time step = TwDayGrid::BoundRasterStep(FromOptionTime(viewOptions_->DeltaTime));
    if (step != grid_.rasterStep) {
        // A new step means other rows for the same times, so the selection is carried over as
        // times. The span marker is hidden as well, because its top and bottom were computed from
        // the old rows.
        SetRasterStepKeepingSelection(step);
        HideCellCursor();
        RelayoutWindow();
        changed = true;
    }

    const Time wanted = FromOptionTime(viewOptions_->FirstVisibleTime);
    const Time top(GetTopTime().GetTime() / 1000 * 1000);
    if (wanted != top) {
        ScrollToTime(wanted);
        changed = true;
    }

    if (viewOptions_->AutoSizeDayRegion != 0 && !autoSizeDayRegion_) {
        autoSizeDayRegion_ = true;
        // The bars are placed before the band is fitted to them.
        PreparePaint();
        (void)FitDayRegion();
        changed = true;
    } else if (viewOptions_->DayRegionHeight != grid_.dayRegionHeight) {
        autoSizeDayRegion_ = false;
        // The rows may move when the band's height changes. The time at the top is read before the
        // layout and scrolled back to afterwards, so the same hours stay in view.
        const Time kept = GetTopTime();
        LayoutRows(viewOptions_->DayRegionHeight);
        ScrollToTime(kept);
        changed = true;
    }

    const bool two = viewOptions_->NumberOfTimeZones > 1;
    const uint16_t shownZones = grid_.secondZoneShown != 0 ? 2 : 1;
    // The zone is taken also when the count changes with it: the ruler
    // would show the old zone, and the view state would write it back over
    // the one just chosen.
    if (viewOptions_->TimeZone2 != grid_.timeZones.secondZoneUid) {
        grid_.timeZones.SetSecondZone(viewOptions_->TimeZone2);
        // The second zone is kept even while it is hidden, but then nothing on the screen changes
        // and no repaint is asked for.
        if (grid_.secondZoneShown != 0) changed = true;
    }
    if (viewOptions_->NumberOfTimeZones != shownZones) {
        grid_.secondZoneShown = two ? 1 : 0;
        // A second zone widens the ruler, which moves the day columns, so the whole layout is made
        // again and not only the ruler.
        RelayoutWindow();
        changed = true;
    }

    if (!categoryColors_.Equals(viewOptions_->CategoryColorList)) {
        categoryColors_ = viewOptions_->CategoryColorList;
        // The whole window is painted again below.
        TwDayPainter::UpdatePieceColors(layout_, categoryColors_, gui::Settings::GetStyle().shadow,
                                        [](const gui::Rect&) {});
        changed = true;
    }

    if (changed) InvalidateWindow();
    return changed;
}

void TwDayView::OnOptionsChanged() {
    // The selection is read as dates and times before anything changes. Its cells are useless
    // afterwards, because the same column may stand for another day.
    DateTime start;
    DateTime end;
    grid_.GetSelectionStart(start);
    grid_.GetSelectionEnd(end);
    // A new first weekday shifts which dates make up a week, so the shown dates are computed again
    // from the first one shown now.
    if (UpdateFirstWeekday()) {
        std::vector<Date> dates = grid_.GetShownDates();
        ComputeDates(dates, grid_.GetFirstShownDate());
        grid_.SetShownDates(std::move(dates));
        ShowShownDates(start, end);
    }
    (void)ApplyViewOptions();
    // A mask without any weekday would empty the list: it counts as none.
    if (viewMode_ == TwDayGrid::kWorkWeekMode && viewOptions_ != nullptr && (viewOptions_->WeekDays & 0x7F) != 0 &&
        viewOptions_->WeekDays != workWeekDays_)
        RebuildWorkWeek(start, end, false);
    // Done even when nothing above changed the dates, so the calendar control agrees with the grid
    // after any change of options.
    MarkCalendarDates(0);
}

// Without filter options the category is empty, and a new event then starts with no category.
UString TwDayView::GetDefaultCategory() {
    auto* filter = dynamic_cast<TwFilterOptions*>(
        GetFrame().FindOptions(UString(kFilterOptionsName), TwFrame::OptionSlot::kFilter));
    return filter != nullptr ? filter->DefaultCategory : UString();
}

// Writes what the user changed in the view back to the options, from which the next view starts.
// Without options there is nowhere to keep it, and the call does nothing.
void TwDayView::SaveViewState() {
    if (viewOptions_ == nullptr) return;
    SyncCategoryColors();
    viewOptions_->CategoryColorList = categoryColors_;
    viewOptions_->NumberOfTimeZones = grid_.secondZoneShown != 0 ? 2 : 1;
    viewOptions_->TimeZone2 = grid_.timeZones.secondZoneUid;
    // Options keep hhmm: the time HHMMSShh without seconds.
    viewOptions_->FirstVisibleTime = static_cast<uint16_t>(GetTopTime().GetTime() / 10000);
    // The same conversion as for the first visible time. A step of 30 minutes is the number 300000
    // and is stored as 30; half past eight is 8300000 and is stored as 830.
    viewOptions_->DeltaTime = static_cast<uint16_t>(grid_.rasterStep.GetTime() / 10000);
    viewOptions_->AutoSizeDayRegion = autoSizeDayRegion_ ? 1 : 0;
    viewOptions_->DayRegionHeight = static_cast<uint16_t>(grid_.dayRegionHeight);
}

// ---- shown dates and modes ----

uint16_t TwDayView::ShownWeekDays() const {
    // A window without view options, or a mask without any weekday, shows
    // the default work week: several days never stay one.
    if (viewOptions_ != nullptr && (viewOptions_->WeekDays & 0x7F) != 0) return viewOptions_->WeekDays;
    // A freshly constructed options object supplies the default mask, so the default work week is
    // defined in one place.
    return TwEventViewOptions().WeekDays;
}

bool TwDayView::ComputeDates(std::vector<Date>& dates, Date date) {
    const uint16_t weekDays = ShownWeekDays();
    // Remembers the mask the shown dates were built from. OnOptionsChanged compares it with the
    // option later and rebuilds the work week when the two differ.
    if (viewMode_ == TwDayGrid::kWorkWeekMode) workWeekDays_ = weekDays;
    return TwDayGrid::ComputeShownDates(dates, viewMode_, date, GetFirstWeekday(), weekDays,
                                        TwClientSession::GetShownToday());
}

// Rebuilds the given dates as a work week in place. The mask is remembered here too, otherwise the
// next change of options would rebuild the same week again.
void TwDayView::BuildWorkWeekDates(std::vector<Date>& dates) {
    workWeekDays_ = ShownWeekDays();
    (void)TwDayGrid::BuildWorkWeekDates(dates, workWeekDays_, GetFirstWeekday(), TwClientSession::GetShownToday());
}

// The common ending after the grid received new dates. The caller sets the dates first and passes
// the selection as it read it before, or the moment it wants selected; here the work time, the
// events, the layout and the selection follow.
void TwDayView::ShowShownDates(const DateTime& start, const DateTime& end) {
    // The grid's cells were reset with the dates.
    ApplyWorkTime();
    data_.ReloadDates(grid_.GetShownDates());
    RelayoutWindow();
    RestoreSelection(start, end);
    InvalidateWindow();
    MarkCalendarDates(0);
}

// Turns a range of times into cells of the present grid. Both rows are held between 1 and the last
// row, so with 49 rows a time that falls off the grid ends in row 1 or row 48 and not in the band.
void TwDayView::RestoreSelection(const DateTime& start, const DateTime& end) {
    const int32_t lastRow = std::max(grid_.rowCount - 1, 1);
    TwDayGrid::Cell first = grid_.CellOfDateTime(start, true);
    TwDayGrid::Cell last = grid_.CellOfDateTime(end, false);
    first.row = std::clamp(first.row, 1, lastRow);
    last.row = std::clamp(last.row, 1, lastRow);
    // Two ends can come out reversed, for instance when both are the same moment and the end is
    // read as belonging to the cell before. The range then shrinks to its first cell.
    if (last.column < first.column || (last.column == first.column && last.row < first.row)) last = first;
    grid_.selectionStart = first;
    grid_.selectionEnd = last;
    // A cursor in row 0 means that days were selected and not times. The row is kept at 0 so that
    // the restored selection is of the same kind.
    grid_.cursorCell = {last.column, grid_.cursorCell.row == 0 ? 0 : last.row};
    // With an event selected, the range is stored but no cell is marked: the event and the cells
    // are not shown selected together.
    if (selectedPiece_ != nullptr) return;
    if (grid_.cursorCell.row == 0) SelectDays(first.column, last.column);
    else SelectCells(first, last);
}

// Keeps the selected times and not the selected rows: 9:00 to 10:00 covers two rows at a step of
// 30 minutes and four at 15.
void TwDayView::SetRasterStepKeepingSelection(Time step) {
    DateTime start;
    DateTime end;
    grid_.GetSelectionStart(start);
    grid_.GetSelectionEnd(end);
    grid_.SetRasterStep(step);
    // The grid made new cells for the new step, so the work time is entered into them before any
    // of them is marked as selected.
    ApplyWorkTime();
    RestoreSelection(start, end);
}

void TwDayView::SetShownDates(const CDateList& dates) {
    std::vector<Date> list = ToVector(dates);
    // An empty list is ignored, since the shown dates must hold at least one day.
    if (list.empty()) return;
    DateTime start;
    DateTime end;
    grid_.GetSelectionStart(start);
    grid_.GetSelectionEnd(end);
    grid_.SetShownDates(std::move(list));
    ShowShownDates(start, end);
}

// Switches the mode and computes its dates around the focused day. With force the same mode is
// applied again, which computes the dates anew.
void TwDayView::SetViewMode(uint16_t mode, bool force) {
    if (mode == viewMode_ && !force) return;
    DateTime start;
    DateTime end;
    grid_.GetSelectionStart(start);
    grid_.GetSelectionEnd(end);
    if (mode != viewMode_) {
        // The state is saved while the old mode is still in force, before the dates and the layout
        // change.
        SaveViewState();
        viewMode_ = static_cast<uint8_t>(mode);
    }
    Date focus;
    // The focus date is read from the old dates, before the grid is given the new ones, so the new
    // period contains the day the user was on.
    GetFocusDate(focus);
    std::vector<Date> dates = grid_.GetShownDates();
    (void)ComputeDates(dates, focus);
    grid_.SetShownDates(std::move(dates));
    ShowShownDates(start, end);
    TwEventViewInterface::SetViewMode(mode);
    SyncCalendarControl();
}

// In the work week mode the dates are built from the current mask and always shown again. In other
// modes only a forced call does something, and it shows the same dates once more.
void TwDayView::RebuildWorkWeek(const DateTime& start, const DateTime& end, bool force) {
    std::vector<Date> dates = grid_.GetShownDates();
    if (viewMode_ == TwDayGrid::kWorkWeekMode) {
        BuildWorkWeekDates(dates);
        force = true;
    }
    if (!force) return;
    grid_.SetShownDates(std::move(dates));
    ShowShownDates(start, end);
}

void TwDayView::ShowDate(Date date) {
    if (!date.IsValid()) return;
    std::vector<Date> dates = grid_.GetShownDates();
    (void)ComputeDates(dates, date);
    grid_.SetShownDates(std::move(dates));
    // One moment serves as both start and end. RestoreSelection makes a single cell of it, the
    // first one of that day.
    const DateTime at{date, Time(0)};
    ShowShownDates(at, at);
}

void TwDayView::BringDateIntoView(const DateTime& dateTime, bool forward) {
    BringDateIntoView(dateTime.GetDate(), forward);
}

// Brings a day into the shown range. A single day or a full week is replaced by the period of that
// date; any other set of days is moved as a block, so gaps between the days survive.
void TwDayView::BringDateIntoView(Date date, bool forward) {
    if (!date.IsValid()) return;
    if (IsSingleDay() || IsFullWeek()) {
        ShowDate(date);
        return;
    }
    // Zero means the date is shown already or the grid has no move to offer; the selection is then
    // left alone too.
    const int32_t days = grid_.DaysToBringIntoView(date, forward);
    if (days == 0) return;
    grid_.ShiftDates(days);
    // The work time follows the weekdays now under each column.
    grid_.ResetCellStates();
    const DateTime at{date, Time(0)};
    ShowShownDates(at, at);
}

// Adds or hides one day and keeps the rest. The last remaining day cannot be removed, because the
// grid must not be without a date.
void TwDayView::AddOrRemoveShownDate(Date date, bool add) {
    if (!add && grid_.GetShownDayCount() <= 1) return;
    DateTime start;
    DateTime end;
    grid_.GetSelectionStart(start);
    grid_.GetSelectionEnd(end);
    // False leaves the grid as it was, so none of the steps below is needed. After a change they
    // follow the same order as in ShowShownDates.
    if (!grid_.AddOrRemoveDate(date, add)) return;
    ApplyWorkTime();
    // Pieces are cut at the shown dates: a span the cache holds already
    // is cut again at once.
    if (!data_.ChangeDates(grid_.GetShownDates())) layout_.RelayoutAllPieces();
    RelayoutWindow();
    RestoreSelection(start, end);
    InvalidateWindow();
    MarkCalendarDates(0);
}

bool TwDayView::IsSingleDay() const {
    return viewMode_ == TwDayGrid::kDayMode && grid_.GetShownDayCount() == 1;
}

// Checks the dates themselves and not just the mode: a week view with a hidden or an added day has
// gaps or another count. BringDateIntoView then moves it as a block and does not jump to a whole
// week.
bool TwDayView::IsFullWeek() const {
    const std::vector<Date>& dates = grid_.GetShownDates();
    if (viewMode_ != TwDayGrid::kWeekMode || dates.size() != 7) return false;
    for (size_t i = 1; i < dates.size(); ++i)
        if (dates[i] - dates[i - 1] != 1) return false;
    return TwDayGrid::WeekStart(dates.front(), GetFirstWeekday()) == dates.front();
}

// ---- geometry and scrolling ----

int32_t TwDayView::GetOriginY() const { return gui::OutputDevice(window_).GetMapMode().origin.y; }

// The single place that changes the scroll position. Unscrolled, the origin equals the header
// height; with a header of 100 and 40 pixels scrolled it is 60, and document y 40 appears at
// window y 100, directly below the header.
void TwDayView::SetOriginY(int32_t y) {
    gui::OutputDevice device(window_);
    gui::MapMode mode = device.GetMapMode();
    // The span marker stays in window pixels: it moves with its rows, or a
    // later hide would draw it a second time elsewhere.
    const bool marker = cellCursor_.shown != 0 && mode.origin.y != y;
    if (marker) HideCellCursor();
    mode.origin = {0, y};
    device.SetMapMode(mode);
    if (marker) ShowCellCursor();
}

// The result is in document pixels. With an output height of 600 and an origin of -100 the last
// window row is document y 699; a grid that ends earlier limits the result to its own end.
int32_t TwDayView::GetVisibleBottom() const {
    return std::min(window_.GetOutputSize().height - 1 - GetOriginY(),
                    grid_.rowY[static_cast<size_t>(grid_.rowCount)] + 1);
}

int32_t TwDayView::ContentHeight() const { return grid_.gridSize.height + gridArea_.top + gridArea_.bottom; }

TwDayGrid::Margins TwDayView::Margins() const {
    return {gridArea_.left, gridArea_.top, gridArea_.right, gridArea_.bottom};
}

// Puts the row of the given time directly under the header: with a header of 100 and the time at y
// 400 the origin becomes -300. Close to the end of the day this leaves a gap below, which the next
// call closes.
void TwDayView::ScrollToTime(Time time) {
    SetOriginY(grid_.headerHeight - grid_.TimeToY(time));
    KeepOriginAfterResize();
}

Time TwDayView::GetTopTime() const {
    // The top edge of the first visible pixel row: a row's own y reads as
    // its lower edge.
    const int32_t top = GetVisibleTop();
    return top <= 0 ? Time(0) : grid_.TimeFromY(top - 1, false);
}

// A page is a whole number of hours if at least one hour fits, so paging keeps full hours at the
// top. With two rows of 20 pixels per hour and 330 visible pixels, a page is 8 hours or 320
// pixels; otherwise whole rows count.
int32_t TwDayView::GetPageSize() const {
    const int32_t visible = GetVisibleBottom() - GetVisibleTop();
    const int32_t hour = grid_.slotsPerHour * grid_.rowHeight;
    if (hour > 0 && hour < visible) return hour * (visible / hour);
    if (grid_.rowHeight > 0 && grid_.rowHeight < visible) return grid_.rowHeight * (visible / grid_.rowHeight);
    return visible;
}

void TwDayView::SetupScrollBar() {
    // The furthest scroll position. With a header of 100, a content of 960 and an output of 600 it
    // is 461; a negative value means that everything fits and is treated as 0 below.
    const int32_t last = grid_.headerHeight + ContentHeight() - window_.GetOutputSize().height + 1;
    const int32_t page = std::max(GetPageSize(), 0);
    // The thumb runs over range - visible size: from 0 to last.
    vScrollBar_.SetRange(0, std::max(last, 0) + page);
    vScrollBar_.SetVisibleSize(page);
    vScrollBar_.SetPageSize(page);
    vScrollBar_.SetLineSize(grid_.rowHeight);
    vScrollBar_.SetThumbPos(GetVisibleTop());
}

// Moves the grid by a number of pixels, down in the day for a positive delta. The present pixels
// are shifted and only the uncovered or altered parts are painted; the caller has moved the scroll
// bar's thumb already.
void TwDayView::ScrollBy(int32_t delta) {
    if (delta == 0) return;
    const gui::Size out = window_.GetOutputSize();
    const int32_t bar = vScrollBar_.GetSize().width;
    // A running title edit keeps its text in the event and follows its box.
    TwEventPiece* edited = editingTitle_ ? selectedPiece_ : nullptr;
    gui::Window editor = titleEditWindow_.GetWindow();
    const bool editorHadFocus = edited != nullptr && editor.HasFocus();
    if (edited != nullptr) {
        // The typed text goes into the piece before the box moves. If the box leaves the view, the
        // edit ends and the event is stored with this text.
        TakeEditedTitle(edited);
        editor.Show(false);
    }
    // Both old edges are read before the origin changes. The top is kept in document pixels and
    // the bottom in window pixels, the way InvalidateScrolledGrid expects them.
    const int32_t oldTop = GetVisibleTop();
    const int32_t oldBottom = GetVisibleBottom() + GetOriginY();  // window pixels
    // The pixels of the grid move; the header and the scroll bar stay.
    const gui::Rect moved{0, grid_.headerHeight, out.width - bar - 1, out.height - 1};
    window_.Scroll(0, -delta, moved);
    // The origin moves by the same amount as the pixels, so the strips marked next are painted at
    // the positions where the old picture now continues.
    SetOriginY(GetOriginY() - delta);
    InvalidateScrolledGrid(moved, delta, oldTop, oldBottom);
    // A box scrolled out of sight ends the edit and stores the event.
    if (edited == nullptr || !editingTitle_) return;
    if (PlaceTitleEditor(edited)) {
        editor.Show();
        if (editorHadFocus) editor.GrabFocus();
    } else if (editorHadFocus) {
        // The edit ended because its box is out of sight, so the keys go to the view again and not
        // to a hidden editor.
        window_.GrabFocus();
    }
}

// The strips are marked for the next paint rather than drawn here, so the
// indicators and the cut boxes come from the same pass as everything else.
void TwDayView::InvalidateScrolledGrid(const gui::Rect& moved, int32_t delta, int32_t oldTop, int32_t oldBottom) {
    const int32_t originY = GetOriginY();
    const auto mark = [&](gui::Rect area) {
        if (!area.Intersect(moved).IsEmpty()) window_.Invalidate(area);
    };
    // The direction is used for finding the uncovered side; the amount alone decides how much of
    // the old picture can stay.
    const int32_t shift = delta < 0 ? -delta : delta;
    // Laid out anew at the next paint, or scrolled past a whole page:
    // nothing of the old picture is worth keeping.
    if (shift >= moved.GetHeight() || layout_.timedPiecesDirty != 0) {
        mark(moved);
        return;
    }
    // The rows that came into view, with the cut rows at their edge.
    const int32_t stripTop = delta > 0 ? moved.bottom - delta : moved.top;
    mark(gui::Rect{0, stripTop, moved.right, stripTop + shift + 2});
    // The more-above and more-below marks of each day column: where they
    // were drawn (moved with the pixels) and where they belong now.
    SyncLayoutState();
    // The layout counts in document pixels; adding the origin gives the window pixel in which the
    // lower marks now belong.
    const int32_t newBottom = layout_.visibleBottom + originY;
    const int32_t bottomMarks = std::min(newBottom, oldBottom - delta);
    for (int32_t c = 1; c < grid_.columnCount; ++c) {
        const gui::Rect strip = layout_.GetBusyStripRect(c);
        mark(gui::Rect{strip.left, moved.top, strip.right, moved.top + 11 + std::max(0, -delta)});
        mark(gui::Rect{strip.left, bottomMarks - 13, strip.right, std::max(newBottom, oldBottom - delta)});
    }
    // Boxes cut by the old or the new edges draw their continuation marks
    // and busy strips against the new edges; the selected chain with its
    // handle bars.
    const auto box = [&](const gui::Rect& r, int32_t handle) {
        gui::Rect area{r.left, r.top - handle, r.right, r.bottom + handle};
        if (!layout_.ClipToVisibleGrid(area)) return;
        mark(gui::Rect{area.left, area.top + originY, area.right, area.bottom + originY});
    };
    // These boxes were cut by the old top or are cut by the new one, so their edges have to be
    // drawn differently although their pixels have just been moved.
    for (const TwEventPiece* p : layout_.BoxesAtEdges(oldTop, layout_.visibleTop)) box(p->Rect, 0);
    // The range from hi to lo is what both the old and the new view show. With tops 0 and 40 and a
    // height of 500 it runs from 40 to 500, and a selected box from 100 to 200 lies inside it and
    // needs no repaint.
    const int32_t hi = std::max(oldTop, layout_.visibleTop);
    const int32_t lo = std::min(oldTop, layout_.visibleTop) + (layout_.visibleBottom - layout_.visibleTop);
    for (const TwEventPiece* p = layout_.selectedPiece; p != nullptr; p = p->Next) {
        if (p->DayEvent != 0 || IsEmpty(p->Rect) || (p->Rect.top > hi && p->Rect.bottom < lo)) continue;
        box(p->Rect, grid_.handleSize);
    }
}

// The thumb is moved first and read back, so the scroll bar's own limits decide how far the grid
// goes. False tells the caller that the end was reached and nothing moved.
bool TwDayView::ScrollLine(bool up) {
    const int32_t old = vScrollBar_.GetThumbPos();
    vScrollBar_.SetThumbPos(up ? old - grid_.rowHeight : old + grid_.rowHeight);
    const int32_t now = vScrollBar_.GetThumbPos();
    if (now == old) return false;
    ScrollBy(now - old);
    return true;
}

// Scrolls until the document row y is at the upper edge, as far as the scroll bar allows. The
// difference is added to the thumb and the grid then moves by what the thumb really did.
void TwDayView::ScrollTopTo(int32_t y) {
    const int32_t old = vScrollBar_.GetThumbPos();
    vScrollBar_.SetThumbPos(old + (y - GetVisibleTop()));
    ScrollBy(vScrollBar_.GetThumbPos() - old);
}

// The counterpart for the lower edge: y ends at the bottom of the visible part, within the same
// limits of the scroll bar.
void TwDayView::ScrollBottomTo(int32_t y) {
    const int32_t old = vScrollBar_.GetThumbPos();
    vScrollBar_.SetThumbPos(old + (y - GetVisibleBottom()));
    ScrollBy(vScrollBar_.GetThumbPos() - old);
}

// Answers -1 for a row that begins above the view, 0 for one wholly visible and 1 for one that
// ends below it. A row cut at the top counts as above, so it is scrolled in fully.
int32_t TwDayView::IsCellRowVisible(TwDayGrid::Cell cell) const {
    const int32_t y = grid_.rowY[static_cast<size_t>(std::clamp(cell.row, 0, grid_.rowCount))];
    if (y < GetVisibleTop()) return -1;
    return GetVisibleBottom() >= y + grid_.rowHeight ? 0 : 1;
}

// Returns true when something had to move, a scrolled grid or a grown band. A box without a place,
// or one already visible, gives false.
bool TwDayView::MakePieceVisible(const TwEventPiece& piece) {
    if (IsEmpty(piece.Rect)) return false;
    if (piece.DayEvent != 0) {
        // A bar below the band's border: the band grows down to it.
        int32_t grow = piece.Rect.bottom + grid_.splitterHeight - grid_.headerHeight;
        // The border may move less than asked, as MoveDayRegionBorder limits the distance and
        // writes back what it used. False means the band stayed as it was.
        if (grow <= 0 || !MoveDayRegionBorder(grow)) return false;
        InvalidateWindow();
        return true;
    }
    const int32_t top = piece.Rect.top;
    const int32_t end = piece.Rect.bottom + 1;
    const int32_t visibleTop = GetVisibleTop();
    const int32_t visibleBottom = GetVisibleBottom();
    if (top >= visibleTop && end <= visibleBottom) return false;
    const int32_t before = GetVisibleTop();
    // A box that fits is brought up from below; any other shows its top.
    if (top >= visibleTop && end - top < visibleBottom - visibleTop) ScrollBottomTo(end);
    else ScrollTopTo(top);
    // Scrolling is limited by the scroll bar, so the top is compared again to find out whether the
    // view really moved.
    return GetVisibleTop() != before;
}

// Applies to time cells; a selection of days lies in the fixed band, which does not scroll.
void TwDayView::MakeCursorVisible() {
    if (grid_.timeSelectionActive == 0) return;
    const int32_t where = IsCellRowVisible(grid_.cursorCell);
    const int32_t y = grid_.rowY[static_cast<size_t>(std::clamp(grid_.cursorCell.row, 0, grid_.rowCount))];
    if (where < 0) ScrollTopTo(y);
    else if (where > 0) ScrollBottomTo(y + grid_.rowHeight);
}

void TwDayView::MakeSelectionStartVisible() {
    if (grid_.timeSelectionActive == 0 || IsCellRowVisible(grid_.selectionStart) == 0) return;
    ScrollTopTo(grid_.rowY[static_cast<size_t>(std::clamp(grid_.selectionStart.row, 0, grid_.rowCount))]);
}

void TwDayView::KeepOriginAfterResize() {
    const int32_t origin = GetOriginY();
    // The number of empty pixels under the content. With an output of 600, an origin of -500 and a
    // content of 960 it is 139, and the origin moves to -361. It never passes the header height,
    // which is the unscrolled position.
    const int32_t room = window_.GetOutputSize().height - origin - (ContentHeight() + 1);
    if (room > 0 && origin < grid_.headerHeight) SetOriginY(std::min(origin + room, grid_.headerHeight));
    vScrollBar_.SetThumbPos(GetVisibleTop());
}

// The part of the day columns that can be seen, in document pixels. Column 0 is the ruler, so the
// area begins at column 1, and the test on the column count keeps the index valid when there are
// no days.
gui::Rect TwDayView::GetVisibleGridRect() const {
    const int32_t left = grid_.columnX[1 < grid_.columnCount ? 1 : 0];
    const int32_t right = grid_.columnX[static_cast<size_t>(grid_.columnCount)];
    const int32_t top = GetVisibleTop();
    const int32_t bottom = GetVisibleBottom();
    if (bottom < top || right < left) return kNotPlaced;
    return {left, top, right, bottom};
}

bool TwDayView::ClipToVisibleGrid(gui::Rect& rect) const { return Intersect(rect, GetVisibleGridRect()); }

bool TwDayView::ClipToDayRegion(gui::Rect& rect) const { return Intersect(rect, grid_.GetDayRegionWindowRect()); }

gui::Rect TwDayView::GetDayRegionRect() const {
    const int32_t top = GetVisibleTop();
    return {grid_.columnX[1 < grid_.columnCount ? 1 : 0], top - grid_.dayRegionHeight - grid_.splitterHeight,
            grid_.columnX[static_cast<size_t>(grid_.columnCount)], top - grid_.splitterHeight + 1};
}

// The column is held within the grid so that the two reads of column edges stay inside the list.
// The left edge is moved by one pixel to leave the separating line out.
gui::Rect TwDayView::GetDayCellRect(int32_t column) const {
    gui::Rect rect = GetDayRegionRect();
    const size_t c = static_cast<size_t>(std::clamp(column, 0, grid_.columnCount - 1));
    rect.left = grid_.columnX[c] + 1;
    rect.right = grid_.columnX[c + 1];
    return rect;
}

// In window pixels, as the header does not scroll. With a header of 100 and a splitter of 4 the
// rows 97 to 100 belong to it, both included.
gui::Rect TwDayView::GetSplitterRect() const {
    return {grid_.columnX[1 < grid_.columnCount ? 1 : 0] - 1, grid_.headerHeight - grid_.splitterHeight + 1,
            grid_.columnX[static_cast<size_t>(grid_.columnCount)] + 1, grid_.headerHeight};
}

gui::Rect TwDayView::GetRulerRect(bool fromHeader) const {
    // The ruler's area is in document pixels. A start measured from the header is a window
    // position and has to be converted by subtracting the origin; the visible top is a document
    // position already.
    const int32_t top = fromHeader ? grid_.headerRowHeight + 1 - GetOriginY() : GetVisibleTop();
    return {0, top, grid_.columnX[1 < grid_.columnCount ? 1 : 0] - 1, GetVisibleBottom()};
}

// A measure set through SetTextMeasure takes precedence over the output device, and the layout
// then depends on the given function alone.
int32_t TwDayView::MeasureWidth(const gui::Font& font, std::string_view text) const {
    if (measure_.width) return measure_.width(font, text);
    gui::OutputDevice device(window_);
    device.SetFont(font);
    return device.GetTextSize(text).width;
}

int32_t TwDayView::MeasureLineHeight(const gui::Font& font) const {
    if (measure_.lineHeight) return measure_.lineHeight(font);
    // Before the title engine exists there is no line height, and the answer is 0. This is why
    // Initialize creates the engine before it sets the metrics.
    return titleEditEngine_ != nullptr ? titleEditEngine_->GetLineHeight() : 0;
}

void TwDayView::SetTextMeasure(TextMeasure measure) {
    measure_ = std::move(measure);
    // Another measure can change the row heights. The time at the top is read under the old
    // measure and scrolled to under the new one.
    const Time top = GetTopTime();
    LayoutRows(grid_.dayRegionHeight);
    ScrollToTime(top);
}

void TwDayView::LayoutRows(int32_t dayRegionHeight) {
    grid_.SetMetrics(MeasureLineHeight(grid_.eventFont), dayRegionHeight);
    RelayoutWindow();
}

// Computes columns, rows and scroll bar from the current window size and places the pieces on
// them. To be called after any change of the size, the step, the dates, the zones or the font
// metrics; repainting is left to the caller.
void TwDayView::RelayoutWindow() {
    const gui::Size out = window_.GetOutputSize();
    const int32_t hourDigits = MeasureWidth(grid_.GetHourFont(), kDigits);
    window_.SetFont(grid_.eventFont);
    const int32_t eventDigits = MeasureWidth(grid_.eventFont, kDigits);
    grid_.Layout(hourDigits, eventDigits, out, Margins());
    PlaceScrollBar();
    const int32_t origin = GetOriginY();
    // A taller window can leave a gap below the grid, which is closed by moving the grid down, as
    // in KeepOriginAfterResize. The scroll bar is set up after that, because its thumb takes the
    // final position.
    const int32_t room = out.height - origin - (ContentHeight() + 1);
    if (room > 0 && origin < grid_.headerHeight) SetOriginY(std::min(origin + room, grid_.headerHeight));
    SetupScrollBar();
    vScrollBar_.Show();
    // Every piece is placed again on the new columns and rows.
    layout_.dayPiecesDirty = 1;
    layout_.timedPiecesDirty = 1;
    // Places the pieces at once and does not wait for a paint, so hit tests and scrolling to an
    // event work with the new geometry right after this call.
    PreparePaint();
}

void TwDayView::PlaceScrollBar() {
    const gui::Size out = window_.GetOutputSize();
    const int32_t width = vScrollBar_.GetSize().width;
    // The bar begins under the header, since the band does not scroll. The height is held at 0 or
    // more for a window lower than its own header.
    vScrollBar_.SetPosSize(out.width - width, grid_.headerHeight + 1, width,
                          std::max(out.height - grid_.headerHeight - 1, 0), gui::kPosSizeAll);
}

void TwDayView::InvalidateWindow() { window_.Invalidate(); }

void TwDayView::MarkCalendarDates(int16_t flag) {
    TwCalendarControl* calendar = GetCalendarControl();
    if (calendar == nullptr) return;
    const std::vector<Date>& shown = grid_.GetShownDates();
    CDateList dates(0, 5);
    if (dates.InsertMany(shown.data(), static_cast<uint16_t>(shown.size()), 0)) calendar->SetSelectedDates(dates, flag);
}

void TwDayView::SyncCalendarControl() {
    TwCalendarControl* calendar = GetCalendarControl();
    if (calendar == nullptr) return;
    MarkCalendarDates(-1);
    const Date start = grid_.GetSelectionStartDate();
    // The calendar control is given the first day of the selection's month, so the 17th of May
    // becomes the 1st of May. An unset start date leaves the month as it is.
    if (start != Date()) calendar->SetCurrentDate(Date(start.GetYear(), start.GetMonth(), 1));
    (void)calendar->ShowSelection(-1);
}

// ---- pieces ----

void TwDayView::Notify(TwClientDataView* /*view*/, TwObject* item, uint32_t kind) {
    // An item that is no event turns into null here, and the handler tests for null before it
    // touches a record.
    OnItemCacheNotify(dynamic_cast<TwVEvent*>(item), kind);
}

// Keeps the pieces in step with the cache's records. Each record points to the first piece of its
// chain through FirstPiece, and this method sets and clears that pointer together with the
// layout's lists.
void TwDayView::OnItemCacheNotify(TwVEvent* record, uint32_t kind) {
    // Runs before the record is made into a piece: a refused change of the user may be written
    // into the record here, and the piece loaded below then shows it.
    if (record != nullptr && (kind == TwClientDataView::kChanged || kind == TwClientDataView::kInserted))
        ReapplyRefused(*record);
    switch (kind) {
        case TwClientDataView::kChanged:
            if (record != nullptr && record->FirstPiece != nullptr) {
                TwEventPiece* piece = record->FirstPiece;
                // Marks the old place first. Once the piece is loaded anew, its former rectangle
                // is no longer known.
                InvalidatePiece(*piece);
                bool wasAllDay = false;
                if (!layout_.FindPieceList(piece, wasAllDay)) {
                    // The record points to a piece that is in neither list, so the pointer is
                    // dropped and the event gets a new piece through the next case.
                    record->FirstPiece = nullptr;
                } else {
                    layout_.CollapsePieceChain(piece);
                    // An event that stays in its band or in the timed rows keeps its piece, and so
                    // keeps pointers such as the selected one valid. A change between the two
                    // needs a new piece in the other list.
                    if ((record->DayEvent != 0) == wasAllDay) {
                        LoadPiece(*record, *piece);
                        layout_.InsertPiece(piece);
                        (wasAllDay ? layout_.dayPiecesDirty : layout_.timedPiecesDirty) = 1;
                        InvalidatePiece(*piece);
                        SelectIfSelected(*record);
                        break;
                    }
                    // Both lists change when an event moves from one kind to the other: the old
                    // piece leaves the one, and the next case appends a new piece to the other.
                    layout_.dayPiecesDirty = layout_.timedPiecesDirty = 1;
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
                record->FirstPiece = layout_.AppendPiece(std::move(piece));
                if (record->FirstPiece != nullptr) InvalidatePiece(*record->FirstPiece);
                SelectIfSelected(*record);
            }
            break;
        case TwClientDataView::kRemoving:
            if (record != nullptr && record->FirstPiece != nullptr) {
                // The controller would go on serving a freed record.
                if (itemController_ != nullptr && data_.itemCache != nullptr &&
                    itemController_->GetUid() == data_.itemCache->GetItemKey(record))
                    itemController_.reset();
                // Selects the cells the event covered, so the keyboard still has a place to work
                // from once the event is gone. The piece itself is taken out by the next call.
                DiscardPiece(record->FirstPiece);
                RemovePiece(record->FirstPiece);
                record->FirstPiece = nullptr;
            }
            break;
        case TwClientDataView::kResetting: {
            itemController_.reset();
            // The selected event is stored before its piece goes; a new one
            // refused joins the unstored ones.
            if (selectedPiece_ != nullptr) {
                // This may store, remove or fail to store the piece. What is refused for a new
                // event is moved to the unstored ones by ClearSelectedPiece, in time for the loop
                // below to rescue it.
                StorePiece(selectedPiece_);
                ClearSelectedPiece();
            }
            selectedPiece_ = nullptr;
            layout_.selectedPiece = layout_.editedPiece = nullptr;
            // The unstored events are in no record that comes again: their
            // pieces outlive the reload, to be stored with the next change.
            std::vector<std::unique_ptr<TwEventPiece>> kept;
            // The chains are collapsed to their first piece and taken out of the lists with their
            // ownership. The pieces survive the clearing below and are appended again afterwards.
            for (TwEventPiece* piece : unstoredPieces_) {
                layout_.CollapsePieceChain(piece);
                if (std::unique_ptr<TwEventPiece> taken = layout_.RemovePieceFromList(piece, false))
                    kept.push_back(std::move(taken));
            }
            // The pointers are collected afresh, since a piece that cannot be appended again is
            // destroyed and must not stay in this list.
            unstoredPieces_.clear();
            const bool any = layout_.dayEventPieces.Count() != 0 || layout_.timedEventPieces.Count() != 0;
            if (layout_.dayEventPieces.Count() != 0) layout_.dayPiecesDirty = 1;
            if (layout_.timedEventPieces.Count() != 0) layout_.timedPiecesDirty = 1;
            layout_.dayEventPieces.Clear();
            layout_.timedEventPieces.Clear();
            for (std::unique_ptr<TwEventPiece>& piece : kept) {
                if (TwEventPiece* back = layout_.AppendPiece(std::move(piece))) unstoredPieces_.push_back(back);
            }
            // The vector still counts its entries although the pieces were moved out of them, so
            // this also repaints when unstored events were the only ones there.
            if (any || !kept.empty()) InvalidateWindow();
            break;
        }
        case TwClientDataView::kLoaded:
            data_.isLoading = 0;
            // A paint made while loading showed none of what came since.
            InvalidateWindow();
            // A waiting locate is left to the next paint. If not, several shifts without a paint
            // between them have left a count, and the new days are drawn at once.
            if (IsApplyPending()) locateOnPaint_ = true;
            else if (scrolledDays_ != 0) window_.Update();
            break;
        default: break;
    }
}

// Gives the selection to the piece of an event whose uid is selected, for example one that has
// just been stored and comes back from the cache. While loading nothing is chosen.
void TwDayView::SelectIfSelected(TwVEvent& record) {
    if (data_.isLoading != 0 || record.FirstPiece == nullptr || data_.itemCache == nullptr) return;
    if (!IsSelected(data_.itemCache->GetItemKey(&record))) return;
    ClearCellSelection();
    // The uid is in the selection already, so the piece is attached to it without asking for the
    // selection to be replaced.
    SelectPiece(record.FirstPiece, false);
}

void TwDayView::LoadPiece(const TwVEvent& record, TwEventPiece& piece) const {
    piece.LoadFrom(record);
    // The colour is not part of the event but follows from its categories and the view's list,
    // with the shadow colour when no entry fits. It has to be determined again whenever the record
    // is loaded.
    piece.Color = TwDayPainter::GetCategoryColor(categoryColors_, record.Categories, gui::Settings::GetStyle().shadow);
}

// Takes an event out of the view and frees its piece, so the caller's pointer is dead afterwards.
// A running edit, the selection and the layout's pointers are released first. A piece in neither
// list is left alone, apart from leaving the unstored ones.
void TwDayView::RemovePiece(TwEventPiece* piece) {
    if (piece == nullptr) return;
    piece = piece->GetFirstPiece();
    (void)TakeUnstored(piece);
    bool allDay = false;
    if (!layout_.FindPieceList(piece, allDay)) return;
    if (selectedPiece_ != nullptr && selectedPiece_->GetFirstPiece() == piece) {
        HideCellCursor();
        // A running edit ends unstored, the event's cells selected.
        if (editingTitle_) EndTitleEdit(piece, false, false, true);
        editingTitle_ = false;
        isNewPiece_ = false;
        pieceChanged_ = false;
        selectedPiece_ = nullptr;
    }
    if (layout_.editedPiece != nullptr && layout_.editedPiece->GetFirstPiece() == piece) layout_.editedPiece = nullptr;
    if (layout_.selectedPiece != nullptr && layout_.selectedPiece->GetFirstPiece() == piece)
        layout_.selectedPiece = nullptr;
    layout_.CollapsePieceChain(piece);
    // The last moment at which the box is known; after the next line there is no rectangle left to
    // mark.
    InvalidatePiece(*piece);
    (void)layout_.RemovePieceFromList(piece, true);
}

// Marks everything the event shows for repainting: the busy strips of its days and the boxes of
// its whole chain. Any piece of the chain may be passed, as the work starts at the first.
void TwDayView::InvalidatePiece(const TwEventPiece& piece) {
    const TwEventPiece* first = piece.GetFirstPiece();
    const int32_t originY = GetOriginY();
    // The busy strips of its days show it too, wherever its box lies.
    for (const gui::Rect& strip : layout_.InvalidateBusyStrips(*first)) {
        window_.Invalidate(gui::Rect{strip.left, strip.top + originY, strip.right, strip.bottom + originY});
    }
    if (first->DayEvent != 0) {
        // The region's lanes may change with the piece.
        window_.Invalidate(grid_.GetDayRegionWindowRect());
        return;
    }
    // With the handle bars: a chain drawn unselected leaves none behind.
    const int32_t handle = grid_.handleSize;
    for (const TwEventPiece* p = first; p != nullptr; p = p->Next) {
        if (p->Rect == kNotPlaced) {
            // Not laid out yet: its lanes, and its neighbours', come with
            // the next paint.
            window_.Invalidate();
            return;
        }
        // A part that was laid out but got no area, such as one outside the shown dates, has
        // nothing to repaint.
        if (IsEmpty(p->Rect)) continue;
        window_.Invalidate(gui::Rect{p->Rect.left, p->Rect.top - handle + originY, p->Rect.right,
                                     p->Rect.bottom + handle + originY});
    }
}

// The layout works on copies of the view's scroll position, focus and selection. They are
// refreshed here, so call this before asking the layout for anything that depends on what is
// visible or selected.
void TwDayView::SyncLayoutState() {
    layout_.visibleTop = GetVisibleTop();
    layout_.visibleBottom = GetVisibleBottom();
    layout_.hasFocus = hasFocus_ ? 1 : 0;
    layout_.showSelection = 1;
    layout_.selectedPiece = selectedPiece_;
    layout_.editedPiece = editingTitle_ ? selectedPiece_ : nullptr;
}

// Lays out just the lists marked as dirty, and the lanes come before the boxes because a box's
// width depends on its lane. Call it before hit tests or drawing; with nothing dirty it costs no
// more than the refreshed copies.
void TwDayView::PreparePaint() {
    SyncLayoutState();
    if (layout_.dayPiecesDirty == 0 && layout_.timedPiecesDirty == 0) return;
    if (layout_.dayPiecesDirty != 0) layout_.LayoutDayLanes();
    if (layout_.timedPiecesDirty != 0) layout_.LayoutTimedLanes();
    PlaceAllPieces();
}

void TwDayView::PlaceAllPieces() {
    layout_.PlaceAllPieces();
    // The edited box may have moved or changed its size.
    if (editingTitle_ && selectedPiece_ != nullptr) (void)PlaceTitleEditor(selectedPiece_);
}

void TwDayView::DrawDayPieces(gui::OutputDevice& device, const gui::Rect& area) {
    // The selected bar is drawn here like the others; the selection drawing at the end of the
    // paint goes over it again with its marks.
    for (uint16_t i = 0; i < layout_.dayEventPieces.Count(); ++i)
        layout_.DrawDayPiece(device, *layout_.dayEventPieces.At(i), area, false, false);
}

void TwDayView::DrawTimedPieces(gui::OutputDevice& device) {
    // The selection drawing draws the selected piece with its marks, when
    // it draws it at all: a piece whose event is not among the selected
    // uids is drawn here.
    const TwEventPiece* skipped =
        selectedPiece_ != nullptr && (isNewPiece_ || IsPieceSelected(*selectedPiece_)) ? selectedPiece_ : nullptr;
    for (uint16_t i = 0; i < layout_.timedEventPieces.Count(); ++i) {
        const TwEventPiece* piece = layout_.timedEventPieces.At(i);
        if (piece == skipped) continue;
        layout_.DrawTimedPiece(device, *piece, false, false);
    }
}

// ---- the event selection ----

void TwDayView::DrawChain(TwEventPiece* piece, bool selected, bool overlayOnly) {
    if (piece == nullptr) return;
    if (selected) ConnectItemController(*piece, false);
    else itemController_.reset();
    if (paintDevice_ == nullptr) {
        InvalidatePiece(*piece);
        return;
    }
    gui::OutputDevice& device = *paintDevice_;
    if (piece->GetFirstPiece()->DayEvent != 0) {
        // The all-day band stays put: window pixels.
        const gui::MapMode mode = device.GetMapMode();
        device.SetMapMode({mode.unit, {0, 0}});
        for (const TwEventPiece* p = piece; p != nullptr; p = p->Next) {
            // A copy is clipped, not the piece's own rectangle, which later hit tests and paints
            // still need in full.
            gui::Rect update = p->Rect;
            if (grid_.IsDateShown(p->StartDate) && ClipToDayRegion(update))
                layout_.DrawDayPiece(device, *p, update, selected, overlayOnly);
        }
        device.SetMapMode(mode);
        return;
    }
    for (const TwEventPiece* p = piece; p != nullptr; p = p->Next)
        if (grid_.IsDateShown(p->StartDate)) layout_.DrawTimedPiece(device, *p, selected, overlayOnly);
}

// Shows the selected events as selected or unselected, by drawing inside a paint and by marking
// outside one. A new event has no uid yet and is handled separately at the end.
void TwDayView::RedrawSelectedEvents(bool selected, bool makeVisible) {
    // A copy: drawing connects controllers, which may change the list.
    const std::vector<UString>* selection = GetSelection();
    const std::vector<UString> uids = selection != nullptr ? *selection : std::vector<UString>();
    // Scrolling inside a paint would move what is being drawn: the paint
    // takes a pending reveal up in a pass of its own.
    const bool reveal = makeVisible || (paintDevice_ == nullptr && IsRevealSelectionPending());
    // A paint only draws: the cells were cleared when the selection came.
    const bool painting = paintDevice_ != nullptr;
    if (!uids.empty()) {
        if (!painting) ClearCellSelection();
        bool revealed = false;
        // Goes from the last uid to the first, so with several selected events the first one is
        // scrolled to last and ends up in view, and it is also drawn on top.
        for (auto uid = uids.rbegin(); uid != uids.rend(); ++uid) {
            TwVEvent* record = data_.FindEventByUid(*uid);
            if (record == nullptr || record->FirstPiece == nullptr) continue;
            if (reveal && paintDevice_ == nullptr) (void)MakePieceVisible(*record->FirstPiece);
            revealed = true;
            DrawChain(record->FirstPiece, selected, false);
        }
        // The pending reveal is used up only when an event with a piece was found. Until the
        // inserted event has been loaded the request stays and a later paint tries again.
        if (revealed && reveal && paintDevice_ == nullptr) (void)TakeRevealSelection();
    }
    if (isNewPiece_ && selectedPiece_ != nullptr) {
        if (uids.empty() && !painting) ClearCellSelection();
        if (makeVisible && !painting) (void)MakePieceVisible(*selectedPiece_);
        DrawChain(selectedPiece_, selected, false);
    }
}

// The same backward order as in RedrawSelectedEvents: the first selected event has the last word
// on where the view is scrolled to.
void TwDayView::MakeSelectedVisible() {
    const std::vector<UString>* selection = GetSelection();
    if (selection == nullptr) return;
    const std::vector<UString> uids = *selection;
    for (auto uid = uids.rbegin(); uid != uids.rend(); ++uid) {
        const TwVEvent* record = data_.FindEventByUid(*uid);
        if (record != nullptr && record->FirstPiece != nullptr) (void)MakePieceVisible(*record->FirstPiece);
    }
}

bool TwDayView::IsPieceSelected(const TwEventPiece& piece) {
    if (data_.itemCache == nullptr) return false;
    // A new event has no record in the cache and counts as not selected, which is why
    // DrawTimedPieces asks for isNewPiece_ as well.
    const TwVEvent* record = data_.itemCache->FindEventOfPiece(piece.GetFirstPiece());
    return record != nullptr && IsSelected(data_.itemCache->GetItemKey(record));
}

// ---- events ----

bool TwDayView::ShowContextMenu(gui::Point position, bool onSelectedItem) {
    if (onSelectedItem) {
        if (itemController_ != nullptr) itemController_->ShowContextMenu(window_, position);
        return false;
    }
    const int32_t left = grid_.columnX[1 < grid_.columnCount ? 1 : 0];
    const int32_t right = grid_.columnX[static_cast<size_t>(grid_.columnCount)];
    const bool inDays = left < position.x && position.x < right;
    const int32_t bandTop = grid_.headerRowHeight;
    const int32_t bandBottom = grid_.headerRowHeight + grid_.dayRegionHeight;
    uint16_t menuId = 0;
    if (grid_.IsInRulerBelowHeader(position, GetVisibleBottom())) {
        menuId = kRulerMenu;
    } else if (inDays && position.y >= grid_.headerHeight &&
               position.y - GetOriginY() < grid_.rowY[static_cast<size_t>(grid_.rowCount)]) {
        menuId = kTimeCellMenu;
    } else if (inDays && bandTop <= position.y && position.y < bandBottom) {
        menuId = kDayRegionMenu;
    } else if (inDays && 0 <= position.y && position.y < bandTop) {
        menuId = kHeaderMenu;
    }
    if (menuId == 0) return false;

    ExecuteViewMenu(menuId, position);
    return true;
}

bool TwDayView::KeyInput(const gui::KeyEvent& key) {
    return keys_.KeyInput(key.code, key.repeat, key.character);
}

bool TwDayView::HandleCommand(const gui::CommandEvent& command) { return dragDrop_.HandleCommand(command); }

void TwDayView::OnResize() {
    // The outline's pixels would stay behind at the old geometry.
    if (tracking_.IsOutlineShown()) tracking_.InvertOutline();
    RelayoutWindow();
    InvalidateWindow();
}

bool TwDayView::OnEvent(const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::kKeyInput: return KeyInput(event.key);
        case gui::EventKind::kCommand: return HandleCommand(event.command);
        case gui::EventKind::kMouseButtonDown: MouseButtonDown(event.mouse); return true;
        case gui::EventKind::kMouseButtonUp: MouseButtonUp(event.mouse); return true;
        case gui::EventKind::kMouseMove: MouseMove(event.mouse); return true;
        case gui::EventKind::kHelpRequest: return RequestHelp(event.help);
        case gui::EventKind::kTracking: tracking_.HandleTracking(event.tracking); return true;
        default: return false;
    }
}

// Draws the window, header first and selected events last. Before that come steps that may scroll
// or resize: each runs with repainting switched off, asks for a new paint and returns, so nothing
// is drawn at positions that have just changed.
void TwDayView::OnPaint(gui::OutputDevice& device, const gui::Rect& area) {
    paintedSinceScroll_ = true;
    scrolledDays_ = 0;
    PreparePaint();
    // A pending locate waits until the cache has loaded and no locate query
    // runs: applied earlier it would find nothing yet, ask for a paint each
    // pass while loading, or restart the running query.
    if (locateOnPaint_ && IsApplyPending() && IsDataLoaded() && !IsLocateRunning()) {
        // Applying the locate may change dates and selection. Repainting is held back meanwhile,
        // so these changes do not start paints inside this one.
        gui::SetRepaint(window_, false);
        const bool applied = ApplyPendingLocate();
        gui::SetRepaint(window_, true);
        // Kept only while something is under way that a later paint can
        // take up (loading new dates, a new locate query); otherwise every
        // pass would apply and invalidate again.
        locateOnPaint_ = !applied && (!IsDataLoaded() || IsLocateRunning());
        InvalidateWindow();
        return;
    }
    // The first paint after loading brings the selection into view and
    // paints again.
    if (!selectionShown_ && data_.isLoading == 0) {
        // Set before the scrolling and not after the next paint, so this step runs once and the
        // paint it asks for goes on to draw.
        selectionShown_ = true;
        gui::SetRepaint(window_, false);
        MakeSelectedVisible();
        gui::SetRepaint(window_, true);
        InvalidateWindow();
        return;
    }
    // Inserted data waits for its event to be loaded before it is shown.
    if (IsRevealSelectionPending() && data_.isLoading == 0) {
        gui::SetRepaint(window_, false);
        RedrawSelectedEvents(true, false);
        gui::SetRepaint(window_, true);
        // If the event was not found yet, the request is still pending. The paint then continues
        // with what is there, since asking for another one would repeat without end.
        if (!IsRevealSelectionPending()) {
            InvalidateWindow();
            return;
        }
    }
    // True only when the border really moved. The following paint finds the band fitting and goes
    // past this point.
    if (autoSizeDayRegion_ && FitDayRegion()) {
        InvalidateWindow();
        return;
    }
    const gui::StyleSettings style = gui::Settings::GetStyle();
    // Every box of this paint takes these colours rather than reading the style again.
    layout_.paintStyle = &style;
    // The layout holds a pointer to a local variable of this paint. The destructor clears it on
    // each way out, including the early return further down and an exception.
    struct StyleReset {
        TwDayLayout& layout;
        ~StyleReset() { layout.paintStyle = nullptr; }
    } styleReset{layout_};
    const TwDayPainter::Colors colors{style.face, style.light, style.shadow, style.dark,
                                      hasFocus_ ? style.highlight : style.inactiveSelection};
    TwDayPainter painter(grid_);
    painter.busyStripColor = busyStripColor_;
    painter.darkColor = style.dark;
    painter.boxText = {textMeasureEngine_.get(), &reminderImage_, &recurrenceImage_, layout_.GetVisibleGridRect(),
                       GetReadableTextColor(style.face, style.dark), &titleWordWidths_};
    const gui::Size output = window_.GetOutputSize();
    const gui::MapMode mode = device.GetMapMode();

    // The tracking outline and the span marker live in the window's feedback
    // layer, which every paint inverts last: they need no hiding around a
    // paint, and drawn here as well they would cancel out.

    // The header stays put: it is drawn in window pixels.
    device.SetMapMode({mode.unit, {0, 0}});
    std::string zoneTitles[2];
    if (grid_.secondZoneShown) {
        TwDayTimeZones& zones = grid_.timeZones;
        zoneTitles[1] = binding::Narrow(zones.GetFirstZoneText(true));
        // The left title is index 0 and belongs to the second zone, the right one is the own zone.
        // GetZoneText assigns the two halves of the ruler in the same way.
        zoneTitles[0] = binding::Narrow(zones.GetSecondZoneName(true));
    }
    painter.PaintHeader(device, output.width, colors, TwClientSession::GetShownToday(), zoneTitles);
    painter.PaintSplitter(device, colors);
    gui::Rect region = area;
    // The layout uses the painter for texts and marks while it draws. The painter lives in this
    // paint only, so the pointer is cleared after each group of boxes.
    layout_.marks = &painter;
    if (ClipToDayRegion(region)) DrawDayPieces(device, region);
    layout_.marks = nullptr;
    device.SetMapMode(mode);

    const int32_t originY = mode.origin.y;
    // The damaged area arrives in window pixels and is converted to document pixels by subtracting
    // the origin. An area from 150 to 200 with an origin of -300 is document 450 to 500.
    const gui::Rect paint{area.left, area.top - originY, area.right, area.bottom - originY};
    // Nothing below the header needs painting, or the window is too low to show any of it, so
    // grid, ruler and selected events are skipped.
    if (output.height < grid_.headerHeight + 1 || paint.bottom < GetVisibleTop()) return;
    gui::Rect cells = paint;
    if (ClipToVisibleGrid(cells)) {
        painter.PaintGridBody(device, cells, colors);
        // The strips belong to this pass's painter: built where they are drawn,
        // and only when some of the grid is.
        painter.RebuildBusyRects(layout_.timedEventPieces, layout_.dayEventPieces);
        painter.PaintBusyStrips(device, cells);
        // The marks and texts are the painter's for this pass only.
        layout_.marks = &painter;
        layout_.RedrawScrollIndicators(device);
        DrawTimedPieces(device);
        layout_.marks = nullptr;
    }
    int32_t offset = 0;
    if (grid_.secondZoneShown) {
        TwDayTimeZones& zones = grid_.timeZones;
        LocalDataView* view = zones.dataViewRef.object;
        const TwDayTimeZones::Convert convert = [view](const binding::UString& zone, const tools::DateTime& at) {
            return view == nullptr ? std::optional<tools::DateTime>() : std::optional(view->convertFromTimeZone(zone, at));
        };
        // One offset is used for the whole ruler. It is taken at noon of the first shown date, so
        // a change of summer time in the night before is already counted.
        offset = zones.GetOffsetMinutes({grid_.GetFirstShownDate(), tools::Time(12, 0)},
                                        TwDayTimeZones::ConfiguredZoneUid(), convert);
    }
    const gui::Rect ruler = TwDayRuler::ClipToLabels(paint, grid_, GetVisibleTop(), GetVisibleBottom());
    painter.PaintRuler(device, ruler, colors, gui::Settings::GetInternational().clock24, offset);
    TwDayPainter::PaintBelowGrid(device, paint, output.width, output.height - 1 - originY, GetVisibleBottom(),
                                 style.light, style.face);

    // The selected events over everything, with their handles.
    paintDevice_ = &device;
    layout_.marks = &painter;
    RedrawSelectedEvents(true, false);
    layout_.marks = nullptr;
    paintDevice_ = nullptr;
}

// ---- the all-day band's border and the tracking outline ----

int32_t TwDayView::GetNeededDayRegionBottom() const {
    int32_t bottom = grid_.rowHeight + grid_.dayLaneGap + grid_.rowHeight;
    for (uint16_t i = 0; i < layout_.dayEventPieces.Count(); ++i) {
        const gui::Rect& r = layout_.dayEventPieces.At(i)->Rect;
        if (r == kNotPlaced || IsEmpty(r)) continue;
        bottom = std::max(bottom, r.bottom + 2);
    }
    return bottom;
}

// The delta is both wish and result. With a height of 60, a needed bottom of 72 and rows of 20 the
// limit is 92, so a wish of 50 comes back as 32. At least one text line stays visible.
bool TwDayView::MoveDayRegionBorder(int32_t& delta) {
    const int32_t highest = GetNeededDayRegionBottom() + grid_.rowHeight;
    const int32_t height = std::max(std::min(grid_.dayRegionHeight + delta, highest), grid_.lineHeight);
    delta = height - grid_.dayRegionHeight;
    if (delta == 0) return false;
    grid_.dayRegionHeight = height;
    // The header contains the band and grows with it. The origin is moved by the same amount
    // below, so the time at the top of the grid does not change.
    grid_.headerHeight += delta;
    // The grid stays where it was below the moved header.
    SetOriginY(GetOriginY() + delta);
    KeepOriginAfterResize();
    PlaceScrollBar();
    SetupScrollBar();
    vScrollBar_.Show();
    // The grid moved under a timed box's editor.
    if (editingTitle_ && selectedPiece_ != nullptr) (void)PlaceTitleEditor(selectedPiece_);
    return true;
}

// Moves the border to where the bars need it and tells whether it moved. The bars must have been
// placed before, as their rectangles determine the height.
bool TwDayView::FitDayRegion() {
    int32_t delta = grid_.splitterHeight + GetNeededDayRegionBottom() - grid_.headerHeight;
    return MoveDayRegionBorder(delta);
}

// ---- commands ----

TwCommandDispatcher* TwDayView::QueryDispatch(const TwDispatchRequest& request) {
    // The commands of the base view come first, and the day view takes what they leave. Paste is
    // offered only when the clipboard holds something this view can insert, and null means that
    // the command is not served here.
    if (TwCommandDispatcher* edit = TwCalendarView::QueryDispatch(request)) return edit;
    if (TwDayCommands::IsViewCommand(request.URL)) return this;
    if (IsCommand(request.URL, UString(TwDayCommands::kPaste)) && MayPaste()) return this;
    return nullptr;
}

TwCommandDispatcher* TwDayView::QueryNavigationDispatch(const TwDispatchRequest& request) {
    if (TwCommandDispatcher* search = QuerySearchDispatch(request)) return search;
    return TwDayCommands::IsNavigationCommand(request.URL) ? this : nullptr;
}

bool TwDayView::MayPaste() {
    // Accepts a copied item only if its list of values names an event as the type, the same
    // condition that PasteScheduleItem checks again on the data itself.
    return MayPasteWith(
        [](const TwKeyValueList& values) { return values.GetValue(UString(u"type")) == UString(u"event"); });
}

// Returns the day column of the last press, or 0 for the ruler, the edges and everything outside
// the days. The menu commands on a day use this column, since they run after the press that opened
// the menu.
int32_t TwDayView::GetPressedColumn() const {
    // Hiding and showing work on a day: a press elsewhere offers neither.
    const int32_t x = tracking_.GetPressPoint().x;
    const int32_t column = grid_.ColumnFromX(x);
    if (column < 1 || column > grid_.columnCount - 1) return 0;
    if (x <= grid_.columnX[1] || x >= grid_.columnX[static_cast<size_t>(grid_.columnCount)]) return 0;
    return column;
}

// Fills in the state for menus and buttons. The cases that return leave the value as the base
// class set it; those that break go on to the boolean at the end, which is the check mark.
void TwDayView::GetState(TwCommandState& state) {
    TwCalendarView::GetState(state);
    using Id = TwDayCommands::Id;
    const TwDayCommands::Command command = TwDayCommands::Find(state.URL);
    const int32_t pressed = GetPressedColumn();
    const Date day = pressed != 0 ? grid_.GetColumnDate(pressed) : Date();
    bool value = false;
    switch (command.id) {
        case Id::kNone:
        case Id::kTimeZone:
        case Id::kWeekBegin: return;
        case Id::kColors: state.Enabled = TwHookRegistry::Get().GetCategoryColorsDialog() != nullptr; return;
        case Id::kRaster: value = grid_.rasterStep == TwDayCommands::RasterStep(command.number); break;
        case Id::kAutoSize: value = autoSizeDayRegion_; break;
        case Id::kBackground:
        case Id::kWorkTime:
        case Id::kFreeTime: state.Enabled = grid_.timeSelectionActive != 0; break;
        case Id::kWorkWeek:
            state.Enabled =
                viewMode_ == TwDayGrid::kWorkWeekMode && TwHookRegistry::Get().GetWorkWeekDialog() != nullptr;
            break;
        case Id::kWeekBeginDay: value = command.number == GetFirstWeekday(); break;
        case Id::kShift: state.Enabled = true; break;
        case Id::kPaste: state.Enabled = true; break;
        case Id::kHideDay: state.Enabled = pressed != 0 && grid_.GetShownDayCount() >= 2; break;
        case Id::kShowDay:
            // Showing a neighbour makes sense as long as at least one of the two days around the
            // pressed one is hidden.
            state.Enabled = pressed != 0 && !(grid_.IsDateShown(day - 1) && grid_.IsDateShown(day + 1));
            break;
        case Id::kShowDayBefore: state.Enabled = pressed != 0 && !grid_.IsDateShown(day - 1); break;
        case Id::kShowDayNext: state.Enabled = pressed != 0 && !grid_.IsDateShown(day + 1); break;
        case Id::kNewEvent: state.Enabled = MayModify(nullptr); return;
    }
    InsertBool(state.Value, value);
}

// Commands on a day act on the column pressed last. Others work on the selection or open a dialog,
// and a command that is not known to the day view does nothing here.
void TwDayView::Execute(const UString& url) {
    TwCalendarView::Execute(url);
    using Id = TwDayCommands::Id;
    const TwDayCommands::Command command = TwDayCommands::Find(url);
    const int32_t pressed = GetPressedColumn();
    const Date day = pressed != 0 ? grid_.GetColumnDate(pressed) : Date();
    switch (command.id) {
        case Id::kRaster: {
            const Time step = TwDayCommands::RasterStep(command.number);
            // A command without a number has no step to set, and choosing the present step again
            // would relayout for nothing.
            if (command.number != 0 && step != grid_.rasterStep) ChangeRasterStep(step);
            break;
        }
        case Id::kHideDay:
            if (pressed != 0) AddOrRemoveShownDate(day, false);
            break;
        case Id::kShowDayBefore:
            if (pressed != 0) AddOrRemoveShownDate(day - 1, true);
            break;
        case Id::kShowDayNext:
            if (pressed != 0) AddOrRemoveShownDate(day + 1, true);
            break;
        case Id::kAutoSize:
            autoSizeDayRegion_ = !autoSizeDayRegion_;
            // Switching the automatic size off leaves the band at its present height; switching it
            // on fits the band at once and repaints only if the border moved.
            if (autoSizeDayRegion_ && FitDayRegion()) InvalidateWindow();
            break;
        case Id::kTimeZone: ExecuteTimeZoneDialog(); break;
        case Id::kWorkTime:
        case Id::kFreeTime:
            // False means that the selected cells already were of the requested kind. The
            // selection is then cleared, while after a change it stays so that another mark can
            // follow.
            if (grid_.timeSelectionActive != 0 && !MarkWorkTime(command.id == Id::kWorkTime)) ClearTimeSelection();
            break;
        case Id::kColors: RunCategoryColorsDialog(); break;
        case Id::kWorkWeek: RunWorkWeekDialog(); break;
        case Id::kWeekBeginDay: SetFirstWeekday(command.number); break;
        case Id::kPaste: Paste(); break;
        case Id::kShift: keys_.ShiftDays(command.number); break;
        case Id::kNewEvent:
            // The selected event is stored and released first. The cells its range left behind are
            // then marked again if none are, so the new event always has a place to go.
            Deselect(true);
            if (grid_.timeSelectionActive == 0 && grid_.daySelectionActive == 0) ReapplySelection();
            MakeSelectionStartVisible();
            NewEventFromSelection();
            break;
        default: break;
    }
}

void TwDayView::ChangeRasterStep(Time step) {
    // The edit ends and is stored before the rows change, because the editor's box was placed for
    // the old rows.
    if (editingTitle_) EndTitleEdit(selectedPiece_, true, false, true);
    const Time top = GetTopTime();
    SetRasterStepKeepingSelection(step);
    // The listeners hear the states at once: after the step changed, so
    // the check moves to it.
    Invalidate(UString(TwDayCommands::kRasterPattern));
    HideCellCursor();
    layout_.timedPiecesDirty = 1;
    RelayoutWindow();
    ScrollToTime(Time(top.GetTime() / 1000 * 1000));
    const gui::Size out = window_.GetOutputSize();
    window_.Invalidate(gui::Rect{0, GetVisibleTop(), out.width, out.height - GetOriginY()});
}

// Weekdays count from 0 for Monday to 6 for Sunday in this view, while the configuration begins
// with 1. Sunday is therefore passed as 6 and stored as 7.
void TwDayView::SetFirstWeekday(int32_t weekday) {
    // The configuration counts 1 Monday .. 7 Sunday: anything past Sunday
    // would be read as Monday by every view.
    if (weekday < 0 || weekday > 6 || weekday == GetFirstWeekday()) return;
    // The change is framed by two notices, so listeners can prepare for it and then take the new
    // value. This view gets its own update that way and does not need to rebuild here.
    TwEnvironmentOptions::NotifyAllChanging();
    TwClientSession::Get().GetOptions().FirstWeekDay = static_cast<uint16_t>(weekday + 1);
    TwEnvironmentOptions::NotifyAllChanged();
}

void TwDayView::RunWorkWeekDialog() {
    const TwHookRegistry::WorkWeekDialog& dialog = TwHookRegistry::Get().GetWorkWeekDialog();
    if (viewOptions_ == nullptr || !dialog) return;
    uint16_t mask = viewOptions_->WeekDays;
    // The dialog writes its choice into the local mask. It is taken over only when the dialog was
    // confirmed and the mask differs; OnOptionsChanged then rebuilds the shown days from it.
    if (dialog(window_, mask, GetFirstWeekday()) != 1 || mask == viewOptions_->WeekDays) return;
    viewOptions_->WeekDays = mask;
    OnOptionsChanged();
}

void TwDayView::RunCategoryColorsDialog() {
    const TwHookRegistry::CategoryColorsDialog& dialog = TwHookRegistry::Get().GetCategoryColorsDialog();
    if (!dialog) return;
    SyncCategoryColors();
    TwViewCategoryColorList list;
    list.CategoriesAndColors = categoryColors_;
    (void)dialog(window_, list);
    // The list is taken back whatever the dialog returned. An unchanged list makes no box change
    // its colour, and then nothing is repainted.
    categoryColors_ = list.CategoriesAndColors;
    // The whole window once any box changed: the bounds are rows of the
    // scrolled grid or of the fixed band, and colours change seldom.
    TwDayPainter::UpdatePieceColors(layout_, categoryColors_, gui::Settings::GetStyle().shadow,
                                    [this](const gui::Rect&) { InvalidateWindow(); });
}

// ---- hit tests, selection and the mouse ----

TwDayHitTest TwDayView::HitTest() const {
    // The hit test works on a snapshot of the scroll position and the selected piece. Build a new
    // one after scrolling, storing or selecting, as MouseButtonDown does.
    TwDayHitTest::View view;
    view.originY = GetOriginY();
    view.outputHeight = window_.GetOutputSize().height;
    view.visibleGrid = GetVisibleGridRect();
    view.selected = selectedPiece_;
    return TwDayHitTest(grid_, view);
}

// Marks exactly the cells from one to the other and unmarks the rest. The two must be in order
// already; a reversed pair matches no cell. The range is also stored, so ReapplySelection can mark
// it again later.
void TwDayView::SelectCells(TwDayGrid::Cell from, TwDayGrid::Cell to) {
    const int32_t originY = GetOriginY();
    const gui::Rect visible = GetVisibleGridRect();
    for (int32_t column = 1; column < grid_.columnCount; ++column) {
        for (int32_t row = 1; row < grid_.rowCount; ++row) {
            const TwDayGrid::Cell cell{column, row};
            // The sign of a cell's state tells whether it is selected, and its amount keeps the
            // kind of the cell. Negating it changes the selection without losing the work time.
            const int16_t state = grid_.GetCellState(cell);
            const bool want = TwDayCellSelection::IsNotAfter(from, cell) && TwDayCellSelection::IsNotAfter(cell, to);
            // Cells that are in the wanted state already are left alone, so extending a range
            // during a drag repaints just the cells that changed.
            if ((state > 0) == want) continue;
            grid_.SetCellState(cell, static_cast<int16_t>(-state));
            gui::Rect rect = grid_.CellRect(column, row);
            if (!Intersect(rect, visible)) continue;
            window_.Invalidate(gui::Rect{rect.left, rect.top + originY, rect.right, rect.bottom + originY});
        }
    }
    grid_.selectionStart = from;
    grid_.selectionEnd = to;
    grid_.timeSelectionActive = 1;
    Invalidate(UString(TwDayCommands::kPaste));
}

// Marks whole days in the all-day band. The first column must not lie after the last, otherwise no
// day matches.
void TwDayView::SelectDays(int32_t first, int32_t last) {
    for (int32_t column = 1; column < grid_.columnCount; ++column) {
        const bool want = first <= column && column <= last;
        // As with the cells, a positive kind means selected, and days that need no change are not
        // repainted.
        if ((grid_.dayKinds[static_cast<size_t>(column)] > 0) == want) continue;
        grid_.SelectDay(column, want);
        window_.Invalidate(GetDayCellRect(column));
    }
    // The rows stay; the columns come in order.
    grid_.selectionStart.column = first;
    grid_.selectionEnd.column = last;
    TwDayCellSelection::OrderCells(grid_.selectionStart, grid_.selectionEnd);
    grid_.daySelectionActive = 1;
    Invalidate(UString(TwDayCommands::kPaste));
}

void TwDayView::ClearTimeSelection() {
    // SelectCells overwrites the stored range and sets the active flag. Both are put right
    // afterwards, so the marks disappear but the range remains.
    const TwDayGrid::Cell start = grid_.selectionStart;
    const TwDayGrid::Cell end = grid_.selectionEnd;
    // Marks nothing: the stored range stays for the next reapply.
    SelectCells({grid_.columnCount, 0}, {grid_.columnCount, 0});
    grid_.selectionStart = start;
    grid_.selectionEnd = end;
    grid_.timeSelectionActive = 0;
    Invalidate(UString(TwDayCommands::kPaste));
}

// Removes the marks of both kinds of selection. The stored range and the cursor stay, which lets
// ReapplySelection bring the same cells back.
void TwDayView::ClearCellSelection() {
    if (grid_.timeSelectionActive != 0) ClearTimeSelection();
    if (grid_.daySelectionActive != 0) {
        for (int32_t column = 1; column < grid_.columnCount; ++column) {
            if (grid_.dayKinds[static_cast<size_t>(column)] <= 0) continue;
            grid_.SelectDay(column, false);
            window_.Invalidate(GetDayCellRect(column));
        }
        grid_.daySelectionActive = 0;
        Invalidate(UString(TwDayCommands::kPaste));
    }
}

void TwDayView::ReapplySelection() {
    if (grid_.timeSelectionActive != 0 || grid_.daySelectionActive != 0) return;
    // The stored range may come from an event or from earlier dates, so it is brought into the
    // limits of the present grid before it is used as column and row.
    TwDayCellSelection::NormalizeSelection(grid_);
    if (grid_.cursorCell.row <= 0) SelectDays(grid_.selectionStart.column, grid_.selectionEnd.column);
    else SelectCells(grid_.selectionStart, grid_.selectionEnd);
}

// Makes the chain of this piece the selected event. With selectOnly its uid also becomes the one
// selected uid; otherwise the list of uids is left as it is.
void TwDayView::SelectPiece(TwEventPiece* piece, bool selectOnly) {
    TwEventPiece* first = piece->GetFirstPiece();
    // Comes before the flags are set: it releases the former piece and resets the new and changed
    // flags, which then describe the piece chosen here.
    if (first != selectedPiece_) ClearSelectedPiece();
    // An event a refusal left is the new event again, stored as it ends.
    if (TakeUnstored(first)) isNewPiece_ = pieceChanged_ = true;
    // So is a stored event whose change was refused: the changed one.
    else if (!refusedChanges_.empty() && FindRefused(data_.GetEventUid(first)) != nullptr) pieceChanged_ = true;
    selectedPiece_ = first;
    tracking_.SetWholePiece(*first);
    layout_.selectedPiece = first;
    if (selectOnly) {
        // An event that is not stored yet has no uid, so only the piece is selected and not an
        // entry in the list.
        const UString uid = data_.GetEventUid(first);
        if (uid.Length() > 0) SelectOnly(uid);
    }
    InvalidatePiece(*first);
}

void TwDayView::ClearSelectedPiece() {
    if (selectedPiece_ != nullptr) {
        InvalidatePiece(*selectedPiece_);
        // A new event left unstored (its store refused) stays in the view
        // as typed and is stored again with the next change. The flags are
        // the next selected piece's: left set, they would store that one
        // as new, or write it unchanged over a newer version.
        if (isNewPiece_ && selectedPiece_->Title.Length() != 0 && !TakeUnstored(selectedPiece_))
            unstoredPieces_.push_back(selectedPiece_);
        isNewPiece_ = false;
        pieceChanged_ = false;
    }
    selectedPiece_ = nullptr;
    layout_.selectedPiece = nullptr;
}

// Ends the selection of events. With store the selected event is written first and released;
// without it the piece stays as selectedPiece_ and the caller deals with it.
void TwDayView::Deselect(bool store) {
    // Has to run while the uids are still selected, because it goes through them to find the boxes
    // that lose their marks.
    RedrawSelectedEvents(false, false);
    if (selectedPiece_ != nullptr) InvalidatePiece(*selectedPiece_);
    itemController_.reset();
    if (store && selectedPiece_ != nullptr) {
        HideCellCursor();
        StorePiece(selectedPiece_);
        ClearSelectedPiece();
    }
    TwEventViewInterface::ClearSelection();
}

// Ends what was going on, stores the event being left, selects what was pressed and then begins a
// drag or arms a move. Storing can change the lists, so the pressed piece is looked up a second
// time before it is used.
void TwDayView::MouseButtonDown(const gui::MouseEvent& mouse) {
    tracking_.AutoScrollTimer().Stop();
    // A second press before the click timer ran is no single click.
    clickTimer_.Stop();
    lastPressClicks_ = static_cast<uint8_t>(mouse.clicks);
    tracking_.Disarm();
    window_.GrabFocus();
    if ((mouse.code & gui::kMouseMiddle) != 0) return;

    const int32_t originY = GetOriginY();
    const gui::Point window{mouse.x, mouse.y};
    // Timed boxes lie in document pixels, and the band and the header in window pixels, so the hit
    // tests need the point in both forms.
    const gui::Point document{mouse.x, mouse.y - originY};
    const TwDayGrid::Cell pressed = grid_.CellFromPoint(document, false);
    tracking_.Press(window, pressed);
    // The boxes have to be placed before they can be hit; events that arrived since the last paint
    // may still wait for their layout.
    PreparePaint();
    const TwDayHitTest hits = HitTest();
    TwDayHitTest::Hit hit = hits.HitPiece(document, window, layout_.timedEventPieces, layout_.dayEventPieces);
    const bool corner = hits.IsOnCornerButton(window);

    // Only closes the editor and takes its text over. The event is stored below, and just when
    // something else was pressed.
    if (editingTitle_) EndTitleEdit(selectedPiece_, false, false, true);
    if (corner && hit.piece == nullptr && selectedPiece_ == nullptr) {
        if (grid_.timeSelectionActive == 0 && grid_.daySelectionActive == 0) ReapplySelection();
        MakeSelectionStartVisible();
        NewEventFromSelection();
        return;
    }
    if (selectedPiece_ != nullptr && hit.piece != selectedPiece_) {
        HideCellCursor();
        StorePiece(selectedPiece_);
        ClearSelectedPiece();
    }
    // Events left by a refusal are tried again with each press, apart from the one pressed now,
    // which becomes the selected event and is stored when it is left.
    StoreUnstored(hit.piece);
    Deselect(false);
    if (hit.piece != nullptr) {
        // The lists may have changed meanwhile: look again.
        hit = HitTest().HitPiece(document, window, layout_.timedEventPieces, layout_.dayEventPieces);
        if (hit.piece != nullptr) {
            SelectPiece(hit.piece, true);
            RedrawSelectedEvents(true, false);
            MoveCellCursorToPiece(*selectedPiece_);
        } else {
            ClearSelectedPiece();
        }
    }
    // A right press keeps the selected cells, because the commands of the menu that follows work
    // on them.
    if (!corner && (mouse.code & gui::kMouseRight) == 0) ClearCellSelection();

    const bool plainLeft = (mouse.code & 0x7007) == gui::kMouseLeft;
    if (plainLeft && hits.IsOnSplitter(window)) {
        // Dragging the border by hand ends the automatic size; otherwise the next paint would move
        // the border back.
        autoSizeDayRegion_ = false;
        window_.SetPointer(gui::kPointerSplitter);
        tracking_.Begin(TwDayTracking::Kind::kSplitter);
        return;
    }
    if (hit.piece != nullptr) {
        if (mouse.clicks == 2) {
            // The controller's edit shows the Details pane itself.
            if (itemController_ != nullptr) {
                itemController_->ExecuteEdit();
                return;
            }
            const TwDispatchRequest request{UString(u".rox:tw/opendetails")};
            if (TwCommandDispatcher* details = GetFrame().GetRoot()->GetWindowProvider().QueryDispatch(request))
                details->Execute(request.URL);
            return;
        }
        if (mouse.clicks != 1 || !MayModify(selectedPiece_)) return;
        const TwDayHitTest selectedHits = HitTest();
        // Edges and ends begin a drag at once. The body is only armed, so a press without movement
        // can still become a single click that opens the title editor.
        std::optional<TwDayTracking::Kind> edge;
        if (!hit.allDay) {
            if (selectedHits.IsOnTopEdge(*selectedPiece_, document)) {
                window_.SetPointer(gui::kPointerTopEdge);
                edge = TwDayTracking::Kind::kTopEdge;
            } else if (selectedHits.IsOnBottomEdge(*selectedPiece_, document)) {
                window_.SetPointer(gui::kPointerBottomEdge);
                edge = TwDayTracking::Kind::kBottomEdge;
            } else {
                window_.SetPointer(gui::kPointerMovePiece);
                tracking_.ArmMove();
            }
        } else {
            // The bar under the pointer is used for finding the ends, with the selected piece as
            // the fallback when none is found there.
            const TwEventPiece* under = selectedHits.PieceAt(window, layout_.dayEventPieces);
            const TwEventPiece& bar = under != nullptr ? *under : *selectedPiece_;
            if (selectedHits.IsOnLeftEdge(bar, window)) {
                window_.SetPointer(gui::kPointerLeftEnd);
                edge = TwDayTracking::Kind::kLeftEnd;
            } else if (selectedHits.IsOnRightEdge(bar, window)) {
                window_.SetPointer(gui::kPointerRightEnd);
                edge = TwDayTracking::Kind::kRightEnd;
            } else {
                window_.SetPointer(gui::kPointerMovePiece);
                tracking_.ArmMove();
            }
        }
        if (edge) tracking_.Begin(*edge);
        return;
    }
    if ((mouse.code & gui::kMouseLeft) == 0) return;
    if (hits.IsInTimeArea(document)) {
        // The pressed cell becomes a range of one cell and the cursor goes to it. A drag then
        // extends the range, and a second click makes an event of it.
        SelectCells(pressed, pressed);
        grid_.cursorCell = pressed;
        if (mouse.clicks == 2) {
            NewEventFromSelection();
            return;
        }
        tracking_.Begin(TwDayTracking::Kind::kCells);
    } else if (hits.IsInDayRegion(window) || hits.IsInDayHeading(window)) {
        const int32_t column = grid_.ColumnFromX(window.x);
        SelectDays(column, column);
        // Row 0 of the cursor records that days are selected, so restoring or reapplying the
        // selection later marks the band and not the time rows.
        grid_.cursorCell = {column, 0};
        if (mouse.clicks == 2) {
            NewEventFromSelection();
            return;
        }
        tracking_.Begin(TwDayTracking::Kind::kDays);
    }
}

// Decides whether the press was a single click on an event's body. The position of the press
// counts, not that of the release, so it is the pressed event that is edited.
void TwDayView::MouseButtonUp(const gui::MouseEvent& mouse) {
    tracking_.AutoScrollTimer().Stop();
    const gui::Point document = tracking_.GetPressDocumentPoint();
    const gui::Point window{document.x, document.y + GetOriginY()};
    const TwDayHitTest hits = HitTest();
    const TwDayHitTest::Hit hit = hits.HitPiece(document, window, layout_.timedEventPieces, layout_.dayEventPieces);
    if (hit.piece == nullptr || (mouse.code & 0x7007) != gui::kMouseLeft) return;
    tracking_.Disarm();
    // After a double click the event's details are opened already, and the title editor must not
    // follow.
    if (lastPressClicks_ != 1) return;
    if (!MayModify(hit.piece) || !hits.IsOnPieceBody(*hit.piece, hit.allDay ? window : document)) return;
    // The editor opens only when the double-click time is over. A second press stops the timer
    // first, so a double click never opens the editor in between.
    clickTimer_.SetHandler([this] { OnClickTimer(); });
    // The system's double-click time as it is now, plus one millisecond.
    clickTimer_.SetTimeout(gui::Settings::GetStyle().doubleClickTime + 1);
    clickTimer_.Start();
}

void TwDayView::MouseMove(const gui::MouseEvent& mouse) {
    const gui::Point window{mouse.x, mouse.y};
    const gui::Point document{mouse.x, mouse.y - GetOriginY()};
    // Scrolling by itself stops as soon as the pointer has left the window or the edge zone.
    if ((mouse.mode & gui::kMouseLeftWindow) != 0 || !IsInScrollZone(window, false)) tracking_.AutoScrollTimer().Stop();
    PreparePaint();
    // The pointer's form depends on what lies beneath it and on the right to change it, so an
    // event that may not be modified does not promise a drag.
    const uint16_t pointer = HitTest().PointerAt(document, window, layout_.timedEventPieces, layout_.dayEventPieces,
                                                 [this](const TwEventPiece& piece) { return MayModify(&piece); });
    window_.SetPointer(pointer);
}

// ---- new pieces, storing and title editing ----

// Only a value for the caller, never selected here: InsertNewPiece selects
// the piece once it is in the lists, and selecting one outside them to clear
// it again would only drop the current selection and its new-piece state.
TwEventPiece TwDayView::MakeNewPiece(TwDayGrid::Cell first, TwDayGrid::Cell last) {
    // A selection dragged upwards has its first cell below the last. Ordering them keeps the start
    // before the end.
    TwDayCellSelection::OrderCells(first, last);
    TwEventPiece piece;
    SetPieceStartFromCell(piece, first);
    SetPieceEndFromCell(piece, last);
    piece.Categories = GetDefaultCategory();
    piece.Color = TwDayPainter::GetCategoryColor(categoryColors_, piece.Categories, gui::Settings::GetStyle().shadow);
    // Every right on an event not stored yet, so Delete on it takes it out of
    // the view; the insert does not send it, and the stored event's piece
    // brings the server's rights.
    piece.AccessMode = 0xFFFF;
    return piece;
}

// A column off the days would read as no date at all.
static TwDayGrid::Cell OnADay(const TwDayGrid& grid, TwDayGrid::Cell cell) {
    const int32_t days = static_cast<int32_t>(grid.GetShownDates().size());
    if (days > 0) cell.column = std::clamp(cell.column, 1, days);
    return cell;
}

// Reads the upper edge of the cell as the start. An edge at 24:00 becomes 0:00 of the following
// date, since an event cannot begin at the end of a day.
void TwDayView::SetPieceStartFromCell(TwEventPiece& piece, TwDayGrid::Cell cell) const {
    DateTime start = grid_.CellToDateTime(OnADay(grid_, cell), true);
    if (start.GetTime() >= Time(24, 0)) start = DateTime(start.GetDate() + 1, Time(0));
    piece.StartDate = start.GetDate();
    piece.StartTime = start.GetTime();
}

// Reads the lower edge of the cell as the end. Unlike the start, it is not moved to the next date.
void TwDayView::SetPieceEndFromCell(TwEventPiece& piece, TwDayGrid::Cell cell) const {
    const DateTime end = grid_.CellToDateTime(OnADay(grid_, cell), false);
    piece.EndDate = end.GetDate();
    piece.EndTime = end.GetTime();
}

// Finds the event before or after the present position. The cell selection is put into the sorted
// events as an extra piece, so moving on from selected cells works like moving on from an event.
TwEventPiece* TwDayView::FindPieceAfterSelection(const TwEventPiece* from, bool forward, bool wrap) {
    std::vector<TwEventPiece*> pieces;
    GetPiecesInOrder(pieces);
    if (pieces.empty()) return nullptr;
    // The cell selection stands in the order as a piece of its own.
    TwEventPiece here;
    if (grid_.cursorCell.row > 0) {
        TwDayGrid::Cell first = grid_.selectionStart;
        TwDayGrid::Cell last = grid_.selectionEnd;
        // Copies of the two ends are ordered, which leaves the direction of the stored selection
        // as the user made it.
        TwDayCellSelection::OrderCells(first, last);
        SetPieceStartFromCell(here, first);
        SetPieceEndFromCell(here, last);
    } else {
        // A selection in the band stands for its days in full, from the first row of the earlier
        // column to the last row of the later one.
        SetPieceStartFromCell(here, {std::min(grid_.selectionStart.column, grid_.selectionEnd.column), 1});
        SetPieceEndFromCell(here,
                            {std::max(grid_.selectionStart.column, grid_.selectionEnd.column), grid_.rowCount - 1});
        here.DayEvent = 1;
    }
    const auto at = std::find_if(pieces.begin(), pieces.end(),
                                 [&here](const TwEventPiece* p) { return CompareTimedPieces(*p, here) >= 0; });
    // The insertion comes before the first event that does not sort earlier, so an event with the
    // same times counts as lying after the selection.
    pieces.insert(at, &here);
    TwEventPiece* found = FindAdjacentPiece(pieces, from != nullptr ? from : &here, forward, true, wrap);
    // The extra piece is a local variable and must not leave this method. Finding it again means
    // that there is no event to go to.
    return found == &here ? nullptr : found;
}

// True near the upper or lower edge if there is still something to scroll to. With a header of 100
// the narrow zone covers 102 to 105, and the wide one everything down to 105, the header included.
bool TwDayView::IsInScrollZone(gui::Point at, bool narrow) const {
    const int32_t header = grid_.headerHeight;
    const int32_t height = window_.GetOutputSize().height;
    const bool scrolledDown = GetVisibleTop() != 0;
    const bool moreBelow = vScrollBar_.GetThumbPos() < vScrollBar_.GetRangeMax() - vScrollBar_.GetVisibleSize();
    const bool top = narrow ? at.y > header + 1 && at.y <= header + 5 : at.y <= header + 5;
    const bool bottom = narrow ? at.y >= height - 5 && at.y <= height - 2 : at.y >= height - 5;
    return (scrolledDown && top) || (moreBelow && bottom);
}

// Makes an event from what is selected: the time range if there is one, else the selected days as
// an all-day event, else the first cell. The result is a plain value that is not in the view yet.
TwEventPiece TwDayView::MakePieceFromSelection() {
    if (grid_.timeSelectionActive != 0) return MakeNewPiece(grid_.selectionStart, grid_.selectionEnd);
    if (grid_.daySelectionActive != 0) {
        TwEventPiece piece =
            MakeNewPiece({grid_.selectionStart.column, 1}, {grid_.selectionEnd.column, grid_.rowCount - 1});
        piece.DayEvent = 1;
        piece.BusyType = 1;
        return piece;
    }
    return MakeNewPiece({1, 1}, {1, 1});
}

// Puts a copy of the model into the view, selects it and marks it as new. Null means that the list
// took no further piece and nothing else changed.
TwEventPiece* TwDayView::InsertNewPiece(const TwEventPiece& model) {
    auto made = std::make_unique<TwEventPiece>(model);
    // The model may have been part of a chain. The copy has to stand alone, or it would refer to
    // the pieces of another event.
    made->Previous = made->Next = nullptr;
    TwEventPiece* piece = layout_.AppendPiece(std::move(made));
    if (piece == nullptr) return nullptr;
    if (piece->DayEvent != 0) layout_.LayoutDayLanes();
    else layout_.LayoutTimedLanes();
    // Selecting comes before the two flags, because it first releases the former piece and resets
    // the flags with it.
    SelectPiece(piece, true);
    isNewPiece_ = true;
    pieceChanged_ = true;
    PlaceAllPieces();
    InvalidatePiece(*piece);
    return piece;
}

// Starts a new event at the selected cells and opens its title editor. Without selected cells,
// nothing happens; without the right to add events, a message says so.
void TwDayView::NewEventFromSelection() {
    if (grid_.timeSelectionActive == 0 && grid_.daySelectionActive == 0) return;
    if (!MayModify(nullptr)) {
        // Typing goes nowhere else: say so, once for the whole word.
        PostNoNewEvent();
        return;
    }
    StoreUnstored();
    TwEventPiece* piece = InsertNewPiece(MakePieceFromSelection());
    if (piece == nullptr) return;
    ClearCellSelection();
    // The piece may be gone afterwards: if its box cannot be shown, it is stored at once, and a
    // new event without a title is dropped. It must not be used after this call, and the closed
    // editor is noticed through editingTitle_.
    StartTitleEdit(piece);
    if (!editingTitle_) gui::Application::Beep();
}

// Leaves the cells of the event selected in its place. It does not take the piece out, so the
// callers follow with RemovePiece where the piece is to go.
void TwDayView::DiscardPiece(TwEventPiece* piece) {
    TwDayCellSelection::SelectionFromEvent(grid_, *piece);
    ReapplySelection();
}

// Sends a new event and takes its piece out of the view; the stored event comes back through the
// cache with a piece of its own. On a refusal the exception goes on to the caller and the piece
// stays as it was.
void TwDayView::StoreNewPiece(TwEventPiece* piece) {
    layout_.CollapsePieceChain(piece);
    UString sent;
    try {
        data_.InsertEventOfPiece(*piece, MayModify(nullptr), [this, &sent](const UString& uid) {
            // The uid is known before the insert is confirmed. Selecting it now lets
            // SelectIfSelected choose the event's piece when the cache reports it.
            sent = uid;
            SelectOnly(uid);
        });
    } catch (...) {
        // A refused insert may still be told to the cache (the server held
        // it until its commit failed, then took it back): its uid must not
        // select that record, or the record's removal would end this piece's
        // new state, and the piece would be shown but never stored.
        if (!sent.IsEmpty() && IsSelected(sent)) TwEventViewInterface::ClearSelection();
        throw;
    }
    // Both flags are cleared before the piece is released, otherwise ClearSelectedPiece would keep
    // it among the unstored events although it is stored.
    isNewPiece_ = false;
    pieceChanged_ = false;
    if (selectedPiece_ == piece) ClearSelectedPiece();
    RemovePiece(piece);
}

// Stores the event if it is new or changed, and reports a refusal in a box instead of an
// exception. The piece may have been removed when this returns, so callers must not go on using
// their pointer without a check.
void TwDayView::StorePiece(TwEventPiece* piece) {
    if (piece == nullptr) return;
    piece = piece->GetFirstPiece();
    // The edit ends with storing switched off, since EndTitleEdit would otherwise call this method
    // again.
    if (editingTitle_) EndTitleEdit(piece, false, false, true);
    if (!isNewPiece_ && !pieceChanged_) return;
    TwDayCellSelection::SelectionFromEvent(grid_, *piece);
    // A new event without a title is not worth storing. Its cells are selected again and the piece
    // goes.
    if (isNewPiece_ && piece->Title.Length() == 0) {
        DiscardPiece(piece);
        RemovePiece(piece);
        return;
    }
    TwVEvent* record = isNewPiece_ || data_.itemCache == nullptr ? nullptr : data_.itemCache->FindEventOfPiece(piece);
    // The record's state before the write is needed if the write is refused, as the version the
    // user's change was made over.
    const EventFace before = record != nullptr ? FaceOf(*record) : EventFace();
    // A refused write must not escape into the handler, timer or
    // notification that stores: the piece stays new or changed.
    try {
        WritePiece(piece);
    } catch (const std::exception& e) {
        PostStoreFailure(e.what());
    }
    // There is a record only for a changed event, whose piece stays in the lists after the write.
    // A new one was removed by StoreNewPiece and must not be looked at here.
    if (record != nullptr) NoteStoreOutcome(piece, before);
}

void TwDayView::WritePiece(TwEventPiece* piece) {
    if (isNewPiece_) {
        StoreNewPiece(piece);
        return;
    }
    data_.pieceChanged = pieceChanged_;
    // The flag is lent to the data part for the call and taken back after it, so it tells whether
    // the change is still to be stored. If the call throws, the view's own flag is unchanged and
    // the piece still counts as changed.
    data_.UpdateEventOfPiece(*piece, MayModify(piece));
    pieceChanged_ = data_.pieceChanged;
}

// Stores what is open before the program ends. The title editor is closed first, then an unchanged
// event or an untitled new one is left out; with nothing else waiting the answer is stored at
// once.
TwFrameComponent::StoreOutcome TwDayView::StoreBeforeQuit(std::string& reason) {
    TwEventPiece* piece = selectedPiece_ != nullptr ? selectedPiece_->GetFirstPiece() : nullptr;
    if (piece != nullptr && editingTitle_) EndTitleEdit(piece, false, false, true);
    if (piece != nullptr && !isNewPiece_ && !pieceChanged_) piece = nullptr;
    if (piece != nullptr && isNewPiece_ && piece->Title.Length() == 0) piece = nullptr;
    if (piece == nullptr && unstoredPieces_.empty() && refusedChanges_.empty())
        return TwFrameComponent::StoreOutcome::kStored;
    // As StorePiece stores, but the failure is the quit's to ask about, not
    // a box on a later turn that the program's end would never show.
    return TwFrameComponent::StoreForQuit(
        [this, piece] {
            WriteUnstored(nullptr);
            if (piece != nullptr) WritePiece(piece);
        },
        reason);
}

void TwDayView::InsertUnstored(TwEventPiece* piece) {
    layout_.CollapsePieceChain(piece);
    // Unselected: the record that comes of it is not selected either.
    data_.InsertEventOfPiece(*piece, MayModify(nullptr), {});
    // Reached only after a successful insert. It also takes the piece out of the unstored ones,
    // which is how the loop in WriteUnstored comes to its end.
    RemovePiece(piece);
}

// Forgets the piece as unstored and tells whether it was one. The pointers are compared as they
// are, so the first piece of a chain has to be passed.
bool TwDayView::TakeUnstored(const TwEventPiece* piece) {
    return std::erase(unstoredPieces_, piece) != 0;
}

void TwDayView::StoreUnstored(const TwEventPiece* except) {
    try {
        WriteUnstored(except);
    } catch (const std::exception& e) {
        // The others would meet the same refusal: one box tells it.
        PostStoreFailure(e.what());
    }
}

// Tries again what was refused earlier, first the new events and then the changes. The first
// refusal leaves as an exception, and everything not yet written stays in its list for another
// attempt.
void TwDayView::WriteUnstored(const TwEventPiece* except) {
    const TwEventPiece* skipped = except != nullptr ? except->GetFirstPiece() : nullptr;
    // The index moves on only past the skipped piece. A stored piece leaves the list, and the next
    // one takes its place at the same index.
    for (size_t i = 0; i < unstoredPieces_.size();) {
        TwEventPiece* piece = unstoredPieces_[i];
        if (piece == skipped) {
            ++i;
            continue;
        }
        // Gone from the list once stored.
        InsertUnstored(piece);
    }
    LocalDataView* server = GetDataViewRef().object;
    if (refusedChanges_.empty() || server == nullptr || data_.itemCache == nullptr) return;
    const TwEventPiece* selected = selectedPiece_ != nullptr ? selectedPiece_->GetFirstPiece() : nullptr;
    for (size_t i = 0; i < refusedChanges_.size();) {
        // A copy, because the write below can be reported back at once and change the vector,
        // which would leave a reference pointing nowhere.
        const RefusedChange change = refusedChanges_[i];
        // Only over its event as the view holds it: one not loaded waits.
        TwVEvent* record = data_.itemCache->FindEventByUid(change.uid);
        TwEventPiece* piece = record != nullptr ? record->FirstPiece : nullptr;
        // The selected event is left to its own StorePiece, which writes the state the user sees
        // now and not the one refused before.
        if (piece == nullptr || piece == skipped || piece == selected) {
            ++i;
            continue;
        }
        // Without the right to modify, the change can no longer be stored, so it is given up and
        // not tried again.
        if (!MayModify(piece)) {
            refusedChanges_.erase(refusedChanges_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The times and the title only, as a move writes them: what others
        // changed meanwhile in the event stays.
        TwPropertyValueList values;
        EventWriter::AppendTimes(values, {change.mine.start, change.mine.end, change.mine.dayEvent != 0});
        TwValueHolder title;
        InsertUString(title, change.mine.title);
        AppendPropertyValue(values, UString(item_names::kTitle), title);
        EventWriter(*server, UString(kEventsPath), GetCalendarUid()).Update(data_.itemCache->GetItemKey(record), values);
        // The notice of the stored change may have forgotten it already.
        if (RefusedChange* left = FindRefused(change.uid)) {
            refusedChanges_.erase(refusedChanges_.begin() + (left - refusedChanges_.data()));
        }
    }
}

std::vector<TwDayView::UString> TwDayView::GetRefusedChanges() const {
    std::vector<UString> uids;
    for (const RefusedChange& change : refusedChanges_) uids.push_back(change.uid);
    return uids;
}

TwDayView::EventFace TwDayView::FaceOf(const TwVEvent& record) {
    return EventFace{record.Title, record.StartDate, record.EndDate, record.DayEvent};
}

// Goes through a temporary record, so the state of a piece and that of a record are brought into
// the same form before they are compared. The first piece of the chain speaks for the whole event.
TwDayView::EventFace TwDayView::FaceOf(const TwEventPiece& piece) {
    TwVEvent record;
    piece.GetFirstPiece()->StoreTo(record);
    return FaceOf(record);
}

// The pointer leads into the vector and is valid until the vector changes. An empty uid matches
// nothing, so events not stored yet never find an entry.
TwDayView::RefusedChange* TwDayView::FindRefused(const UString& uid) {
    if (uid.IsEmpty()) return nullptr;
    for (RefusedChange& change : refusedChanges_) {
        if (change.uid == uid) return &change;
    }
    return nullptr;
}

// Setting the flag to false also settles a refused change of the selected event: the state now
// shown becomes the user's version, and if that equals the version it started from, there is
// nothing left to store.
void TwDayView::SetPieceChanged(bool changed) {
    pieceChanged_ = changed;
    if (changed || selectedPiece_ == nullptr || refusedChanges_.empty()) return;
    RefusedChange* kept = FindRefused(data_.GetEventUid(selectedPiece_));
    if (kept == nullptr) return;
    kept->mine = FaceOf(*selectedPiece_);
    if (kept->mine == kept->base) refusedChanges_.erase(refusedChanges_.begin() + (kept - refusedChanges_.data()));
}

// Called after a write of a changed event; pieceChanged_ tells how it went. Success removes the
// entry, a refusal creates or updates it.
void TwDayView::NoteStoreOutcome(const TwEventPiece* piece, const EventFace& before) {
    const UString uid = data_.GetEventUid(piece);
    if (uid.IsEmpty()) return;
    RefusedChange* known = FindRefused(uid);
    if (!pieceChanged_) {
        if (known != nullptr) refusedChanges_.erase(refusedChanges_.begin() + (known - refusedChanges_.data()));
        return;
    }
    // Refused: the server still holds the version the first change was
    // made over.
    if (known == nullptr) {
        refusedChanges_.push_back(RefusedChange{uid, before, EventFace()});
        known = &refusedChanges_.back();
    }
    known->mine = FaceOf(*piece);
}

// Compares what the cache reports with a refused change of the same event. Three outcomes are
// possible: it equals the user's version, it is still the version changed from, or it is something
// else.
void TwDayView::ReapplyRefused(TwVEvent& record) {
    if (refusedChanges_.empty() || data_.itemCache == nullptr) return;
    RefusedChange* change = FindRefused(data_.itemCache->GetItemKey(&record));
    if (change == nullptr) return;
    const EventFace now = FaceOf(record);
    if (now == change->mine) {
        // Stored after all.
        refusedChanges_.erase(refusedChanges_.begin() + (change - refusedChanges_.data()));
        return;
    }
    // The server's version is the one the user started from, so the change is put over the record
    // again. The piece made from the record then keeps showing it until it can be stored.
    if (now == change->base) {
        record.Title = change->mine.title;
        record.StartDate = change->mine.start;
        record.EndDate = change->mine.end;
        record.DayEvent = change->mine.dayEvent;
        return;
    }
    // Someone else stored a change meanwhile: it is not written over
    // unasked. The event shows what is stored, and the box tells what of
    // the user's was not kept.
    const EventFace mine = change->mine;
    refusedChanges_.erase(refusedChanges_.begin() + (change - refusedChanges_.data()));
    PostChangedMeanwhile(now, mine);
}

// Tells in one box what is stored and what was given up. Both versions are turned into a temporary
// record and piece, so they are described in the words of the events' own tips.
void TwDayView::PostChangedMeanwhile(const EventFace& kept, const EventFace& mine) {
    const auto describe = [](const EventFace& face) {
        TwVEvent record;
        record.Title = face.title;
        record.StartDate = face.start;
        record.EndDate = face.end;
        record.DayEvent = face.dayEvent;
        TwEventPiece piece;
        piece.LoadFrom(record);
        return binding::Narrow(piece.FormatToolTip(true, true));
    };
    changedMeanwhileBox_.Post(gui::kMessageOk | gui::kMessageInfo,
                              TextWithReason(binding::Narrow(TwResId(kChangedMeanwhileText).LoadUString()),
                                             "Stored:" + describe(kept) + "\nYours, not saved:" + describe(mine)),
                              kChangedMeanwhileText);
}

// Gives up everything that was refused. Each removal also shortens the list, which ends the loop,
// and a selected new event goes as well.
void TwDayView::DiscardUnstored() {
    while (!unstoredPieces_.empty()) RemovePiece(unstoredPieces_.back());
    refusedChanges_.clear();
    TwEventPiece* piece = selectedPiece_ != nullptr ? selectedPiece_->GetFirstPiece() : nullptr;
    if (piece == nullptr) return;
    if (isNewPiece_) {
        // Its end would store it.
        DiscardPiece(piece);
        RemovePiece(piece);
    }
    // A changed event stays selected but no longer counts as changed, so leaving it writes
    // nothing.
    pieceChanged_ = false;
}

// Stores an event after it was moved or resized. New or unchanged events are passed on to
// StorePiece; for the others just the times are sent, so the rest of the stored event is not
// overwritten.
void TwDayView::StorePlace(TwEventPiece* piece) {
    if (piece == nullptr) return;
    piece = piece->GetFirstPiece();
    if (editingTitle_) EndTitleEdit(piece, false, false, true);
    if (isNewPiece_ || !pieceChanged_) {
        StorePiece(piece);
        return;
    }
    TwDayCellSelection::SelectionFromEvent(grid_, *piece);
    LocalDataView* server = GetDataViewRef().object;
    if (!MayModify(piece) || data_.itemCache == nullptr || server == nullptr) {
        // The write is not possible at all, so the change is not kept waiting.
        pieceChanged_ = false;
        return;
    }
    // An event that left the cache is not written: the piece stays changed.
    TwVEvent* record = data_.itemCache->FindEventOfPiece(piece);
    if (record == nullptr) return;
    // Only the times (and a title the editor left behind) are written: what
    // others changed meanwhile in the event stays.
    const bool retitled = record->Title != piece->Title;
    const EventFace before = FaceOf(*record);
    piece->StoreTo(*record);
    const EventWriter::Times times{record->StartDate, record->EndDate, record->DayEvent != 0};
    try {
        const EventWriter writer(*server, UString(kEventsPath), GetCalendarUid());
        const UString key = data_.itemCache->GetItemKey(record);
        if (retitled) {
            TwPropertyValueList values;
            EventWriter::AppendTimes(values, times);
            TwValueHolder title;
            InsertUString(title, piece->Title);
            AppendPropertyValue(values, UString(item_names::kTitle), title);
            writer.Update(key, values);
        } else {
            // Without a new title the plain move is enough; the branch above sends the title
            // together with the times in a single update.
            writer.Move(key, times);
        }
        pieceChanged_ = false;
    } catch (const std::exception& e) {
        PostStoreFailure(e.what());
    }
    // Runs after success and failure alike and reads the outcome from pieceChanged_, which was
    // cleared above only if the write went through.
    NoteStoreOutcome(piece, before);
}

void TwDayView::TitleEditorKeyInput(const gui::KeyEvent& key) {
    if (editingTitle_ && titleEditView_ != nullptr) titleEditView_->KeyInput(key);
}

// Loads the events of the new days. Shifts that follow each other without a paint are counted, the
// first one after a paint excepted: three shifts by one day give 2, and a count other than 0 makes
// the end of loading paint at once.
void TwDayView::DaysShifted(int32_t days) {
    data_.ReloadDates(grid_.GetShownDates());
    data_.isLoading = 1;
    if (!paintedSinceScroll_) scrolledDays_ += days;
    paintedSinceScroll_ = false;
}

void TwDayView::PostStoreFailure(const std::string& reason) {
    // The text depends on what the view does after the refusal: either the move is taken back or
    // the change stays in the view to be stored later.
    const uint16_t text = refusalUndoes_ ? kMoveUndoneText : kStoreFailedText;
    storeFailureBox_.Post(gui::kMessageOk | gui::kMessageInfo,
                          TextWithReason(binding::Narrow(TwResId(text).LoadUString()), reason), text);
}

void TwDayView::PostNoNewEvent() {
    noNewEventBox_.Post(gui::kMessageOk | gui::kMessageInfo,
                        TextWithReason(binding::Narrow(TwResId(kNoNewEventText).LoadUString()), WhyNoNewEvent()),
                        kNoNewEventText);
}

// Fits the editor to the visible text area of the event's box and returns true. If nothing of the
// box can be seen, the edit ends and the event is stored; the answer is then false and the piece
// may be gone.
bool TwDayView::PlaceTitleEditor(TwEventPiece* piece) {
    TwEventPiece* shown = piece;
    // A timed event over several days is a chain of boxes, so the editor goes to the first one on
    // a shown day.
    if (piece->DayEvent == 0) {
        while (shown != nullptr && !grid_.IsDateShown(shown->StartDate)) shown = shown->Next;
    }
    gui::Rect rect = shown != nullptr ? TwDayHitTest::TextRect(grid_, *shown) : kEmptyRect;
    const bool left = shown != nullptr && (piece->DayEvent != 0 ? ClipToDayRegion(rect) : ClipToVisibleGrid(rect));
    if (!left) {
        if (editingTitle_) {
            EndTitleEdit(piece, true, false, true);
        } else {
            TwDayCellSelection::SelectionFromEvent(grid_, *piece);
            StorePiece(piece);
        }
        return false;
    }
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    titleEditEngine_->SetPaperSize({width, height});
    titleEditView_->SetWindowArea({0, 0, width, height});
    titleEditView_->SetDocArea({0, 0, width, height});
    // The bars of the band are in window pixels already, whereas timed boxes lie in document
    // pixels and need the origin added.
    const int32_t top = piece->DayEvent != 0 ? rect.top : rect.top + GetOriginY();
    titleEditWindow_.GetWindow().SetPosSize(rect.left, top, width, height, gui::kPosSizeAll);
    return true;
}

// Opens the editor on the box. The event is marked on the ruler even when it may not be modified;
// the editor itself needs that right and a visible box.
void TwDayView::StartTitleEdit(TwEventPiece* piece) {
    InvalidatePiece(*piece);
    MoveCellCursorToPiece(*piece);
    if (!MayModify(piece) || !PlaceTitleEditor(piece)) return;
    titleEditEngine_->SetText(binding::Narrow(piece->Title));
    titleEditView_->SetBackground(gui::Settings::GetStyle().field);
    // Set only after the editor has its place. While the flag is still false, a failed placing
    // stores the event and does not try to end an edit that never began.
    editingTitle_ = true;
    layout_.editedPiece = piece;
    gui::Window editor = titleEditWindow_.GetWindow();
    editor.Show();
    editor.GrabFocus();
    titleEditView_->Refresh();
}

void TwDayView::TakeEditedTitle(TwEventPiece* piece) {
    if (!MayModify(piece)) return;
    const UString title = binding::Wide(titleEditEngine_->GetText());
    // An unchanged text must not mark the event as changed, otherwise opening and closing the
    // editor would cause a write.
    if (title == piece->Title) return;
    SetChainTitle(title, piece);
    // The tracking keeps a copy of the whole event for its drags, and this copy has to carry the
    // new title too.
    tracking_.SetWholePieceTitle(title);
}

// Gives the title to the whole chain from this piece on, so each day's box of the event shows the
// same text, and marks the event as changed.
void TwDayView::SetChainTitle(const UString& title, TwEventPiece* piece) {
    if (selectedPiece_ != nullptr && selectedPiece_->Title == title) return;
    for (TwEventPiece* p = piece; p != nullptr; p = p->Next) p->Title = title;
    pieceChanged_ = true;
}

// Closes the editor with its text taken over into the event. With store the event is written, with
// selectCells its cells become the stored range, and with redraw its box is marked and the span
// marker goes.
void TwDayView::EndTitleEdit(TwEventPiece* piece, bool store, bool redraw, bool selectCells) {
    if (!editingTitle_ || piece == nullptr) return;
    // Without the right to modify (lost while editing) the text is dropped
    // and nothing is stored, but the editor still goes.
    const bool mayModify = MayModify(piece);
    if (mayModify) TakeEditedTitle(piece);
    gui::Window editor = titleEditWindow_.GetWindow();
    // Asked before the editor is hidden, as the answer decides whether the view takes the keyboard
    // back or leaves it with another window.
    const bool hadFocus = editor.HasFocus();
    editor.Show(false);
    if (hadFocus) window_.GrabFocus();
    // Has to be false before StorePiece runs: that method ends a running edit itself and would
    // come back here.
    editingTitle_ = false;
    layout_.editedPiece = nullptr;
    if (!mayModify) return;
    if (selectCells) TwDayCellSelection::SelectionFromEvent(grid_, *piece);
    if (redraw) {
        InvalidatePiece(*piece);
        HideCellCursor();
    }
    if (store) StorePiece(piece);
}

void TwDayView::OnClickTimer() {
    // A drag may have begun since the click, or the event may have been released; in both cases no
    // editor opens.
    if (!tracking_.IsTracking() && selectedPiece_ != nullptr) StartTitleEdit(selectedPiece_);
}

// Return stores the event. Tab keeps the text in the event and lets the view handle the key, which
// moves on to the next one. Escape closes the editor, and other keys go to the text.
bool TwDayView::TitleEditKey(const gui::KeyEvent& key) {
    TwEventPiece* piece = selectedPiece_;
    switch (key.code & 0x0FFF) {
        case gui::kKeyReturn: EndTitleEdit(piece, true, true, true); return true;
        case gui::kKeyTab:
            EndTitleEdit(piece, false, true, true);
            return KeyInput(key);
        case gui::kKeyEscape:
            if (isNewPiece_ && piece != nullptr) {
                // Escape on a new event takes it out of the view again, with its cells selected as
                // before.
                DiscardPiece(piece);
                RemovePiece(piece);
            } else {
                // The flags are cleared by hand and not through EndTitleEdit, which would take the
                // typed text over. StorePiece then writes just what was changed before this edit.
                editingTitle_ = false;
                layout_.editedPiece = nullptr;
                titleEditWindow_.GetWindow().Show(false);
                StorePiece(piece);
            }
            return true;
        default: return false;
    }
}

// ---- focus ----

void TwDayView::RedrawSelection() {
    if (selectedPiece_ != nullptr) InvalidatePiece(*selectedPiece_);
    else InvalidateWindow();
}

// When leaving the view with no cells marked, the range of the first selected event becomes the
// stored range, so the selection continues from there when the view is entered again.
void TwDayView::SelectionFromSelectedEvent() {
    if (grid_.timeSelectionActive != 0 || grid_.daySelectionActive != 0) return;
    std::vector<UString>* uids = TwEventViewInterface::GetSelection();
    if (uids == nullptr || uids->empty()) return;
    const TwVEvent* record = FindEventByUid(uids->front());
    if (record != nullptr && record->FirstPiece != nullptr)
        TwDayCellSelection::SelectionFromEvent(grid_, *record->FirstPiece);
}

// On a gain the selection is drawn in its active colour. On a loss a running edit is closed and
// the event stored; with leave the selection of events is ended as well.
void TwDayView::OnFocusChange(bool gained, bool leave) {
    if (gained) {
        if (hasFocus_) return;
        hasFocus_ = true;
        RedrawSelection();
        return;
    }
    // The focus moving between the view and its own title editor is no loss for the view.
    if (window_.HasFocus() || titleEditWindow_.GetWindow().HasFocus()) return;
    const bool hadFocus = hasFocus_;
    hasFocus_ = false;
    clickTimer_.Stop();
    if (selectedPiece_ == nullptr) {
        if (leave) {
            ClearCellSelection();
            SelectionFromSelectedEvent();
            Deselect(true);
        } else {
            RedrawSelection();
        }
        return;
    }
    TwEventPiece* piece = selectedPiece_;
    if (editingTitle_) EndTitleEdit(piece, false, false, false);
    if (leave) {
        SelectionFromSelectedEvent();
        Deselect(true);
        itemController_.reset();
    } else if (hadFocus) {
        RedrawSelection();
        // Stored once, when the focus is really lost; a further notice without the focus before it
        // does not write again.
        StorePiece(piece);
    }
    // StorePiece may have removed the piece, so the member is tested here and not the local
    // pointer.
    if (!leave && !isNewPiece_ && selectedPiece_ != nullptr)
        ConnectItemController(*selectedPiece_, true);
}

// ---- tips ----

bool TwDayView::RequestHelp(const gui::HelpEvent& help) {
    if ((help.mode & (gui::kHelpQuick | gui::kHelpBalloon)) == 0) return false;
    const gui::Point window = gui::MapFromScreen(window_, help.screen);
    const gui::Point document{window.x, window.y - GetOriginY()};
    PreparePaint();
    const TwDayHitTest hits = HitTest();
    if (hits.IsInTimeArea(document)) {
        if (const TwEventPiece* piece = hits.PieceAt(document, layout_.timedEventPieces)) {
            // The text describes the whole event through its first piece, while the tip is placed
            // at the box under the pointer.
            ShowTipForRect(piece->GetFirstPiece()->FormatToolTip(true, false), piece->Rect);
            return true;
        }
    } else if (hits.IsInDayRegion(window)) {
        if (const TwEventPiece* piece = hits.PieceAt(window, layout_.dayEventPieces)) {
            // All-day bars lie in window pixels already.
            gui::ShowHelpBox(window_, piece->Rect, binding::Narrow(piece->GetFirstPiece()->FormatToolTip(false, false)),
                             gui::kHelpBoxTip);
            return true;
        }
    } else if (grid_.IsInRulerBelowHeader(window, GetVisibleBottom())) {
        const uint16_t half = grid_.RulerHalfAt(window.x);
        // The ruler reports this value when the point belongs to neither of its halves, and then
        // there is no zone to name.
        if (half != 0xFFFF) {
            ShowTipAtPoint(GetZoneText(half), window);
            return true;
        }
    }
    return false;
}

void TwDayView::ShowTipForRect(const UString& text, const gui::Rect& rect) {
    const int32_t originY = GetOriginY();
    gui::ShowHelpBox(window_, gui::Rect{rect.left, rect.top + originY, rect.right, rect.bottom + originY},
                     binding::Narrow(text), gui::kHelpBoxTip);
}

void TwDayView::ShowTipAtPoint(const UString& text, gui::Point at) {
    const gui::Rect rect{at.x, at.y, at.x + grid_.rowHeight - 1, at.y + MeasureLineHeight(grid_.eventFont) - 1};
    gui::ShowHelpBox(window_, rect, binding::Narrow(text), gui::kHelpBoxTip);
}

// The name of the zone is shown, or its uid as long as no name is known. Half 0 belongs to the
// second zone only while that is shown; otherwise the ruler is the own zone's throughout.
UString TwDayView::GetZoneText(uint16_t half) const {
    // With a second zone its half is the left one.
    const TwDayTimeZones& zones = grid_.timeZones;
    const bool second = grid_.secondZoneShown != 0 && half == 0;
    const UString& name = second ? zones.secondZoneName : zones.firstZoneName;
    return name.Length() > 0 ? name : (second ? zones.secondZoneUid : zones.firstZoneUid);
}

// ---- the span marker ----

void TwDayView::DrawCellCursor(const gui::Rect& rect) {
    cellCursor_.shown = cellCursor_.shown != 0 ? 0 : 1;
    gui::OutputDevice device(window_);
    TwDaySpanMarker::Draw(device, rect, cellCursor_.top, cellCursor_.bottom);
}

void TwDayView::ShowCellCursor() {
    if (cellCursor_.shown == 0) DrawCellCursor(GetRulerRect(false));
}

void TwDayView::HideCellCursor() {
    if (cellCursor_.shown != 0) DrawCellCursor(GetRulerRect(false));
}

// Shows the time span of a timed event on the ruler, from the start of its first piece to the end
// of its last. A marker that is already shown is not moved, so callers hide it first when the
// event changes.
void TwDayView::MoveCellCursorToPiece(const TwEventPiece& piece) {
    const TwEventPiece* first = piece.GetFirstPiece();
    if (first->DayEvent != 0) {
        HideCellCursor();
        return;
    }
    if (cellCursor_.shown != 0) return;
    cellCursor_.top = grid_.TimeToY(first->StartTime);
    cellCursor_.bottom = grid_.TimeToY(first->GetLastPiece()->EndTime);
    ShowCellCursor();
}

// ---- paste ----

namespace {

}  // namespace

// Inserts what the first clipboard entry holds: an item copied from a schedule, calendar data, or
// plain text as the title of a new event. The item and the text need selected cells as their
// place, the calendar data brings its own times.
void TwDayView::Paste() {
    if (!MayModify(nullptr)) return;
    const std::shared_ptr<gui::DropData> clip = gui::ReadClipboard();
    if (clip == nullptr) return;
    if (clip->entries.empty()) {
        TellRefusedData(*clip);
        return;
    }
    const gui::DropEntry& entry = clip->entries.front();
    const bool cells = grid_.timeSelectionActive != 0 || grid_.daySelectionActive != 0;
    if (entry.format == gui::RegisterFormat(gui::kScheduleItemFormat)) {
        if (cells) PasteScheduleItem(entry.text);
        return;
    }
    if (entry.format == gui::RegisterFormat(gui::kVCalendarFormat)) {
        (void)InsertVCalendarData(gui::DropEvent(clip, gui::kDropCopy, false, gui::kDropCopy));
        return;
    }
    if (!cells || entry.format != gui::kFormatText) return;
    if (selectedPiece_ != nullptr) StorePiece(selectedPiece_);
    // Storing the selected event can change the selection, so it is checked again before an event
    // is made from it.
    if (grid_.timeSelectionActive == 0 && grid_.daySelectionActive == 0) return;
    TwEventPiece model = MakePieceFromSelection();
    model.Title = binding::Wide(entry.text);
    TwEventPiece* piece = InsertNewPiece(model);
    ClearCellSelection();
    // The title is set already, and the editor opens for changes. As with a new event, the piece
    // may be gone after this call.
    if (piece != nullptr) StartTitleEdit(piece);
}

// Copies an event named by the clipboard to the selected cell. The text is a list of keys and
// values, and a wrong type, a missing uid or another container ends the paste without a change.
void TwDayView::PasteScheduleItem(const std::string& text) {
    const TwKeyValueList values(binding::Wide(text));
    if (values.GetValue(UString(u"type")) != UString(u"event")) return;
    const UString uid = values.GetValue(UString(u"uid"));
    const UString container = values.GetValue(UString(u"container"));
    const UString user = values.GetValue(UString(u"user"));
    // Only events: another container would copy whatever it names.
    if (uid.Length() == 0 || !IsEventsContainer(container)) return;
    LocalDataView* view = GetFrame().GetLocalDataView().object;
    if (view == nullptr) return;

    // The copy goes into this view's calendar, never the clipboard user's;
    // the item is read under the user's own rights: the server answers only
    // what the user may see of that calendar.
    const EventWriter writer(*view, UString(kEventsPath), GetCalendarUid());
    EventWriter::Times times;
    if (!writer.ReadTimes(container, user, uid, &values, times)) return;
    TwDayGrid::Cell cell = grid_.selectionStart;
    // Without marked time cells the paste goes to a day of the band and becomes an all-day event,
    // beginning at the first row of that day.
    const bool dayEvent = grid_.timeSelectionActive == 0;
    if (dayEvent) cell.row = 1;
    ClearCellSelection();
    const DateTime newStart = grid_.CellToDateTime(cell, true);
    (void)writer.ShiftAndCopyOrMove(container, user, uid, times,
                                    [newStart, dayEvent](EventWriter::Times& t) {
                                        // The length is kept and the start is replaced: an event
                                        // from 9:00 to 10:30 pasted on a cell at 14:00 runs from
                                        // 14:00 to 15:30.
                                        const TwDuration length = DurationBetween(t.start, t.end);
                                        t.start = newStart;
                                        t.end = AddDurationToDateTime(newStart, length);
                                        t.dayEvent = dayEvent;
                                        return true;
                                    },
                                    true);
}

// ---- the selected event's controller and scrolling ----

void TwDayView::ConnectItemController(const TwEventPiece& piece, bool selectOnly) {
    // Provides the controller that serves commands on the selected event. One that already stands
    // for this event is kept; a new event has no record yet and gets none.
    if (layout_.showSelection == 0 || data_.itemCache == nullptr) return;
    TwVEvent* record = data_.itemCache->FindEventOfPiece(piece.GetFirstPiece());
    const UString key = record != nullptr ? data_.itemCache->GetItemKey(record) : UString();
    if (itemController_ != nullptr && record != nullptr && itemController_->GetUid() == key) return;
    itemController_.reset();
    if (record == nullptr) return;
    itemController_ =
        std::make_unique<TwItemController>(record, &GetFrame(), key, UString(kEventsPath), GetCalendarUid(), false);
    if (selectOnly) SelectOnly(key);
}

void TwDayView::OnScrollBar() {
    // The edit is ended and stored first, so ScrollBy finds no editor that it would have to move
    // along.
    if (editingTitle_) EndTitleEdit(selectedPiece_, true, false, true);
    ScrollBy(vScrollBar_.GetDelta());
}

// Marks the selected cells as work time or as free time and stores the result. False means that
// nothing was selected or nothing changed; a refused store still gives true, after its message.
bool TwDayView::MarkWorkTime(bool work) {
    if (grid_.timeSelectionActive == 0) return false;
    // A copy to go back to, because the two grid calls change the list directly before it is known
    // whether the server accepts it.
    const TwTimeModifierList before = workTime_.timeModifiers;
    const bool changed = work ? grid_.AddWorkTime(workTime_.timeModifiers, grid_.selectionStart, grid_.selectionEnd)
                              : grid_.RemoveWorkTime(workTime_.timeModifiers, grid_.selectionStart, grid_.selectionEnd);
    if (!changed) return false;
    LocalDataView* view = GetDataViewRef().object;
    std::string reason = "the window has no connection to the server";
    if (view == nullptr || !workTime_.StoreTimeModifiers(*view, reason)) {
        // Told in a box: a refused store would otherwise look like a mark
        // that is only slow to come back. The next mark must start from
        // what the server holds.
        workTime_.timeModifiers = before;
        (void)gui::MessageBox(GetWindow(), gui::kMessageOk | gui::kMessageError,
                              TextWithReason(binding::Narrow(TwResId(kWorkTimeNotStoredText).LoadUString()), reason),
                              kWorkTimeNotStoredText)
            .Execute();
    }
    return true;
}

// Offers the own zone and the second zone in a dialog. Without a second zone the own one is
// preselected there, and the same value is passed on as the state before, so leaving it untouched
// is not taken for a change.
void TwDayView::ExecuteTimeZoneDialog() {
    const bool shown = grid_.secondZoneShown != 0;
    const UString own = TwClientSession::Get().GetOptions().TimeZoneUid;
    const UString second = grid_.timeZones.secondZoneUid;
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

// Applies the parts of the choice that differ from the state before and returns one bit for each
// of them. A result of 0 means that nothing was touched.
uint32_t TwDayView::ApplyTimeZoneChoice(const TwVTimeZoneDlgObject& chosen, const UString& ownBefore,
                                        const UString& secondBefore, bool shownBefore) {
    uint32_t changed = 0;
    const gui::Size out = window_.GetOutputSize();
    const gui::Rect ruler{0, 0, grid_.columnX[1 < grid_.columnCount ? 1 : 0] - 1, out.height - 1};
    // An empty zone would leave every data view without one.
    if (!chosen.TimeZoneUid.IsEmpty() && chosen.TimeZoneUid != ownBefore) {
        TwClientSession::Get().GetOptions().TimeZoneUid = chosen.TimeZoneUid;
        // The option is written first, so the connections are updated with the new zone and not
        // with the former one.
        TwClientSession::Get().UpdateServerConnections();
        window_.Invalidate(ruler);
        changed |= kOwnZoneChanged;
    }
    // A list the server could not fill reads back empty: that is no choice.
    if (!chosen.TimeZoneUid_Add.IsEmpty() && chosen.TimeZoneUid_Add != secondBefore) {
        grid_.timeZones.SetSecondZone(chosen.TimeZoneUid_Add);
        window_.Invalidate(ruler);
        changed |= kSecondZoneChanged;
    }
    if ((chosen.AddTimeZone_Check != 0) != shownBefore) {
        grid_.secondZoneShown = chosen.AddTimeZone_Check != 0 ? 1 : 0;
        // Showing or hiding the second zone changes the width of the ruler and with it the day
        // columns. The whole window is laid out and painted, while a mere change of zone above
        // needs the ruler only.
        RelayoutWindow();
        InvalidateWindow();
        changed |= kSecondZoneShownChanged;
    }
    return changed;
}
