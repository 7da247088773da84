/*
 * Hosts one calendar view at a time, a day view, a month view or an event list, and swaps them as
 * the mode changes. Commands, wheel steps and selections in the small calendar end either in a
 * call on the present view or in a rebuild. A rebuild retires the old view, lets MakeView choose
 * the next from viewMode_ and has PlaceView show it, so the mode must be written and the old dates
 * read before it starts. Retired views are freed later by a posted event.
 */
#include "client/views/common/TwEventViewComponent.h"

#include <algorithm>
#include <string>

#include "client/browsers/TwCalendarControl.h"
#include "client/browsers/TwEventBrowser.h"
#include "client/frame/CDateList.h"
#include "client/frame/RunDeleteFilterMacro.h"
#include "client/frame/TwCommandState.h"
#include "client/frame/TwGotoDateDialog.h"
#include "client/frame/WeekArithmetic.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHelpIdMap.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwKeyValueList.h"
#include "client/views/common/TwCalendarView.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/window_follow.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::UString;
using tools::Date;

bool Contains(const UString& url, const char16_t* part) { return url.Find(UString(part)) >= 0; }

bool IsShown(const CDateList& shown, Date date) {
    const auto dates = shown.Dates();
    return std::find(dates.begin(), dates.end(), date) != dates.end();
}

bool SameDates(const CDateList& a, const CDateList& b) {
    return std::ranges::equal(a.Dates(), b.Dates());
}

bool AreConsecutiveDays(const CDateList& dates) {
    for (uint16_t i = 1; i < dates.Count(); ++i)
        if (dates.At(i) - dates.At(i - 1) != 1) return false;
    return true;
}

}  // namespace

TwEventViewComponent::TwEventViewComponent(TwFrame& parent, const gui::Window& hosting, const UString& name,
                                           LocalDataViewRef dataView)
    : TwChildFrame(parent, nullptr, hosting, name, std::move(dataView)), hosting_(hosting) {
    // The chain is given the address of a member, so the destructor has to take it out again.
    parent.GetSharedDispatchChain().Push(&provider_);
}

TwEventViewComponent::~TwEventViewComponent() {
    if (TwFrame* parent = GetParent()) parent->GetSharedDispatchChain().Remove(&provider_);
    // The posted lambda holds this, so a pending event must not outlive the component.
    if (freeEvent_ != 0) (void)gui::Application::RemoveUserEvent(freeEvent_);
    // Without saving their selection: the component goes with it.
    dayView_.reset();
    monthView_.reset();
    eventBrowser_.reset();
    retired_.clear();
}

void TwEventViewComponent::Setup(const UString& calendarUid, uint16_t* modeStore) {
    calendarUid_ = calendarUid;
    SetViewModeStore(modeStore);
}

void TwEventViewComponent::SetViewModeStore(uint16_t* modeStore) {
    // The pointer is kept and written by later SetViewModeValue calls, so the value behind it must
    // live as long as it is set here. Null stops the saving and leaves the mode as it is.
    modeStore_ = modeStore;
    if (modeStore_ == nullptr) return;
    // A stored mode that names no view would leave nothing to show.
    viewMode_ = *modeStore_ < kModeCount ? static_cast<uint8_t>(*modeStore_) : kDay;
}

void TwEventViewComponent::GetViewModeName(UString& out) const {
    out = UString(kModeNames[viewMode_ < kModeCount ? viewMode_ : kDay]);
}

void TwEventViewComponent::SetViewModeValue(uint16_t mode) {
    viewMode_ = static_cast<uint8_t>(mode);
    if (modeStore_ != nullptr) *modeStore_ = mode;
}

void TwEventViewComponent::ModeChanged() {
    InvalidateModeCommands();
    if (modeChanged_) modeChanged_(modeStore_);
}

void TwEventViewComponent::InvalidateModeCommands() {
    for (const char16_t* name : kModeNames) Invalidate(UString(std::u16string(kCommandPrefix) + name));
}

void TwEventViewComponent::StepViewMode(const gui::Event& event) {
    // Only a wheel gesture steps. A negative delta goes to the next mode, a positive one to the
    // previous, without wrapping: at mode 0 a positive delta does nothing.
    if ((event.command.flags & gui::kWheelGesture) == 0) return;
    const int32_t delta = event.command.delta;
    uint8_t mode = viewMode_;
    if (delta < 0 && mode + 1 < kModeCount) ++mode;
    else if (delta > 0 && mode > 0) --mode;
    if (mode != viewMode_) SetViewMode(mode, true);
}

// ---- views ----

void TwEventViewComponent::SetViewMode(uint16_t mode, bool update) {
    // Going from kDay to kWeek keeps the day view and asks it to switch; going from kWeek to
    // kMonth needs a rebuild.
    if (NeedsNewView(mode)) {
        SetViewModeValue(mode);
        CDateList dates(0, 5);
        // The dates are read while the old view still exists and carried into the new one; without
        // dates the new one opens on today.
        GetShownDates(dates);
        if (dates.Count() == 0) (void)dates.Insert(Date::Today(), 0);
        BuildView(dates, update);
        ModeChanged();
    } else if (TwEventViewInterface* view = GetShownView()) {
        view->SetViewMode(mode);
    }
}

bool TwEventViewComponent::NeedsNewView(uint16_t mode) const {
    switch (mode) {
        case kDay:
        case kWeek:
        case kMultiDay: return dayView_ == nullptr;
        case kMonth:
        case kMultiWeek: return monthView_ == nullptr;
        case kEventBrowser: return eventBrowser_ == nullptr;
        default: return false;
    }
}

TwEventViewInterface* TwEventViewComponent::GetShownView() const {
    // At most one of the three pointers is set, because each MakeView follows a DestroyViews.
    if (dayView_ != nullptr) return dayView_.get();
    if (monthView_ != nullptr) return monthView_.get();
    if (eventBrowser_ != nullptr) return eventBrowser_.get();
    return nullptr;
}

gui::Window TwEventViewComponent::GetViewWindow() const {
    if (dayView_ != nullptr) return dayView_->GetWindow();
    if (monthView_ != nullptr) return monthView_->GetWindow();
    if (eventBrowser_ != nullptr) return eventBrowser_->GetBrowseBox().GetWindow();
    return gui::Window();
}

void TwEventViewComponent::BuildView(const CDateList& dates, bool update) {
    // Focus is read before the old window is hidden, since hiding it may lose the focus.
    // Repainting stays off until PlaceView, so the gap between the views is not drawn.
    const bool hadFocus = hosting_.ContainsFocus();
    gui::SetRepaint(hosting_, false);
    DestroyViews();
    MakeView(dates, update);
    PlaceView(hadFocus, true);
}

void TwEventViewComponent::DestroyViews() {
    TwEventViewInterface* shown = GetShownView();
    if (shown == nullptr) return;
    shown->SaveSelection(selection_);
    gui::Window window = GetViewWindow();
    if (!window.IsEmpty()) window.Show(false);
    shown->SetOwner(nullptr);
    // The view may be the one whose handler runs now (a wheel step, a menu
    // command): it is freed once that handler returned.
    Retired retired;
    // Moving the pointers out leaves them null, so GetShownView finds no view until MakeView sets
    // one.
    retired.view = dayView_ != nullptr ? std::move(dayView_) : std::move(monthView_);
    retired.browser = std::move(eventBrowser_);
    retired_.push_back(std::move(retired));
    // One event serves all views retired before it runs. It clears freeEvent_ first, so a view
    // retired during the freeing posts a new event.
    if (freeEvent_ == 0) {
        freeEvent_ = gui::Application::PostUserEvent([this](uint32_t) {
            freeEvent_ = 0;
            FreeRetired();
        });
    }
}

void TwEventViewComponent::FreeRetired() {
    // A view's destructor may reach the component again.
    std::vector<Retired> retired = std::move(retired_);
    // The member is emptied before anything is destroyed, so a view retired by a destructor lands
    // in retired_ and not in the vector being cleared.
    retired_.clear();
    retired.clear();
}

void TwEventViewComponent::MakeView(const CDateList& dates, bool update) {
    const TwHookRegistry& hooks = TwHookRegistry::Get();
    switch (viewMode_) {
        case kDay:
        case kWeek:
        case kMultiDay:
            if (hooks.GetDayViewMaker())
                dayView_ = hooks.GetDayViewMaker()(*this, hosting_, GetLocalDataView(), calendarUid_, dates, viewMode_,
                                                   update);
            if (dayView_ != nullptr) dayView_->SetOwner(this);
            break;
        case kMonth:
        case kMultiWeek:
            if (hooks.GetMonthViewMaker())
                monthView_ = hooks.GetMonthViewMaker()(*this, hosting_, GetLocalDataView(), calendarUid_, dates,
                                                       viewMode_, update);
            if (monthView_ != nullptr) monthView_->SetOwner(this);
            break;
        case kEventBrowser: {
            // flags stays 1 without a data view or when the query throws, and becomes 3 only when
            // the access mode is exactly 1.
            uint16_t flags = 1;
            if (LocalDataView* view = GetLocalDataView().object) {
                try {
                    if (view->getAccessMode(UString(kBrowserContainer), calendarUid_) == 1) flags = 3;
                } catch (const binding::Exception& e) {
                    tools::Diagnose(tools::DiagnosticLevel::kWarning, "views",
                                    "the calendar's rights cannot be read: " + binding::Narrow(e.Message()));
                }
            }
            // The event style options hold the list's layout; a frame's own
            // holder may too.
            TwObject* style = GetStyleOptions();
            // The first TwBrowserConfig found wins: the style options, then the frame's holder,
            // then the component's own. An object of another type counts as absent because the
            // cast gives null.
            auto* config = dynamic_cast<TwBrowserConfig*>(
                style != nullptr ? style->GetSubObject(UString(kBrowserConfigName)) : nullptr);
            if (config == nullptr) {
                config = dynamic_cast<TwBrowserConfig*>(
                    FindOptions(UString(kBrowserConfigName), TwFrame::OptionSlot::kHolder));
            }
            TwBrowserConfig& used = config != nullptr ? *config : ownBrowserConfig_;
            eventBrowser_ = std::make_unique<TwEventBrowser>(hosting_, flags, *this, UString(kBrowserContainer),
                                                             calendarUid_, used);
            eventBrowser_->SetOwner(this);
            eventBrowser_->Reinitialise();
            break;
        }
        default: break;
    }
}

void TwEventViewComponent::PlaceView(bool hadFocus, bool withHelp) {
    gui::Window window = GetViewWindow();
    // Repainting is turned on again below even when there is no window; otherwise the host would
    // stay frozen.
    if (!window.IsEmpty()) {
        gui::FollowOutputSize(window, hosting_);
        window.Show();
        if (withHelp) {
            const uint16_t id = TwClientSession::Get().GetHelpIdMap().Lookup(UString(kHelpName));
            if (id != 0) window.SetHelpId(id);
        }
        if (hadFocus) window.GrabFocus();
    }
    gui::SetRepaint(hosting_, true);
    hosting_.Update();
}

void TwEventViewComponent::ShowDate(Date date) {
    // Week and multi-day also change to kDay here, though their view object is kept and only given
    // the new date.
    const bool changed = viewMode_ != kDay;
    if (changed) SetViewModeValue(kDay);
    CDateList dates(1, 5);
    (void)dates.Insert(date, 0);
    if (dayView_ != nullptr) {
        dayView_->SetShownDates(dates);
    } else {
        const bool hadFocus = hosting_.ContainsFocus();
        gui::SetRepaint(hosting_, false);
        DestroyViews();
        MakeView(dates, true);
        PlaceView(hadFocus, false);
    }
    if (changed) ModeChanged();
}

void TwEventViewComponent::GetShownDates(CDateList& dates) {
    if (TwEventViewInterface* view = GetShownView()) view->GetShownDates(dates);
}

void TwEventViewComponent::GetFocusDate(Date& out) {
    CDateList dates(0, 5);
    GetShownDates(dates);
    out = dates.Count() > 0 ? dates.At(0) : Date::Today();
}

void TwEventViewComponent::GetSelectedItems(std::vector<UString>& uids, UString& path) {
    if (TwEventViewInterface* view = GetShownView()) view->GetSelectedItems(uids, path);
}

void TwEventViewComponent::AppendShownDates(std::vector<Date>& out) {
    TwCalendarView* view = dayView_ != nullptr ? dayView_.get() : monthView_.get();
    if (view == nullptr) return;
    CDateList dates(0, 16);
    view->GetDisplayedDates(dates);
    out.insert(out.end(), dates.Dates().begin(), dates.Dates().end());
}

void TwEventViewComponent::GotoDate(Date date) {
    if (monthView_ != nullptr) monthView_->GotoDate(date);
    else if (dayView_ != nullptr) dayView_->GotoDate(date);
}

void TwEventViewComponent::ReloadEventBrowser() {
    if (eventBrowser_ != nullptr) eventBrowser_->Reinitialise();
}

// ---- the small calendar ----

void TwEventViewComponent::FollowCalendarScroll(TwCalendarControl& calendar, Date previousFirst) {
    // Keeps the selection in sight after the calendar was scrolled: the start of the selection is
    // moved by the months scrolled, and further if that date is not shown; then the whole
    // selection is shifted by the difference in days and passed to the view.
    if (eventBrowser_ != nullptr || calendar.GetSelectedDateCount() == 0) return;
    const uint16_t firstWeekDay = calendar.GetFirstWeekDay();
    Date now = calendar.GetFirstShownDate();
    Date before = previousFirst;
    // A first row may begin in the month before: when 29 April is a Monday, its week ends on 5
    // May, so counting from week ends gives May.
    SetToWeekEnd(now, firstWeekDay);
    SetToWeekEnd(before, firstWeekDay);
    const int32_t months = MonthsBetween(now, before);
    if (months == 0) return;
    const bool back = months < 0;

    CDateList selected(0, 5);
    calendar.GetSelectedDates(selected);
    const Date shownFirst = calendar.GetFirstShownDate();
    const Date shownLast = calendar.GetLastShownDate();
    const auto isShown = [&](Date date) { return date >= shownFirst && date <= shownLast; };
    const Date first = selected.At(0);
    const Date last = selected.At(selected.Count() - 1);
    if (isShown(first) && isShown(last)) return;

    Date start = first;
    if (viewMode_ != kDay) SetToWeekEnd(start, firstWeekDay);
    const int32_t length = last - first;
    const int32_t step = back ? -1 : 1;
    // A selection longer than the shown days never fits: the search gives
    // up and the selection stays.
    bool found = false;
    Date moved;
    for (int32_t i = 0; i < kMaxMonthSteps && !found; ++i) {
        Date from = start;
        // Each try goes a month further the same way: with months 2 the tries are 2, 3, 4; with -2
        // they are -2, -3, -4. Going back, the end of the selection must fit as well.
        moved = AddMonthsKeepingWeekday(from, months + i * step, firstWeekDay);
        found = isShown(moved) && (!back || isShown(moved + length));
    }
    if (!found) return;
    for (int32_t i = 0; i < kMaxMonthSteps; ++i) {
        // Going forward, a start found on the very last shown day is taken back a month; an
        // earlier one stays.
        if (back ? !(moved < shownFirst) : moved < shownLast) break;
        Date from = moved;
        moved = AddMonthsKeepingWeekday(from, back ? 1 : -1, firstWeekDay);
    }

    int32_t shift = moved - start;
    // Outside the day mode a backward shift is cut to whole weeks so the weekdays stay: -31 / 7
    // gives -4, and the selection moves by -28 days.
    if (back && viewMode_ != kDay) shift = shift / 7 * 7;
    if (shift == 0) return;
    calendar.MoveSelection(shift);
    ShowCalendarSelection(false, calendar);
}

void TwEventViewComponent::ShowCalendarSelection(bool chooseLayout, TwCalendarControl& calendar) {
    if (eventBrowser_ != nullptr) return;
    TwCalendarView* view = dayView_ != nullptr ? dayView_.get() : monthView_.get();
    CDateList shown(0, 16);
    if (view != nullptr) view->GetDisplayedDates(shown);
    const uint16_t count = calendar.GetSelectedDateCount();
    // A selection that cannot be shown is replaced in the calendar by the dates the view has, so
    // the two agree.
    if (count == 0 || (monthView_ != nullptr && count > kMonthViewMaxDates)) {
        calendar.SetSelectedDates(shown, 0);
        return;
    }
    CDateList selected(0, 16);
    calendar.GetSelectedDates(selected);
    if (chooseLayout) {
        uint8_t mode = viewMode_;
        // From a month view, two to six days in a row open the day view, unless they are what is
        // shown already; from a day view, more than kDayViewMaxDates open the month view. Other
        // selections keep the mode.
        if (monthView_ != nullptr && count >= 2 && count <= 6 && AreConsecutiveDays(selected) &&
            !SameDates(selected, shown))
            mode = kDay;
        else if (dayView_ != nullptr && count > kDayViewMaxDates)
            mode = kMonth;
        if (mode != viewMode_) {
            SetViewModeValue(mode);
            BuildView(selected, true);
            ModeChanged();
            // The local view now points to a retired object, so nothing below may run.
            return;
        }
    }
    if (view == nullptr) return;
    // Ctrl at the click toggles one date; the click put the cursor on it.
    if (count > 1 || calendar.IsCtrlHeld()) {
        // With 3, 4 and 5 shown, Ctrl on the 4th leaves 3 and 5 selected: the cursor date is shown
        // and both lists begin with 3, so the 4th is removed. Ctrl on the 3rd leaves 4 and 5; the
        // first dates differ, so the selection is set as a whole.
        const Date current = calendar.GetCursorDate();
        if (IsShown(shown, current) && shown.Count() > 0 && selected.At(0) == shown.At(0))
            view->RemoveShownDate(current);
        else
            view->SetShownDates(selected);
    } else if (shown.Count() == 0 || selected.At(0) != shown.At(0)) {
        GotoDate(selected.At(0));
    }
}

// ---- commands ----

int8_t TwEventViewComponent::ModeOfCommand(const UString& base) const {
    for (uint8_t mode = 0; mode < kModeCount; ++mode)
        if (IsCommand(base, UString(std::u16string(kCommandPrefix) + kModeNames[mode])))
            return static_cast<int8_t>(mode);
    return -1;
}

TwCommandDispatcher* TwEventViewComponent::QueryComponentDispatch(const TwDispatchRequest& request) {
    const UString& url = request.URL;
    // GotoDate does nothing for the event list, so these commands are refused while it is shown;
    // the others are taken in every mode.
    if (IsCommand(url, UString(kGotoToday)) || IsCommand(url, UString(kGotoDate)))
        return eventBrowser_ == nullptr ? this : nullptr;
    if (IsCommand(url, UString(kDeleteEvents)) || IsCommand(url, UString(kDeleteTasks))) return this;
    if (ModeOfCommand(TwKeyValueList(url).GetBaseUrl()) >= 0) return this;
    return nullptr;
}

void TwEventViewComponent::GetState(TwCommandState& state) {
    const int8_t mode = ModeOfCommand(TwKeyValueList(state.URL).GetBaseUrl());
    // Every mode says whether it is shown: a menu keeps a check nobody clears.
    if (mode >= 0) InsertBool(state.Value, mode == viewMode_);
    TwFrame::GetState(state);
}

void TwEventViewComponent::Execute(const UString& url) {
    const TwKeyValueList arguments(url);
    // An address with goto_ in it ends in this block, known or not, and does not reach the base
    // class.
    if (Contains(url, u"goto_")) {
        if (IsCommand(url, UString(kGotoToday))) {
            GotoDate(TwClientSession::GetShownToday());
        } else if (IsCommand(url, UString(kGotoDate))) {
            Date focus;
            // The dialog opens on the first shown date, or on today when none is shown; an answer
            // other than 1 changes nothing.
            GetFocusDate(focus);
            TwGotoDateDialog dialog(hosting_, focus.GetDate());
            if (dialog.IsSound() && dialog.Execute() == 1) GotoDate(Date(dialog.GetDate()));
        }
        return;
    }
    if (IsCommand(url, UString(kDeleteEvents)) || IsCommand(url, UString(kDeleteTasks))) {
        RunDeleteFilterMacro(IsCommand(url, UString(kDeleteEvents)));
        return;
    }
    const int8_t mode = ModeOfCommand(arguments.GetBaseUrl());
    if (mode >= 0) {
        SetViewMode(static_cast<uint16_t>(mode), true);
        return;
    }
    TwChildFrame::Execute(url);
}
