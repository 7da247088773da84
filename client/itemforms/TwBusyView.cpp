/*
 * Draws participants' busy times as rows under a day and hour header, with a summary row of them
 * all, and lets the user drag the edited range or search for a free slot. TwBusyViewAxis converts
 * between times, slots and document pixels; window coordinates are document coordinates less
 * Origin(). Row queries report to OnBusyDataChanged, which keeps combined_ in step for the summary
 * row and the search. Range changes from drags and searches end in RangeChanged, which calls the
 * owner's handler. After a change of raster or size, UpdateScrollRange must run before
 * SetFirstSlot.
 */
#include "client/itemforms/TwBusyView.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwFrame.h"
#include "client/frame/WorkWeek.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHelpIdMap.h"
#include "client/session/TwHookRegistry.h"
#include "client/options/TwTimeRaster.h"
#include "client/views/common/DrawingTools.h"
#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/common/TwRectangleList.h"
#include "core/dataview/OccurrenceId.h"
#include "core/items/TwParticipant.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "platform/gui/image.h"
#include "platform/gui/input_forward.h"
#include "platform/gui/message_box.h"
#include "platform/gui/mouse_timing.h"
#include "platform/gui/scroll_bar_ends.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/settings.h"
#include "platform/gui/tracking.h"

namespace {

constexpr uint32_t kScrollBarStyle = gui::kStyleHorizontal;
// Left, centred down, cut with an ellipsis when too long.
constexpr uint16_t kCellTextStyle = gui::kTextLeft | gui::kTextVCenter | gui::kTextEllipsis;
// Any day with a long month and weekday name measures the header forms.
constexpr tools::Date kMeasureDate{2000, 9, 27};

// One row of the button table: which button, and the resource numbers and help name that the
// constructor gives it.
struct ButtonSpec {
    TwBusyView::Button button;
    uint16_t image;
    uint16_t text;
    const char16_t* url;
};
constexpr ButtonSpec kButtons[] = {
    {TwBusyView::kRestoreButton, TwBusyView::kRestoreImage, TwBusyView::kRestoreText, TwBusyView::kRestoreUrl},
    {TwBusyView::kSearchLeftButton, TwBusyView::kSearchLeftImage, TwBusyView::kSearchLeftText,
     TwBusyView::kSearchLeftUrl},
    {TwBusyView::kSearchRightButton, TwBusyView::kSearchRightImage, TwBusyView::kSearchRightText,
     TwBusyView::kSearchRightUrl},
};

gui::Rect Intersection(gui::Rect a, const gui::Rect& b) {
    return a.Intersect(b);
}

// An empty rectangle comes back as the default one instead of being moved, so a caller's later
// IsEmpty test still holds.
gui::Rect Shifted(gui::Rect rect, gui::Point by) {
    if (rect.IsEmpty()) return gui::Rect{};
    rect.left += by.x;
    rect.right += by.x;
    rect.top += by.y;
    rect.bottom += by.y;
    return rect;
}

// Without a session (a view made on its own) there is no help.
uint16_t HelpIdOf(const binding::UString& name) {
    TwClientSession* session = TwClientSession::GetIfExists();
    return session != nullptr ? session->GetHelpIdMap().Lookup(name) : 0;
}

}  // namespace

// The parts are built in the order they depend on each other: options before the header form and
// scroll range, text sizes before the axis measures, and the range before the labels that show it.
// The view's own window handler is attached last, when everything that painting and events read is
// in place.
TwBusyView::TwBusyView(const gui::Window& parent, uint32_t style, const LocalDataViewRef& dataView, TwFrame* frame)
    : TwRunningOptionsListener(frame != nullptr ? frame->GetRunningOptionsState() : nullptr),
      window_(gui::Window::Create(gui::WindowKind::kChild, parent, style)),
      dataView_(dataView) {
    scrollBar_ = gui::ScrollBar::Create(window_, kScrollBarStyle);
    for (const ButtonSpec& spec : kButtons) {
        gui::Window button = gui::Window::Create(gui::WindowKind::kImageButton, window_, 0);
        const Button which = spec.button;
        button.SetClickHandler([this, which] { OnButtonClick(which); });
        if (const tools::ResourceManager* resources = GetResourceManager(); resources != nullptr) {
            button.SetImage(gui::Image::FromResource(*resources, spec.image));
        }
        button.SetHelpId(HelpIdOf(UString(spec.url)));
        button.SetHelpText(binding::Narrow(TwResId(spec.text).LoadUString()));
        buttons_[spec.button] = button;
    }
    // The labels are child windows lying over the header, so they would swallow the mouse there;
    // passing their events to OnEvent lets a drag start or go on across a label.
    auto forward = [this](const gui::Event& event) { return OnEvent(event); };
    startLabel_ = std::make_unique<TwBusyTimeLabel>(window_, forward);
    endLabel_ = std::make_unique<TwBusyTimeLabel>(window_, forward);

    window_.SetHelpId(HelpIdOf(UString(kHelpName)));
    if (frame != nullptr) {
        runningOptions_ =
            dynamic_cast<TwBusyWindowOptions*>(frame->FindOptions(UString(kOptionsName), TwFrame::OptionSlot::kHolder));
        // A window's running options keep them inside the frame's style options.
        if (TwObject* style = frame->GetStyleOptions(); runningOptions_ == nullptr && style != nullptr) {
            runningOptions_ = dynamic_cast<TwBusyWindowOptions*>(style->GetSubObject(UString(kOptionsName)));
        }
        // A record that is found but not usable leaves the axis with its own options, yet it stays
        // the record that StoreOptions writes to on commit and on destruction.
        if (runningOptions_ != nullptr && TwBusyViewAxis::AreUsable(*runningOptions_, axis_.weeksShown)) {
            SetOptions(*runningOptions_);
        }
    }

    const gui::StyleSettings colours = gui::Settings::GetStyle();
    base_ = colours.face;
    mark_ = colours.light;
    grid_ = colours.shadow;
    highlight_ = colours.highlight;
    empty_ = colours.field;
    startLabel_->SetColors(highlight_, empty_);
    endLabel_->SetColors(highlight_, empty_);

    gui::OutputDevice device(window_);
    textHeight_ = device.GetTextSize("").height;
    // A device may report no height for an empty text, so a space is measured instead.
    if (textHeight_ <= 0) textHeight_ = device.GetTextSize(" ").height;
    axis_.rowHeight = axis_.dayHeaderHeight = axis_.timeScaleHeight = textHeight_ + 5;
    // The width divides pixel distances in ScrollToShow and PaintGridLines, so it must never be 0.
    axis_.slotWidth = std::max(1, device.GetTextSize("12 pm").width + 5);
    axis_.bottomBarHeight = gui::Settings::GetScrollBarSize();
    // Rows are 5 pixels taller than the text, so the vertical offset comes to (5 + 1) / 2 = 3
    // whatever the font.
    textOffset_ = {0, (axis_.rowHeight - textHeight_ + 1) / 2};
    UpdateHeaderForm();
    scrollBar_.SetScrollHandler([this] { OnScroll(); });
    gui::SetEndStepHandler(scrollBar_, [this](gui::ScrollStep step) { OnScrollEnd(step); });
    UpdateScrollRange();

    const tools::Date today = tools::Date::Today();
    itemStart_ = tools::DateTime(today, axis_.options.StartTime);
    // The range starts out one raster step long, today at the raster's start time, until the owner
    // calls SetRange.
    itemDuration_ = axis_.StepSeconds();
    axis_.firstShownDate = today;
    axis_.firstVisibleSlot = 0;
    KeepAsBaseline();
    // No row exists yet, so nothing is queried here; these two only record the period that the
    // first rows will ask for, which RequeryIfNeeded compares with later.
    queriedStart_ = axis_.firstShownDate;
    queriedEnd_ = axis_.QueryEndDay();

    SetUpTimeLabels();
    UpdateTimeLabels();
    autoScrollTimer_.SetHandler([this] { AutoScroll(); });
    window_.SetHandler(this);
}

// The timer and the drag stop first, so no tick works on a view being taken apart. The options are
// stored while the axis still holds them. Rows are closed while window_, combined_ and rows_ still
// exist, because a closing row reports its ranges through OnBusyDataChanged, which looks the row
// up and invalidates the window. The handler is detached before the labels and the window go.
TwBusyView::~TwBusyView() {
    autoScrollTimer_.Stop();
    dragState_ = kNoDrag;
    pending_.Remove(0, pending_.Count());
    OptionsCommitting();
    if (model_ != nullptr) model_->RemoveListener(this);
    for (size_t i = rows_.size(); i-- > 0;) rows_[i]->Close();
    rows_.clear();
    combined_.Clear();
    window_.SetHandler(nullptr);
    startLabel_.reset();
    endLabel_.reset();
    window_.Destroy();
}

// ---- the owner's operations ----

void TwBusyView::SetRange(const tools::DateTime& start, const tools::DateTime& end, bool makeShown) {
    // Showing comes before the comparison below, so a call with the range already set still brings
    // it into view.
    if (makeShown) {
        EnsureShown(start);
        EnsureTimeShown(end.GetTime());
    }
    const TwDuration duration = DurationBetween(start, end);
    // An unchanged range returns without RangeChanged, so an owner that answers the change handler
    // by calling SetRange with the same values does not start a loop.
    if (start == itemStart_ && duration == itemDuration_) return;
    // BandStrip reads the members, so the old strip has to be invalidated before they change and
    // the new one after.
    InvalidateDocument(BandStrip());
    itemStart_ = start;
    // An end before the start gives a range of zero length at start, not a negative one.
    itemDuration_ = std::max<int32_t>(0, duration);
    InvalidateDocument(BandStrip());
    RangeChanged();
}

// Widens the raster and the shown weekdays until the moment has a place on the axis, then moves
// the period if its date lies outside. The view stays at the old left edge if the moment is
// visible from there, and otherwise scrolls to the moment itself.
void TwBusyView::EnsureShown(const tools::DateTime& at) {
    if (axis_.IsVisible(at)) return;
    // Taken before the options change: a slot number means another time under a new raster, while
    // the date and time of the edge can be turned into the right slot afterwards.
    const tools::DateTime left = axis_.EdgeDateTime(true);
    TwBusyWindowOptions widened = axis_.options;
    widened.Include(at.GetTime());
    uint16_t weekDays = widened.WeekDays;
    SetWorkWeekDay(weekDays, at.GetDate().GetDayOfWeek(), true);
    widened.WeekDays = weekDays;
    // A raster the axis cannot hold stays as it was.
    if (TwBusyViewAxis::AreUsable(widened, axis_.weeksShown)) SetOptions(widened);
    UpdateHeaderForm();
    UpdateScrollRange();
    if (at < tools::DateTime(axis_.firstShownDate, tools::Time(0, 0)) ||
        at > tools::DateTime(axis_.LastShownDate(), tools::Time(0, 0))) {
        axis_.firstShownDate = at.GetDate();
    }
    SetFirstSlot(axis_.SlotOf(left));
    // Visibility is asked again because keeping the old left edge may leave the moment outside the
    // window.
    if (!axis_.IsVisible(at)) SetFirstSlot(axis_.SlotOf(at));
    UpdateTimeLabels();
    RequeryIfNeeded();
    window_.Invalidate();
}

// Widens only the hours of the raster; days, weekdays and period stay. A time exactly on the
// raster's start or end counts as shown.
void TwBusyView::EnsureTimeShown(tools::Time time) {
    const int32_t seconds = time.GetWholeSeconds();
    if (seconds >= axis_.RasterStartSeconds() && seconds <= axis_.RasterEndSeconds()) return;
    const tools::DateTime left = axis_.EdgeDateTime(true);
    TwBusyWindowOptions widened = axis_.options;
    widened.Include(time);
    if (TwBusyViewAxis::AreUsable(widened, axis_.weeksShown)) SetOptions(widened);
    UpdateHeaderForm();
    UpdateScrollRange();
    SetFirstSlot(axis_.SlotOf(left));
    UpdateTimeLabels();
    window_.Invalidate();
}

// An end at midnight is given as 24:00 of the day before, so a range belongs to the day it fills:
// 22:00 on the 27th plus 7200 seconds gives the 27th at 24:00, not the 28th at 0:00. Drawing and
// searching use the plain sum instead.
tools::DateTime TwBusyView::GetEnd() const {
    const tools::DateTime end = AddDurationToDateTime(itemStart_, itemDuration_);
    if (end.GetTime().GetWholeSeconds() != 0) return end;
    return tools::DateTime(end.GetDate() - 1, tools::Time(24, 0));
}

// The slot is set before the date is compared, since either change alone calls for a repaint.
// Queries are checked only when the date moves, as scrolling inside the period needs no other
// data.
void TwBusyView::ShowPeriod(tools::Date date, int32_t slot) {
    const bool moved = SetFirstSlot(slot);
    if (!moved && date == axis_.firstShownDate) return;
    if (date != axis_.firstShownDate) {
        axis_.firstShownDate = date;
        RequeryIfNeeded();
    }
    UpdateTimeLabels();
    window_.Invalidate();
}

void TwBusyView::MovePeriod(int32_t days) {
    if (days == 0) return;
    // Going forward opens the new period at its left end, going back at its right end, so the view
    // continues where it left off. With 60 slots in all and 20 visible, going back starts at slot
    // 40.
    const int32_t slot = days > 0 ? 0 : std::max(0, axis_.TotalSlots() - axis_.VisibleSlots());
    ShowPeriod(axis_.firstShownDate + days, slot);
}

// Negative rows and the row already on top are ignored. The new first row is stored before the
// pixels move, so that whatever is repainted uses the new origin.
void TwBusyView::ScrollToRow(int32_t row) {
    if (row < 0 || row == axis_.firstVisibleRow) return;
    // Going from row 2 to row 5 with 18-pixel rows gives (2 - 5) * 18 = -54: the rows move up by
    // 54 pixels.
    const int32_t dy = (axis_.firstVisibleRow - row) * axis_.rowHeight;
    axis_.firstVisibleRow = row;
    // Only the participant rows move: the bands and the summary row stay.
    const int32_t rowsTop = axis_.HeaderHeight() + axis_.rowHeight + 1;
    MovePixels(0, dy, gui::Rect{0, rowsTop, axis_.windowWidth - 1, axis_.ContentBottom()});
    window_.Update();
}

void TwBusyView::SetItemUid(const UString& uid) {
    // The stored item's ranges are the ones the server leaves out.
    ParseOccurrenceId(uid, excludedUid_);
}

// Remembers the state the restore button returns to, and disables the button because nothing
// differs from it now.
void TwBusyView::KeepAsBaseline() {
    baseline_.firstShownDate = axis_.firstShownDate;
    baseline_.firstVisibleSlot = axis_.firstVisibleSlot;
    baseline_.itemStart = itemStart_;
    baseline_.itemDuration = itemDuration_;
    baseline_.options = axis_.options;
    buttons_[kRestoreButton].Enable(false);
}

// Puts back options, period and range. The options come first and the scroll range after them,
// because SetFirstSlot takes whatever position the scroll bar accepts within its current range.
void TwBusyView::RestoreBaseline() {
    // Compared before the members are overwritten; the change handler runs only if the range
    // itself moved, not for a mere return of options or scroll position.
    const bool different = itemStart_ != baseline_.itemStart || itemDuration_ != baseline_.itemDuration;
    SetOptions(baseline_.options);
    axis_.firstShownDate = baseline_.firstShownDate;
    itemStart_ = baseline_.itemStart;
    itemDuration_ = baseline_.itemDuration;
    UpdateHeaderForm();
    UpdateScrollRange();
    SetFirstSlot(baseline_.firstVisibleSlot);
    RequeryIfNeeded();
    UpdateTimeLabels();
    window_.Invalidate();
    if (different) RangeChanged();
}

// The view listens to one model at a time; null detaches it. Rows already shown are left as they
// are, since they follow the model's change reports alone.
void TwBusyView::AttachParticipantModel(TwBrowserRowModel* model) {
    if (model_ != nullptr) model_->RemoveListener(this);
    model_ = model;
    if (model_ != nullptr) model_->AddListener(this);
}

// ---- rows ----

bool TwBusyView::GetParticipantUrl(uint16_t row, UString& url, bool& hasUrl) const {
    // False means there is no participant at this position. A participant without a resource gives
    // true with hasUrl false, and so still gets a row, only one without queries; this keeps the
    // rows in step with the model's.
    if (model_ == nullptr || row >= model_->GetRowCount()) return false;
    const TwBrowserRowNode* node = model_->GetNode(row);
    const auto* participant = node != nullptr ? dynamic_cast<const TwParticipant*>(node->item) : nullptr;
    if (participant == nullptr) return false;
    const UString* resource = participant->ResourceUid.Get();
    hasUrl = resource != nullptr;
    url = hasUrl ? *resource : UString();
    return true;
}

// Carries the model's changes over to the rows: kind 4 inserts, 16 replaces, 32 removes the given
// span and 64 removes them all. Removal goes by position alone and does not ask the model for its
// nodes.
void TwBusyView::OnParticipantsChanged(uint16_t first, uint16_t count, uint16_t kind) {
    switch (kind) {
        case 4:
        case 16:
            // The 32-bit index is needed at the top of the range: with first 65535 and count 1 the
            // bound is 65536, which a 16-bit index would never reach.
            for (uint32_t i = first; i < uint32_t{first} + count; ++i) {
                UString url;
                bool hasUrl = false;
                if (!GetParticipantUrl(static_cast<uint16_t>(i), url, hasUrl)) continue;
                if (kind == 4) {
                    InsertParticipant(i, url, hasUrl);
                } else {
                    ReplaceParticipant(i, url, hasUrl);
                }
            }
            break;
        case 32:
            RemoveParticipants(first, count);
            break;
        case 64:
            RemoveParticipants(0, rows_.size());
            break;
        default:
            break;
    }
}

std::unique_ptr<TwBusyViewRow> TwBusyView::MakeRow(const UString& url, bool hasUrl) {
    return std::make_unique<TwBusyViewRow>(url, hasUrl, this);
}

// A row without a URL is left without queries. The others ask for the period from the first shown
// date, leaving out the ranges of the edited item itself.
void TwBusyView::StartRowQueries(TwBusyViewRow& row) {
    if (!row.HasUrl()) return;
    row.StartQueries(TwClientDataView::DataViewRef(dataView_.object), axis_.firstShownDate, axis_.QueryEndDay(),
                     excludedUid_);
}

// An index equal to the row count appends; a larger one is ignored. The row joins rows_ before its
// queries start, because FindRowOfQuery can attribute a report only to a row that is in the list.
void TwBusyView::InsertParticipant(size_t index, const UString& url, bool hasUrl) {
    if (index > rows_.size()) return;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), MakeRow(url, hasUrl));
    StartRowQueries(*rows_[index]);
    // Every row from the new one down has shifted, so the area reaches to the last row's bottom.
    // Its top is held at RowsTop, since a row scrolled out above would otherwise spread the
    // repaint over the headers.
    const int32_t top = std::max(axis_.RowTop(static_cast<int32_t>(index)), axis_.RowsTop());
    const int32_t bottom = axis_.RowTop(static_cast<int32_t>(rows_.size()) - 1) + axis_.rowHeight;
    InvalidateDocument({axis_.VisibleLeft(), top, axis_.VisibleLeft() + axis_.windowWidth - 1, bottom});
}

// A replacement with the same URL keeps the row with its queries and loaded ranges. Otherwise the
// old row is closed while it still stands in rows_, so that its ranges can be taken out of
// combined_.
void TwBusyView::ReplaceParticipant(size_t index, const UString& url, bool hasUrl) {
    if (index >= rows_.size()) return;
    if (rows_[index]->GetUrl() == url && rows_[index]->HasUrl() == hasUrl) return;
    rows_[index]->Close();
    rows_[index] = MakeRow(url, hasUrl);
    StartRowQueries(*rows_[index]);
    InvalidateDocument(axis_.RowRect(static_cast<int32_t>(index), true));
}

void TwBusyView::RemoveParticipants(size_t first, size_t count) {
    if (count == 0 || first >= rows_.size()) return;
    // A span past the end is cut: first 2 with count 5 in a list of 4 rows gives last 3. The
    // return above for a count of 0 keeps the subtraction from wrapping.
    const size_t last = std::min(first + count - 1, rows_.size() - 1);
    // The area is worked out before the rows go, and reaches down to the last removed row.
    const int32_t top = std::max(axis_.RowTop(static_cast<int32_t>(first)), axis_.RowsTop());
    const int32_t bottom = axis_.RowTop(static_cast<int32_t>(last)) + axis_.rowHeight;
    // Closed in place, so their ranges leave the combined list while the
    // rows can still be found.
    for (size_t i = last + 1; i-- > first;) {
        rows_[i]->Close();
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    InvalidateDocument({axis_.VisibleLeft(), top, axis_.VisibleLeft() + axis_.windowWidth - 1, bottom});
}

// Tells which row a report belongs to and which of its two queries sent it. A null view, or one
// that no row holds, gives -1 with holder kNone, and the caller drops the report.
int32_t TwBusyView::FindRowOfQuery(const TwClientDataView* view, Holder& holder) const {
    holder = Holder::kNone;
    if (view == nullptr) return -1;
    for (size_t i = rows_.size(); i-- > 0;) {
        if (rows_[i]->GetBusyRanges().GetQuery() == view) {
            holder = Holder::kBusy;
            return static_cast<int32_t>(i);
        }
        if (rows_[i]->GetWorkTimes().GetQuery() == view) {
            holder = Holder::kWorkTime;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Keeps combined_ and the screen in step with the rows' queries. Reports from a query that no
// current row holds are dropped. Work times are not part of combined_, so they lead only to a
// repaint of their row; busy ranges also touch the summary row.
void TwBusyView::OnBusyDataChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    Holder holder = Holder::kNone;
    const int32_t row = FindRowOfQuery(view, holder);
    if (row < 0) return;
    if (holder == Holder::kWorkTime) {
        // Before a change there is nothing new to draw; the report that follows it repaints the
        // row.
        if (kind != TwClientDataView::kChanging) InvalidateDocument(axis_.RowRect(row, true));
        return;
    }
    const auto* range = dynamic_cast<const TwBusyRange*>(item);
    const gui::Rect summaryBand = axis_.RowBarRect(TwBusyViewAxis::kSummaryRow);
    switch (kind) {
        case TwClientDataView::kInserted:
            if (range == nullptr) return;
            combined_.InsertSorted(range);
            InvalidateDocument(axis_.BusyRangeRect(*range, row));
            InvalidateDocument(summaryBand);
            break;
        case TwClientDataView::kChanging:
            // The range still has its old times here, and they are gone once it has changed. Its
            // old bars are therefore kept in pending_ and invalidated when kChanged arrives.
            if (range == nullptr) return;
            (void)pending_.Insert(axis_.BusyRangeRect(*range, row), pending_.Count());
            (void)pending_.Insert(axis_.BusyRangeRect(*range, TwBusyViewAxis::kSummaryRow), pending_.Count());
            break;
        case TwClientDataView::kChanged:
            if (range == nullptr) return;
            // The list is sorted by start and end, so a range with new times has to be taken out
            // and put in again to find its place. One that was not in the list is not added.
            if (combined_.Remove(range)) combined_.InsertSorted(range);
            InvalidateDocument(axis_.BusyRangeRect(*range, row));
            InvalidateDocument(axis_.BusyRangeRect(*range, TwBusyViewAxis::kSummaryRow));
            for (uint16_t i = 0; i < pending_.Count(); ++i) InvalidateDocument(pending_.At(i));
            pending_.Remove(0, pending_.Count());
            break;
        case TwClientDataView::kRemoving:
            if (range == nullptr) return;
            combined_.Remove(range);
            InvalidateDocument(axis_.BusyRangeRect(*range, row));
            InvalidateDocument(summaryBand);
            break;
        case TwClientDataView::kResetting:
            // The row still lists its ranges at this point, which is the last chance to take
            // exactly those out of combined_ and leave the other participants' ranges there.
            for (const TwBusyRange* own : rows_[static_cast<size_t>(row)]->GetBusyRanges().GetRanges()) {
                combined_.Remove(own);
                InvalidateDocument(axis_.BusyRangeRect(*own, row));
                InvalidateDocument(axis_.BusyRangeRect(*own, TwBusyViewAxis::kSummaryRow));
            }
            break;
        case TwClientDataView::kLoaded:
            InvalidateDocument(axis_.RowRect(row, true));
            // A search that moved to another period waits for the data of all rows; the row that
            // finishes last sets it going again.
            if (searchState_ != kIdle && AllRowsLoaded()) ContinueSearch();
            break;
        default:
            break;
    }
}

// Asks again only if the shown period reaches beyond what was queried. With the 4th to the 17th
// queried, a view from the 11th to the 17th needs nothing, while one to the 24th makes every row
// query from the first shown date.
void TwBusyView::RequeryIfNeeded() {
    const tools::Date end = axis_.QueryEndDay();
    if (axis_.FirstShownWorkDay() >= queriedStart_ && queriedEnd_ >= end) return;
    for (size_t i = rows_.size(); i-- > 0;) rows_[i]->Requery(axis_.firstShownDate, end, excludedUid_);
    queriedStart_ = axis_.firstShownDate;
    queriedEnd_ = end;
}

// True for a view without rows too, so a search there does not wait for a report that cannot come.
bool TwBusyView::AllRowsLoaded() const {
    return std::none_of(rows_.begin(), rows_.end(),
                        [](const std::unique_ptr<TwBusyViewRow>& row) { return row->GetBusyRanges().IsLoading(); });
}

// ---- the search ----

tools::DateTime TwBusyView::FindFreeSlot(const tools::DateTime& start, TwDuration duration,
                                         Direction direction) const {
    return axis_.FindFreeSlot(combined_, start, duration, searchStep_, direction);
}

// Tests the current range against all participants' ranges at once; the last step of a search uses
// it to decide on the notice.
bool TwBusyView::IsRangeFree() const {
    return TwBusyViewAxis::IsRangeFree(combined_, itemStart_, AddDurationToDateTime(itemStart_, itemDuration_));
}

// Moves the range to the next free slot in the given direction. If the slot found lies outside the
// shown period, the view turns one period on, and the search is resumed by ContinueSearch when the
// rows have loaded.
void TwBusyView::SearchFreeSlot(Direction direction) {
    const gui::Rect oldStrip = BandStrip();
    itemStart_ = FindFreeSlot(itemStart_, itemDuration_, direction);
    const int32_t period = 7 * axis_.weeksShown;
    bool moved = false;
    if (direction == Direction::kRight) {
        // A start after the last shown work day means that the period holds no free slot, so the
        // search has to go on in the next one.
        if (itemStart_.GetDate() > axis_.LastShownWorkDay()) {
            searchState_ = kContinueRight;
            // The restart point is set before the period moves, so it still counts from the old
            // first date. With one week shown from Monday the 4th it is Saturday the 9th at 12:00,
            // just ahead of the new period that begins on the 11th.
            itemStart_ = tools::DateTime(axis_.firstShownDate + (period - 2), tools::Time(12, 0));
            MovePeriod(period);
            moved = true;
        } else if (!axis_.IsVisible(AddDurationToDateTime(itemStart_, itemDuration_))) {
            ScrollToShow(itemStart_, true, 1);
        }
    } else {
        const tools::DateTime end = AddDurationToDateTime(itemStart_, itemDuration_);
        const tools::Date first = axis_.FirstShownWorkDay();
        // The mirror case: an end on an earlier day, or on the first work day no later than the
        // raster's start, leaves nothing of the range on the axis.
        if (end.GetDate() < first ||
            (end.GetDate() == first && end.GetTime().GetWholeSeconds() <= axis_.RasterStartSeconds())) {
            searchState_ = kContinueLeft;
            // Again counted from the old first date: from Monday the 4th this is Tuesday the 5th
            // at 12:00, behind the week before, so the search to the left enters that week from
            // its end.
            itemStart_ = tools::DateTime(axis_.firstShownDate + 1, tools::Time(12, 0));
            MovePeriod(-period);
            moved = true;
        } else if (!axis_.IsVisible(itemStart_)) {
            ScrollToShow(end, false, 1);
        }
    }
    // After a move the whole window is already invalid, so the two strips matter only within the
    // same period.
    if (!moved) {
        InvalidateDocument(oldStrip);
        InvalidateDocument(BandStrip());
    }
    RangeChanged();
    // Rows that will not load (none, no calendar, not opened) never report:
    // go on at once.
    if (moved && !continuing_ && AllRowsLoaded()) ContinueSearch();
}

// Runs the later steps of a search as a small state machine: one more search in the new period,
// then a check that the range found is free, then idle. It is entered only when the rows' data is
// complete.
void TwBusyView::ContinueSearch() {
    switch (searchState_) {
        case kContinueLeft:
        case kContinueRight:
            // The flag keeps the inner SearchFreeSlot from calling back here by itself; this
            // function decides on the next step once the state is set.
            continuing_ = true;
            SearchFreeSlot(searchState_ == kContinueLeft ? Direction::kLeft : Direction::kRight);
            continuing_ = false;
            // This replaces the state the inner search may have set, so a search goes on by itself
            // only once. If the second period is full as well, the view has turned two periods and
            // the check below finds out whether the range happens to be free.
            searchState_ = kVerify;
            // If the inner search moved the view and rows are loading again, the check waits for
            // the last kLoaded report.
            if (AllRowsLoaded()) ContinueSearch();
            break;
        case kVerify:
            searchState_ = kIdle;
            if (!IsRangeFree()) ShowNoFreeTime();
            break;
        default:
            break;
    }
}

void TwBusyView::ShowNoFreeTime() {
    // The search ends in the rows' delivery: the notice comes after it.
    PostMessageBox(kNoticeStyle, binding::Narrow(TwResId(kNoFreeTimeText).LoadUString()), kNoFreeTimeText);
}

// ---- scrolling and range changes ----

bool TwBusyView::SetFirstSlot(int32_t slot) {
    // The scroll bar has the last word on the position, so it is read back instead of trusting
    // slot. The result tells whether the first slot really changed, which callers use to skip
    // needless work.
    scrollBar_.SetThumbPos(slot);
    const int32_t position = scrollBar_.GetThumbPos();
    if (position == axis_.firstVisibleSlot) return false;
    axis_.firstVisibleSlot = position;
    return true;
}

// Scrolls by slots, negative to the left, by moving the pixels already drawn and repainting only
// what comes into view. A step that the axis clamps to 0 does nothing.
void TwBusyView::ScrollSlots(int32_t n) {
    n = axis_.ClampSlotScroll(n);
    if (n == 0) return;
    // The labels are child windows the moved pixels would carry along.
    const bool labelsShown = startLabel_->GetWindow().IsVisible();
    if (labelsShown) ShowTimeLabels(false);
    // Outstanding repaints are done before the move; otherwise stale pixels would be shifted along
    // while their invalid area stayed behind.
    window_.Update();
    const int32_t before = axis_.firstVisibleSlot;
    if (!SetFirstSlot(before + n)) {
        if (labelsShown) ShowTimeLabels(true);
        return;
    }
    // From slot 3 to slot 5 with 30-pixel slots this is (3 - 5) * 30 = -60: the picture moves
    // left.
    const int32_t dx = (before - axis_.firstVisibleSlot) * axis_.slotWidth;
    MovePixels(dx, 0, gui::Rect{0, 0, axis_.windowWidth - 1, axis_.ContentBottom()});
    // The date of the day at the left edge is written where that day comes
    // into sight, so it moves with the scroll, not with the pixels.
    window_.Invalidate(gui::Rect{0, 0, axis_.windowWidth - 1, axis_.dayHeaderHeight - 1});
    UpdateTimeLabels();
    if (labelsShown) ShowTimeLabels(true);
}

// Moves the pixels of the area and invalidates the strip laid bare. The strip rule is made for a
// move along one axis, as ScrollToRow and ScrollSlots request; with both distances set it would
// cover just the corner.
void TwBusyView::MovePixels(int32_t dx, int32_t dy, const gui::Rect& area) {
    if (area.IsEmpty()) return;
    // A move as large as the area leaves no pixel to reuse.
    if (std::abs(dx) >= area.GetWidth() || std::abs(dy) >= area.GetHeight()) {
        window_.Invalidate(area);
        return;
    }
    window_.Scroll(dx, dy, area);
    gui::Rect strip = area;
    // In an area from 0 to 599, dx = -60 bares the columns 540 to 599, and dx = 60 the columns 0
    // to 59.
    if (dx < 0) strip.left = area.right + dx + 1;
    if (dx > 0) strip.right = area.left + dx - 1;
    if (dy < 0) strip.top = area.bottom + dy + 1;
    if (dy > 0) strip.bottom = area.top + dy - 1;
    window_.Invalidate(strip);
}

void TwBusyView::ScrollToShow(const tools::DateTime& at, bool left, int32_t margin) {
    // A moment that the raster or the weekdays leave out has no place to scroll to.
    if (!axis_.IsShown(at)) return;
    const int32_t edge = axis_.XFromDateTime(axis_.EdgeDateTime(left), true);
    const int32_t x = axis_.XFromDateTime(at, true);
    const int32_t w = axis_.slotWidth;
    // The margin leaves that many slots between the moment and the window's edge. With 30-pixel
    // slots, margin 1, the left edge at 900 and the moment at 615, the distance is -315 and the
    // result -11 slots, not -10, so that the whole margin fits.
    const int32_t distance = left ? x - margin * w - edge : x + margin * w - edge;
    // Rounded outward: down going left, up going right.
    const int32_t slots = left ? (distance >= 0 ? distance / w : -((-distance + w - 1) / w))
                               : (distance >= 0 ? (distance + w - 1) / w : -(-distance / w));
    ScrollSlots(slots);
}

// Passes the axis measures to the scroll bar. The thumb may end up elsewhere than firstVisibleSlot
// if the range has shrunk; a SetFirstSlot call afterwards takes the accepted position over into
// the axis.
void TwBusyView::UpdateScrollRange() {
    scrollBar_.SetRange(0, axis_.TotalSlots());
    scrollBar_.SetLineSize(1);
    scrollBar_.SetPageSize(axis_.VisibleSlots());
    scrollBar_.SetVisibleSize(axis_.VisibleSlots());
    scrollBar_.SetThumbPos(axis_.firstVisibleSlot);
}

void TwBusyView::OnScroll() {
    ScrollSlots(scrollBar_.GetDelta());
}

void TwBusyView::OnScrollEnd(gui::ScrollStep step) {
    // An arrow at either end moves a whole period.
    const int32_t period = 7 * axis_.weeksShown;
    MovePeriod(step == gui::ScrollStep::kLineUp ? -period : period);
}

// The common end of a range change. The labels and the restore button are brought up to date
// before the handler runs, so the owner finds a consistent view.
void TwBusyView::RangeChanged() {
    UpdateTimeLabels();
    buttons_[kRestoreButton].Enable(!IsRangeAsBaseline());
    if (changeHandler_) changeHandler_(*this);
}

void TwBusyView::OnButtonClick(Button button) {
    switch (button) {
        case kRestoreButton:
            RestoreBaseline();
            break;
        case kSearchLeftButton:
            SearchFreeSlot(Direction::kLeft);
            break;
        case kSearchRightButton:
            SearchFreeSlot(Direction::kRight);
            break;
    }
}

// ---- options ----

void TwBusyView::SetOptions(const TwBusyWindowOptions& options) {
    // Copies just these four fields and refreshes nothing. Callers check AreUsable first where the
    // values come from outside, and update the scroll range, header form and labels afterwards.
    axis_.options.StartTime = options.StartTime;
    axis_.options.DeltaTime = options.DeltaTime;
    axis_.options.DeltaTimeCount = options.DeltaTimeCount;
    axis_.options.WeekDays = options.WeekDays;
}

// Takes over a new raster while the time at the left edge stays where it was. Unusable options
// change nothing and give false.
bool TwBusyView::ApplyOptions(const TwBusyWindowOptions& options) {
    if (!TwBusyViewAxis::AreUsable(options, axis_.weeksShown)) return false;
    // Read under the old raster and turned into a slot under the new one below; the scroll range
    // in between has to be the new one, or the bar would judge the slot by the old length.
    const tools::DateTime left = axis_.EdgeDateTime(true);
    SetOptions(options);
    UpdateScrollRange();
    SetFirstSlot(axis_.SlotOf(left));
    UpdateHeaderForm();
    RequeryIfNeeded();
    UpdateTimeLabels();
    window_.Invalidate();
    return true;
}

void TwBusyView::StoreOptions(TwBusyWindowOptions& options) const {
    options.StartTime = axis_.options.StartTime;
    options.DeltaTime = axis_.options.DeltaTime;
    options.DeltaTimeCount = axis_.options.DeltaTimeCount;
    options.WeekDays = axis_.options.WeekDays;
}

// The counterpart of OptionsChanged: this writes the view's raster into the running options before
// they are saved, the other reads it back after they have changed. Without running options both do
// nothing.
void TwBusyView::OptionsCommitting() {
    if (runningOptions_ != nullptr) StoreOptions(*runningOptions_);
}

void TwBusyView::OptionsChanged() {
    if (runningOptions_ != nullptr) ApplyOptions(*runningOptions_);
}

// ---- layout ----

void TwBusyView::UpdateHeaderForm() {
    // Chooses how the dates in the header are written by measuring one long sample date against
    // two thirds of a day's width: ten slots of 30 pixels give 200 of the 300.
    gui::OutputDevice device(window_);
    uint16_t form = 2;
    FormatDayHeader(form, kMeasureDate, 2 * axis_.options.DeltaTimeCount * axis_.slotWidth / 3, device, 2);
    headerForm_ = form;
}

void TwBusyView::SetUpTimeLabels() {
    // With an offset of 3 and a time scale 5 pixels taller than the text, the margins come to 1 at
    // the top and 0 at the bottom.
    const int32_t top = textOffset_.y - 2;
    const int32_t bottom = axis_.timeScaleHeight - textHeight_ - textOffset_.y - 2;
    const TwBusyTimeLabel::Margins margins{2, top, 2, bottom};
    startLabel_->SetMargins(margins);
    endLabel_->SetMargins(margins);
}

// Sets text, size and position of both labels. It has to follow each change of range, scroll
// position or raster. The texts are set first, because the widths are measured from them.
void TwBusyView::UpdateTimeLabels() {
    startLabel_->SetText(binding::Narrow(FormatTimeText(itemStart_.GetTime(), false)));
    endLabel_->SetText(binding::Narrow(FormatTimeText(GetEnd().GetTime(), false)));
    gui::OutputDevice device(window_);
    const TwBusyTimeLabel::Margins& m = startLabel_->GetMargins();
    const TwBusyViewAxis::Margins margins{m.left, m.top, m.right, m.bottom};
    gui::Rect start = axis_.TimeLabelRect(axis_.XFromDateTime(itemStart_, true),
                                          device.GetTextSize(startLabel_->GetText()).width, margins);
    // The position uses the plain end, while the text above comes from GetEnd: an end at midnight
    // reads 24:00 but is placed by the date and time that the band is drawn with.
    gui::Rect end = axis_.TimeLabelRect(axis_.XFromDateTime(AddDurationToDateTime(itemStart_, itemDuration_), true),
                                        device.GetTextSize(endLabel_->GetText()).width, margins);
    // Both rectangles are settled together before a window moves, since a short range puts the two
    // labels close to each other.
    TwBusyViewAxis::PlaceTimeLabels(start, end);
    for (auto [label, rect] : {std::pair{startLabel_.get(), start}, std::pair{endLabel_.get(), end}}) {
        label->GetWindow().SetPosSize(rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
        // SetText alone repaints nothing, and a label whose rectangle stays the same would keep
        // showing the old time.
        label->GetWindow().Invalidate();
    }
}

void TwBusyView::PlaceButtons() {
    // The loop index serves both as the button's number and as its place in the row, so the three
    // button values have to stay 0 to 2.
    for (int32_t i = 0; i < 3; ++i) {
        const gui::Rect rect = axis_.ButtonRect(i);
        buttons_[i].SetPosSize(rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
        buttons_[i].Show();
    }
}

void TwBusyView::PlaceScrollBar() {
    const gui::Rect rect = axis_.ScrollBarRect();
    scrollBar_.SetPosSize(rect.left, rect.top, std::max(0, rect.right - rect.left + 1), rect.GetHeight());
    scrollBar_.Show();
}

// The new size goes into the axis first, as the rectangles and the visible slot count below are
// derived from it. SetFirstSlot then takes over the position that the bar allows for the new page
// size.
void TwBusyView::OnResize() {
    const gui::Size size = window_.GetOutputSize();
    axis_.windowWidth = size.width;
    axis_.windowHeight = size.height;
    PlaceScrollBar();
    UpdateScrollRange();
    SetFirstSlot(axis_.firstVisibleSlot);
    UpdateTimeLabels();
    PlaceButtons();
    window_.Invalidate();
}

// Receives the view's own events and, through the labels, those over them. True marks an event as
// dealt with; kinds not listed here are left to others.
bool TwBusyView::OnEvent(const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::kMouseButtonDown:
            MouseButtonDown(event.mouse);
            return true;
        case gui::EventKind::kMouseMove:
            MouseMove(event.mouse);
            return true;
        case gui::EventKind::kTracking:
            Tracking(event.tracking);
            return true;
        case gui::EventKind::kCommand:
            Command(event.command);
            return true;
        // Keys are neither handled nor passed on; a release outside a drag
        // does nothing.
        case gui::EventKind::kKeyInput:
        case gui::EventKind::kKeyUp:
        case gui::EventKind::kMouseButtonUp:
            return true;
        default:
            return false;
    }
}

// ---- the mouse ----

tools::DateTime TwBusyView::SnappedAt(int32_t x, uint16_t code) const {
    // Turns a window position into a time on a 30-minute grid, or a 5-minute grid with Alt. Alt
    // together with Shift or Control keeps the coarse grid.
    tools::DateTime at = axis_.DateTimeFromX(x + axis_.VisibleLeft(), false);
    // Alt alone gives the fine grid.
    const bool fine = (code & (gui::kModAlt | gui::kModShift | gui::kModControl)) == gui::kModAlt;
    SnapDateTimeToRaster(at, fine ? tools::Time(0, 5) : tools::Time(0, 30), false);
    return at;
}

bool TwBusyView::InHeaderBand(gui::Point at) const {
    return at.y >= 0 && at.y < axis_.HeaderHeight() && at.x >= 0 && at.x < axis_.windowWidth;
}

bool TwBusyView::InItemBand(int32_t documentX) const {
    const tools::DateTime end = AddDurationToDateTime(itemStart_, itemDuration_);
    return documentX >= axis_.XFromDateTime(itemStart_, true) && documentX <= axis_.XFromDateTime(end, false);
}

// Decides both the pointer's shape and, in MouseButtonDown, what a press will drag. The markers
// are tested before the band because they sit at its ends. For a range of zero length both markers
// coincide and the start wins.
uint16_t TwBusyView::PointerAt(gui::Point at) const {
    const gui::Point origin = Origin();
    const gui::Point document{at.x + origin.x, at.y + origin.y};
    if (axis_.MarkerRect(itemStart_).Contains(document)) return gui::kPointerLeftEnd;
    if (axis_.MarkerRect(AddDurationToDateTime(itemStart_, itemDuration_)).Contains(document)) {
        return gui::kPointerRightEnd;
    }
    if (InHeaderBand(at) && InItemBand(document.x)) return gui::kPointerMovePiece;
    return gui::kPointerArrow;
}

void TwBusyView::ShowTimeLabels(bool show) {
    startLabel_->GetWindow().Show(show);
    endLabel_->GetWindow().Show(show);
}

// Starts a drag of the start, the end or the whole range, depending on what lies under the
// pointer. The state saved first is what CancelDrag returns to, so it has to be taken before the
// press itself changes the range.
void TwBusyView::MouseButtonDown(const gui::MouseEvent& mouse) {
    saved_.firstShownDate = axis_.firstShownDate;
    saved_.firstVisibleSlot = axis_.firstVisibleSlot;
    saved_.itemStart = itemStart_;
    saved_.itemDuration = itemDuration_;
    dragState_ = kNoDrag;
    if ((mouse.code & gui::kMouseLeft) == 0) return;
    const gui::Point at{mouse.x, mouse.y};
    const uint16_t pointer = PointerAt(at);
    uint16_t state = kNoDrag;
    if (pointer == gui::kPointerLeftEnd) {
        state = kDragStart;
    } else if (pointer == gui::kPointerRightEnd) {
        state = kDragEnd;
    } else if (pointer == gui::kPointerMovePiece) {
        // Remembers how far into the range it was taken hold of, so it does not jump to the
        // pointer. For a range from 9:00 pressed at 10:00 the offset is one hour, and dragging to
        // 12:00 puts the start at 11:00.
        dragOffset_ = DurationBetween(itemStart_, SnappedAt(at.x, mouse.code));
        state = kDragRange;
    } else if (InHeaderBand(at)) {
        // A press in the header beside the range starts no drag.
        return;
    } else {
        // A press in the rows starts the range there; the drag sets its end.
        DragRange(SnappedAt(at.x, mouse.code));
        state = kDragEnd;
    }
    window_.SetPointer(state == kDragStart ? gui::kPointerLeftEnd
                       : state == kDragRange ? gui::kPointerMovePiece
                                             : gui::kPointerRightEnd);
    dragState_ = state;
    pointer_ = gui::TrackingEvent{mouse.x, mouse.y, mouse.code, 0};
    // Tracking begins last, when the drag state and the last pointer position are set, since
    // Tracking ends at once a tracking that finds no drag.
    gui::StartTracking(window_);
}

void TwBusyView::MouseMove(const gui::MouseEvent& mouse) {
    // Gone from the window: the labels over the hours go with it (a drag
    // keeps them until it ends).
    if ((mouse.mode & gui::kMouseLeftWindow) != 0) {
        if (dragState_ == kNoDrag) ShowTimeLabels(false);
        return;
    }
    const gui::Point at{mouse.x, mouse.y};
    const uint16_t pointer = PointerAt(at);
    window_.SetPointer(pointer);
    // The times are shown while the pointer is in the header or on something that can be dragged,
    // and hidden elsewhere.
    ShowTimeLabels(pointer != gui::kPointerArrow || InHeaderBand(at));
}

// Ends a drag with the range as it stands; going back to the saved state is the task of
// CancelDrag, which runs before it.
void TwBusyView::StopDrag() {
    dragState_ = kNoDrag;
    autoScrollTimer_.Stop();
    ShowTimeLabels(false);
}

void TwBusyView::DragTo(const tools::DateTime& at) {
    // The swap comes first because it may change dragState_, which the switch then reads. Dragging
    // the start of 9:00 to 10:00 on to 11:00 makes it an end drag from 10:00, and DragEnd then
    // sets 10:00 to 11:00.
    SwapDraggedEdge(at);
    switch (dragState_) {
        case kDragStart:
            DragStart(at);
            break;
        case kDragEnd:
            DragEnd(at);
            break;
        case kDragRange:
            DragRange(AddDurationToDateTime(at, -dragOffset_.GetSeconds()));
            break;
        default:
            break;
    }
}

// Follows the mouse during a drag. A cancel restores the saved state, a normal end keeps the
// range, and a move inside the window's width drags to the time under the pointer; beyond the
// sides the timer takes over.
void TwBusyView::Tracking(const gui::TrackingEvent& tracking) {
    pointer_ = tracking;
    if ((tracking.flags & gui::kTrackingCancel) != 0) {
        if (dragState_ != kNoDrag) CancelDrag();
        StopDrag();
        return;
    }
    if ((tracking.flags & gui::kTrackingEnd) != 0) {
        StopDrag();
        return;
    }
    if (dragState_ == kNoDrag) {
        // Without a drag there is nothing to follow, so the labels are hidden and the tracking is
        // ended from this side.
        StopDrag();
        gui::EndTracking();
        return;
    }
    if (tracking.x >= 0 && tracking.x < axis_.windowWidth) {
        DragTo(SnappedAt(tracking.x, tracking.code));
        ShowTimeLabels(true);
    } else if (!autoScrollTimer_.IsActive()) {
        autoScrollTimer_.SetTimeout(AutoScrollInterval(0, gui::GetMouseRepeatTime()));
        autoScrollTimer_.Start();
    }
}

// MovePeriod sets the first slot to an end of the period, so the saved slot has to be put back
// after it. RangeChanged then tells the owner of the restored range, as it was told of each step
// of the drag.
void TwBusyView::CancelDrag() {
    MovePeriod(saved_.firstShownDate - axis_.firstShownDate);
    SetFirstSlot(saved_.firstVisibleSlot);
    itemStart_ = saved_.itemStart;
    itemDuration_ = saved_.itemDuration;
    window_.Invalidate();
    RangeChanged();
}

// When the dragged edge passes the other one, the roles change: the range shrinks to zero length
// at the edge that stood still, and the drag goes on with the opposite edge. An edge exactly on
// the other one does not swap yet.
void TwBusyView::SwapDraggedEdge(const tools::DateTime& at) {
    const tools::DateTime end = AddDurationToDateTime(itemStart_, itemDuration_);
    if (dragState_ == kDragStart && at > end) {
        dragState_ = kDragEnd;
        window_.SetPointer(gui::kPointerRightEnd);
        // The strip is invalidated before and after the change, since it is computed from the
        // members.
        InvalidateDocument(BandStrip());
        itemStart_ = end;
    } else if (dragState_ == kDragEnd && at < itemStart_) {
        dragState_ = kDragStart;
        window_.SetPointer(gui::kPointerLeftEnd);
        InvalidateDocument(BandStrip());
    } else {
        return;
    }
    itemDuration_ = 0;
    InvalidateDocument(BandStrip());
    RangeChanged();
}

// Moves the start and holds the end fixed, so the duration is worked out anew from the end taken
// beforehand. A start past the end is refused; DragTo has swapped the edges by then.
void TwBusyView::DragStart(const tools::DateTime& at) {
    const tools::DateTime end = AddDurationToDateTime(itemStart_, itemDuration_);
    if (at == itemStart_ || at > end) return;
    const gui::Rect before = BandStrip();
    itemStart_ = at;
    itemDuration_ = DurationBetween(at, end);
    InvalidateRangeChange(before, BandStrip());
    RangeChanged();
}

// Moves the end by changing the duration alone. A time before the start is ignored, which keeps
// the duration from turning negative.
void TwBusyView::DragEnd(const tools::DateTime& at) {
    if (at < itemStart_) return;
    const TwDuration duration = DurationBetween(itemStart_, at);
    if (duration == itemDuration_) return;
    const gui::Rect before = BandStrip();
    itemDuration_ = duration;
    InvalidateRangeChange(before, BandStrip());
    RangeChanged();
}

// Shifts the whole range with its duration unchanged. A press in the rows uses it too, to bring
// the start to the pointer.
void TwBusyView::DragRange(const tools::DateTime& at) {
    if (at == itemStart_) return;
    const gui::Rect before = BandStrip();
    itemStart_ = at;
    InvalidateRangeChange(before, BandStrip());
    RangeChanged();
}

// The edge drags use it too: the edge that stays adds a 6-pixel strip of its
// own, which keeps one repaint rule for all three drags.
void TwBusyView::InvalidateRangeChange(const gui::Rect& before, const gui::Rect& after) {
    // Strips that do not overlap share no pixels worth keeping, so each is repainted whole.
    if (before.IsEmpty() || after.IsEmpty() || before.right < after.left || after.right < before.left) {
        InvalidateDocument(before);
        InvalidateDocument(after);
        return;
    }
    const int32_t top = std::min(before.top, after.top);
    const int32_t bottom = std::max(before.bottom, after.bottom);
    // Where old and new overlap, only the parts around the moved edges change. Going from 100..200
    // to 130..230 repaints 100..135 and 195..230 and leaves the middle as it is.
    InvalidateDocument({std::min(before.left, after.left), top, std::max(before.left, after.left) + 5, bottom});
    InvalidateDocument({std::min(before.right, after.right) - 5, top, std::max(before.right, after.right), bottom});
}

// Starts from half the repeat time and takes a tenth of that off for each full 6 pixels of
// distance. With a repeat time of 100, a distance of 30 gives 50 - 5 * 50 / 10 = 25; from 60
// pixels on the result stays at the minimum of 1.
uint32_t TwBusyView::AutoScrollInterval(int32_t distance, uint32_t repeatTime) {
    const int64_t half = repeatTime / 2;
    const int64_t interval = half - (static_cast<int64_t>(std::max(0, distance) / 6) * half) / 10;
    return static_cast<uint32_t>(std::max<int64_t>(1, interval));
}

// One tick of a drag held beyond the left or right side: it moves the dragged edge one raster step
// past the window's edge, scrolls after it and sets the timer for the next tick. A pointer back
// inside the width returns early and leaves the timer unset, as Tracking drags directly from
// there.
void TwBusyView::AutoScroll() {
    if (dragState_ == kNoDrag) return;
    int32_t distance = 0;
    int32_t direction = 0;
    if (pointer_.x < 0) {
        distance = -pointer_.x;
        direction = -1;
    } else if (pointer_.x >= axis_.windowWidth) {
        distance = pointer_.x - axis_.windowWidth + 1;
        direction = 1;
    } else {
        return;
    }
    const int32_t step = axis_.StepSeconds();
    const tools::DateTime at =
        direction < 0 ? AddDurationToDateTime(axis_.DateTimeFromX(axis_.VisibleLeft(), false), -step)
                      : AddDurationToDateTime(axis_.EdgeDateTime(false), step);
    DragTo(at);
    window_.Update();
    // When the period has no slot left in this direction, the view turns to the next or previous
    // period, so a drag can run on without limit.
    if (axis_.ClampSlotScroll(direction) != 0) {
        ScrollSlots(direction);
    } else {
        MovePeriod(direction * 7 * axis_.weeksShown);
    }
    // A pointer above or below the window does not scroll the rows here; its distance only makes
    // the ticks faster.
    int32_t vertical = 0;
    if (pointer_.y < 0) {
        vertical = -pointer_.y;
    } else if (pointer_.y >= axis_.windowHeight) {
        vertical = pointer_.y - axis_.windowHeight + 1;
    }
    autoScrollTimer_.SetTimeout(AutoScrollInterval(std::max(distance, vertical), gui::GetMouseRepeatTime()));
    autoScrollTimer_.Start();
}

namespace {
// The horizontal scroll bar is in use while the period is wider than the window.
bool ScrollsSideways(const TwBusyViewAxis& axis) {
    return axis.TotalSlots() > axis.VisibleSlots();
}
// Rows scroll once scrolled, or while the last one ends below the bottom bar's top.
bool ScrollsRows(const TwBusyViewAxis& axis, size_t rows) {
    // Once scrolled, the rows must be able to scroll back, even if those that remain would fit the
    // window.
    if (axis.firstVisibleRow > 0) return true;
    return rows > 0 && axis.RowTop(static_cast<int32_t>(rows) - 1) + axis.rowHeight > axis.ContentBottom();
}
}  // namespace

// Handles the context menu, the wheel and automatic scrolling. Sideways movement is done here,
// while upright movement is passed to verticalTarget_, so that the participant list and the rows
// stay on the same line.
void TwBusyView::Command(const gui::CommandEvent& command) {
    if (command.code == gui::kCommandContextMenu) {
        TwCommandMenu menu(this, TwResId(kMenuId));
        menu.Execute(window_, {command.x, command.y});
    } else if (command.code == gui::kCommandWheel && command.mode == gui::kWheelScroll) {
        if ((command.flags & gui::kWheelHorizontal) != 0) {
            // Dropped while the whole period fits the window.
            if (ScrollsSideways(axis_)) ScrollSlots(-command.delta);
        } else if (!verticalTarget_.IsEmpty()) {
            // The upright wheel turns the rows, which the participant list beside owns.
            gui::PassWheelTo(verticalTarget_, command);
        }
    } else if (command.code == gui::kCommandStartAutoScroll) {
        // Only directions in which something can move are offered; with none of them automatic
        // scrolling is not started.
        uint16_t directions = ScrollsSideways(axis_) ? gui::kAutoScrollHorizontal : 0;
        if (ScrollsRows(axis_, rows_.size())) directions |= gui::kAutoScrollVertical;
        if (directions != 0) (void)gui::StartAutoScroll(window_, {command.x, command.y}, directions);
    } else if (command.code == gui::kCommandAutoScroll) {
        if ((command.flags & gui::kAutoScrollHorizontal) != 0 && ScrollsSideways(axis_)) ScrollSlots(command.deltaX);
        if ((command.flags & gui::kAutoScrollVertical) != 0 && !verticalTarget_.IsEmpty()) {
            // The target gets a copy with the sideways part removed, since that part has just been
            // applied to this view.
            gui::CommandEvent rows = command;
            rows.deltaX = 0;
            rows.flags = gui::kAutoScrollVertical;
            (void)gui::PassCommandTo(verticalTarget_, rows);
        }
    }
}

// ---- the options command ----

namespace {
// Matches the name anywhere in the URL, so text before or after it does not matter.
bool IsOptionsCommand(const binding::UString& url) {
    return url.View().find(u"TwV_BusyWindowOptions") != std::u16string_view::npos;
}
}  // namespace

void TwBusyView::Execute(const UString& url) {
    if (!IsOptionsCommand(url)) return;
    const TwHookRegistry::BusyWindowOptionsDialog& dialog = TwHookRegistry::Get().GetBusyWindowOptionsDialog();
    if (!dialog) return;
    // The dialog works on a copy filled from the view. The copy is applied only on result 1, and
    // ApplyOptions still turns it away if the axis cannot hold it.
    TwBusyWindowOptions record;
    StoreOptions(record);
    if (dialog(window_, dataView_, record) == 1) ApplyOptions(record);
}

void TwBusyView::GetState(TwCommandState& state) {
    if (!IsOptionsCommand(state.URL)) return;
    state.Enabled = true;
    InsertBool(state.Value, false);
}

// Null tells the caller that this view does not serve the command.
TwCommandDispatcher* TwBusyView::QueryDispatch(const TwDispatchRequest& request) {
    return IsCommand(request.URL, UString(kOptionsCommand)) ? this : nullptr;
}

// ---- document coordinates ----

gui::Point TwBusyView::Origin() const {
    // The document point shown at the window's top left corner. With two 18-pixel rows scrolled
    // away its y is 36, which is also where PaintHeaders puts the header, so the header stays at
    // the top of the window.
    return {axis_.VisibleLeft(), axis_.rowHeight * axis_.firstVisibleRow};
}

gui::Rect TwBusyView::ToWindow(gui::Rect rect) const {
    const gui::Point origin = Origin();
    return Shifted(rect, {-origin.x, -origin.y});
}

void TwBusyView::InvalidateDocument(const gui::Rect& rect) {
    // An empty rectangle is dropped here, so callers may pass whatever the axis gives for times
    // out of sight.
    if (!rect.IsEmpty()) window_.Invalidate(ToWindow(rect));
}

// The band of the edited range with 2 pixels more on each side. It reflects the members at the
// moment of the call, hence the pairs of calls around a change.
gui::Rect TwBusyView::BandStrip() const {
    const gui::Rect band = axis_.BandRect(itemStart_, AddDurationToDateTime(itemStart_, itemDuration_));
    return {band.left - 2, band.top, band.right + 2, band.bottom};
}

// ---- painting ----

void TwBusyView::FillDocument(gui::OutputDevice& device, const gui::Rect& rect, gui::Color color) {
    if (rect.IsEmpty()) return;
    device.SetFillColor(color);
    device.FillRect(ToWindow(rect));
}

void TwBusyView::LineDocument(gui::OutputDevice& device, gui::Point from, gui::Point to, const gui::Rect& area,
                              gui::Color color) {
    // Only horizontal and vertical lines are drawn here.
    const bool clipped =
        from.y == to.y ? ClipHorizontalLine(from, to, area) : ClipVerticalLine(from, to, area);
    if (!clipped) return;
    const gui::Point origin = Origin();
    device.SetLineColor(color);
    device.DrawLine({from.x - origin.x, from.y - origin.y}, {to.x - origin.x, to.y - origin.y});
}

// Paints from back to front: headers, summary row, participant rows, the empty space below them,
// and the range markers on top. The bottom bar is left out, since its buttons and scroll bar are
// windows of their own.
void TwBusyView::OnPaint(gui::OutputDevice& device, const gui::Rect& area) {
    gui::Rect visible = area;
    visible.bottom = std::min(visible.bottom, axis_.ContentBottom());
    if (!visible.IsEmpty()) {
        const gui::Point origin = Origin();
        gui::Rect doc = Shifted(visible, origin);
        PaintHeaders(device, doc);
        PaintSummaryRow(device, doc);
        gui::Rect rows = doc;
        // Rows scrolled up lie behind the header and the summary row in the document; cutting the
        // area here keeps them from painting over both.
        rows.top = std::max(rows.top, axis_.RowsTop());
        if (!rows.IsEmpty()) {
            for (size_t i = 0; i < rows_.size(); ++i) PaintRow(device, rows, i);
        }
        const int32_t below = axis_.RowTop(static_cast<int32_t>(rows_.size())) + 1;
        FillDocument(device,
                     Intersection({axis_.VisibleLeft(), std::max(below, axis_.RowsTop()),
                                   axis_.VisibleLeft() + axis_.windowWidth - 1, origin.y + axis_.ContentBottom()},
                                  doc),
                     empty_);
        PaintMarkers(device, doc);
    }
    scrollBar_.Show();
}

void TwBusyView::PaintHeaders(gui::OutputDevice& device, const gui::Rect& area) {
    const int32_t top = axis_.rowHeight * axis_.firstVisibleRow;
    const int32_t dayWidth = axis_.options.DeltaTimeCount * axis_.slotWidth;
    // An area wholly below the header needs none of the work that follows.
    if (area.top > top + axis_.HeaderHeight() - 1) return;
    tools::Date day = axis_.FirstShownWorkDay();
    auto columnX = [&](tools::Date d) { return axis_.WorkDayColumn(d) * dayWidth; };
    while (columnX(day) + dayWidth - 1 < area.left) {
        // The last shown day is its own successor, which ends this loop and the one below.
        const tools::Date next = axis_.NextShownWorkDay(day);
        if (next == day) return;
        day = next;
    }
    for (;;) {
        const int32_t x = columnX(day);
        if (x > area.right) break;
        const gui::Rect cell{x, top, x + dayWidth - 1, top + axis_.dayHeaderHeight - 1};
        if (!Intersection(cell, area).IsEmpty()) {
            device.SetFillColor(base_);
            device.SetLineColor(base_);
            device.DrawRect(ToWindow(cell));
            // A day scrolled partly out of sight writes its date in what is
            // left of it, shorter when that is narrow.
            const gui::Rect label = axis_.DayLabelRect(x, dayWidth);
            uint16_t form = headerForm_;
            std::string text;
            // The form found for a partly hidden day stays local, as it may be shorter than the
            // others need. The form of a fully visible day is kept in headerForm_, so the days
            // after it are written the same way.
            if (label.GetWidth() < dayWidth) {
                text = FormatDayHeader(form, day, label.GetWidth() - textOffset_.x, device, headerForm_);
            } else {
                text = FormatDayHeader(form, day, dayWidth, device, headerForm_);
                headerForm_ = form;
            }
            device.SetTextColor(highlight_);
            if (!label.IsEmpty()) device.DrawText(ToWindow(Shifted(label, textOffset_)), text, kCellTextStyle);
            PaintCellSeparator(device, cell);
            PaintCellEdges(device, cell);
        }
        // Outside the test for the day's cell: the area may miss the date line and still touch the
        // hours below it.
        PaintTimeScale(device, area, day, x);
        const tools::Date next = axis_.NextShownWorkDay(day);
        if (next == day) break;
        day = next;
    }
}

void TwBusyView::PaintTimeScale(gui::OutputDevice& device, const gui::Rect& area, tools::Date /*day*/, int32_t x) {
    for (int32_t k = 0; k < axis_.options.DeltaTimeCount; ++k) {
        const gui::Rect cell = axis_.TimeScaleCell(x, k);
        if (Intersection(cell, area).IsEmpty()) continue;
        device.SetFillColor(base_);
        device.SetLineColor(base_);
        device.DrawRect(ToWindow(cell));
        device.SetTextColor(highlight_);
        device.DrawText(ToWindow(Shifted(axis_.HourLabelRect(x, k), {textOffset_.x, textOffset_.y})),
                        FormatHourLabel(axis_.SlotStartTime(k)), kCellTextStyle);
        PaintCellSeparator(device, cell);
        PaintCellEdges(device, cell);
    }
}

// A dark and a light line side by side at the cell's left edge, 3 pixels short at both ends, make
// a groove between neighbouring cells.
void TwBusyView::PaintCellSeparator(gui::OutputDevice& device, const gui::Rect& cell) {
    const gui::Rect all{cell.left, cell.top, cell.left + 1, cell.bottom};
    LineDocument(device, {cell.left, cell.top + 3}, {cell.left, cell.bottom - 3}, all, grid_);
    LineDocument(device, {cell.left + 1, cell.top + 3}, {cell.left + 1, cell.bottom - 3}, all, mark_);
}

// The outer lines frame the cell at top and bottom; the light line inside the top and the dark one
// inside the bottom make it look raised. They come after the separator.
void TwBusyView::PaintCellEdges(gui::OutputDevice& device, const gui::Rect& cell) {
    LineDocument(device, {cell.left, cell.top}, {cell.right, cell.top}, cell, highlight_);
    LineDocument(device, {cell.left, cell.bottom}, {cell.right, cell.bottom}, cell, highlight_);
    LineDocument(device, {cell.left, cell.top + 1}, {cell.right, cell.top + 1}, cell, mark_);
    LineDocument(device, {cell.left, cell.bottom - 1}, {cell.right, cell.bottom - 1}, cell, grid_);
}

void TwBusyView::PaintSummaryRow(gui::OutputDevice& device, const gui::Rect& area) {
    const gui::Rect rect = Intersection(axis_.RowRect(TwBusyViewAxis::kSummaryRow, true), area);
    if (rect.IsEmpty()) return;
    // Only the left and right of the band are used in the rows; top and bottom come from the row
    // itself.
    const gui::Rect band = axis_.BandRect(itemStart_, AddDurationToDateTime(itemStart_, itemDuration_));
    FillDocument(device, rect, mark_);
    FillDocument(device, Intersection({band.left, rect.top, band.right, rect.bottom}, rect), grid_);
    // The grid gets the whole row as well as the clipped part, so the lines stand in the same
    // places however small the repainted area is.
    PaintGridLines(device, axis_.RowRect(TwBusyViewAxis::kSummaryRow, true), rect);
    PaintBusyRanges(device, rect, TwBusyViewAxis::kSummaryRow, combined_);
}

void TwBusyView::PaintRow(gui::OutputDevice& device, const gui::Rect& area, size_t index) {
    const int32_t row = static_cast<int32_t>(index);
    const gui::Rect whole = axis_.RowRect(row, true);
    const gui::Rect rect = Intersection(whole, area);
    if (rect.IsEmpty()) return;
    const TwBusyViewRow& data = *rows_[index];
    const bool valid = data.GetBusyRanges().IsValid();
    PaintRowBackground(device, rect, area, data);
    // A row whose busy ranges are not valid is hatched and gets no bars, so missing data does not
    // look like free time.
    if (!valid) PaintHatch(device, rect);
    PaintGridLines(device, whole, rect);
    if (valid) PaintBusyRanges(device, rect, row, data.GetBusyRanges().GetRanges());
}

void TwBusyView::PaintRowBackground(gui::OutputDevice& device, const gui::Rect& rect, const gui::Rect& area,
                                    const TwBusyViewRow& row) {
    const gui::Rect band = axis_.BandRect(itemStart_, AddDurationToDateTime(itemStart_, itemDuration_));
    const gui::Rect inside = Intersection({band.left, rect.top, band.right, rect.bottom}, rect);
    // The layers build on each other: the plain row, the edited range over it, then each work
    // time, and a fourth colour where work time and range overlap.
    FillDocument(device, rect, base_);
    FillDocument(device, inside, highlight_);
    if (!row.GetBusyRanges().IsValid()) return;
    // Work-time marks: every type-1 entry on every shown work day in reach.
    const int32_t dayWidth = axis_.options.DeltaTimeCount * axis_.slotWidth;
    for (const TwTimeModifier& modifier : row.GetWorkTimes().GetTimeModifiers()) {
        for (tools::Date day = axis_.FirstShownWorkDay();;) {
            const int32_t x = axis_.WorkDayColumn(day) * dayWidth;
            // Days run from left to right, so the first one beyond the area ends the walk for this
            // entry.
            if (x > area.right) break;
            if (x + dayWidth - 1 >= area.left) {
                const gui::Rect mark = Intersection(
                    {axis_.XFromDateTime(tools::DateTime(day, modifier.StartTime), true), rect.top,
                     axis_.XFromDateTime(tools::DateTime(day, modifier.EndTime), false), rect.bottom},
                    rect);
                FillDocument(device, mark, mark_);
                FillDocument(device, Intersection(mark, inside), grid_);
            }
            const tools::Date next = axis_.NextShownWorkDay(day);
            if (next == day) break;
            day = next;
        }
    }
}

void TwBusyView::PaintHatch(gui::OutputDevice& device, const gui::Rect& rect) {
    device.SetLineColor(kHatchColor);
    const int32_t height = rect.GetHeight();
    // Lines x + y = c on a fixed grid of the document, so they do not
    // wander while the view scrolls.
    int32_t c = rect.left + rect.top;
    // Rounds c down to a multiple of the distance, for negative values too, where % alone would
    // round up. With a distance of 8, 21 becomes 16 and -3 becomes -8.
    c -= ((c % kHatchDistance) + kHatchDistance) % kHatchDistance;
    for (; c <= rect.right + rect.bottom; c += kHatchDistance) {
        // Points (x, c - x) with x and c - x inside the rectangle.
        const int32_t x0 = std::max(rect.left, c - rect.bottom);
        const int32_t x1 = std::min(rect.right, c - rect.top);
        if (x0 > x1 || height <= 0) continue;
        const gui::Rect w0 = ToWindow({x0, c - x0, x0, c - x0});
        const gui::Rect w1 = ToWindow({x1, c - x1, x1, c - x1});
        device.DrawLine({w0.left, w0.top}, {w1.left, w1.top});
    }
}

void TwBusyView::PaintGridLines(gui::OutputDevice& device, const gui::Rect& rowRect, const gui::Rect& area) {
    const gui::Rect band = axis_.BandRect(itemStart_, AddDurationToDateTime(itemStart_, itemDuration_));
    LineDocument(device, {rowRect.left, rowRect.bottom}, {rowRect.right, rowRect.bottom}, area, grid_);
    LineDocument(device, {band.left, rowRect.bottom}, {band.right, rowRect.bottom}, area, mark_);
    const int32_t w = axis_.slotWidth;
    // Starts at the slot border at or before the row's left side: with a left side of 70 and
    // 30-pixel slots the loop begins at 60, skips it, and draws the first line at 90.
    for (int32_t x = rowRect.left / w * w; x <= rowRect.right; x += w) {
        if (x < rowRect.left) continue;
        // Lines inside the edited range are drawn in the light colour, to stand out against the
        // darker band.
        const bool inside = x >= band.left && x <= band.right;
        LineDocument(device, {x, rowRect.top}, {x, rowRect.bottom}, area, inside ? mark_ : grid_);
    }
}

void TwBusyView::PaintMarkers(gui::OutputDevice& device, const gui::Rect& area) {
    // Both ends are marked, also for a range of zero length, where the two markers fall on the
    // same place.
    for (const tools::DateTime& at : {itemStart_, AddDurationToDateTime(itemStart_, itemDuration_)}) {
        const gui::Rect marker = Intersection(axis_.MarkerRect(at), area);
        if (marker.IsEmpty()) continue;
        device.SetFillColor(highlight_);
        device.SetLineColor(highlight_);
        device.DrawRect(ToWindow(marker));
    }
}

void TwBusyView::PaintBusyRanges(gui::OutputDevice& device, const gui::Rect& area, int32_t row,
                                 const TwBusyRangeList& ranges) {
    // One list per drawn type, drawn at once: 2, then 3, then 4 on top.
    static constexpr uint16_t kDrawnTypes[] = {2, 3, 4};
    TwRectangleList bars[3] = {{16, 16}, {16, 16}, {16, 16}};
    for (const TwBusyRange* range : ranges) {
        // Ranges of another type get no bar, though they stay in the list.
        const auto* type = std::find(std::begin(kDrawnTypes), std::end(kDrawnTypes), range->BusyType);
        if (type == std::end(kDrawnTypes)) continue;
        const gui::Rect bar = Intersection(axis_.BusyRangeRect(*range, row), area);
        if (bar.IsEmpty()) continue;
        TwRectangleList& list = bars[type - kDrawnTypes];
        if (!list.Insert(ToWindow(bar), list.Count())) break;
    }
    // Drawing type by type decides which colour wins where bars overlap: a type 4 bar covers a
    // type 2 bar whatever their order in the list.
    for (size_t i = 0; i < 3; ++i) bars[i].Draw(GetBusyTypeColor(kDrawnTypes[i]), device);
}
