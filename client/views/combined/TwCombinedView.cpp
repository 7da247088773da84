/*
 * Hosts the task, event, calendar and search panes in one split window and answers the commands
 * that show, hide, print and configure them. The stored options drive the layout: a command or an
 * option notice changes them, SetVisibility has PlanCombinedLayout turn the mask into steps, and
 * RunLayoutStep carries these out, making the calendar and task browser when first needed. Moves
 * of the splitter write the sizes back into the same options. Calendars are replaced rather than
 * changed, and old ones are freed later from a posted event. Exceptions from the layout and the
 * commands end in ShowFailure.
 */
#include "client/views/combined/TwCombinedView.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "client/browsers/TwCalendarControl.h"
#include "client/browsers/TwEventBrowser.h"
#include "client/browsers/TwNewEntryBrowser.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/frame/CDateList.h"
#include "client/frame/RunDeleteFilterMacro.h"
#include "client/frame/RunPrint.h"
#include "client/frame/RunPrintDefault.h"
#include "client/frame/RunPrinterSetup.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwFilterOptions.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/options/TwUIConfiguration.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwAddressBook.h"
#include "client/session/TwHookRegistry.h"
#include "client/views/combined/TwItemSearchComponent.h"
#include "client/views/combined/TwPaneWindow.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "core/values/TwObject.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/db/database_engine.h"
#include "platform/db/identifiers.h"
#include "platform/db/table_address.h"
#include "platform/db/workspace.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"

using binding::UString;

namespace {

namespace Pane = TwComboViewPane;
namespace Item = TwCombinedItem;

constexpr const char16_t* kStartDate = u"startdate";
constexpr const char16_t* kTaskHelp = u"Window/Cmbview/Tasks";
constexpr const char16_t* kCalendarHelp = u"Window/Cmbview/Calendar";
constexpr const char16_t* kBeamerTarget = u"_beamer";

// The commands the view answers, and the Visibility bit each reports.
struct Command {
    const char16_t* url;
    // 0 for a command without a pane of its own; GetState then reports false, or reads the
    // calendar options for the two display switches.
    uint16_t bit;
};
// QueryDispatch offers the view only for addresses listed here, so a new branch in Execute needs a
// row as well.
constexpr Command kCommands[] = {
    {TwCombinedView::kAddressBook, Pane::kAddressBook},
    {TwCombinedView::kTasks, Pane::kTasks},
    {TwCombinedView::kEvents, Pane::kEvents},
    {TwCombinedView::kCalendar, Pane::kCalendar},
    {TwCombinedView::kShowWeeks, 0},
    {TwCombinedView::kShowEvents, 0},
    {TwCombinedView::kPrint, 0},
    {TwCombinedView::kPrinterSetup, 0},
    {TwCombinedView::kPrintDefault, 0},
    {TwCombinedView::kEditFiltersTask, 0},
    {TwCombinedView::kEditViewsTask, 0},
    {TwCombinedView::kEditFiltersEvent, 0},
    {TwCombinedView::kEditViewsEvent, 0},
    {TwCombinedView::kItemSearch, Pane::kItemSearch},
    {TwCombinedView::kDeleteVisibleTasks, 0},
};

// The options keep sizes in 16 bits: 70000 becomes 65535 and -5 becomes 0.
uint16_t ClampSize(int32_t size) {
    return static_cast<uint16_t>(std::clamp<int32_t>(size, 0, 0xFFFF));
}

}  // namespace

TwCombinedView::TwCombinedView(TwFrame& host, const UString& url)
    : TwFrameComponent(host), TwRunningOptionsListener(host.GetRunningOptionsState()), host_(host) {
    // The split window comes first because the four panes are its child windows, and the frames
    // and components after them live in those panes.
    split_ = std::make_unique<gui::SplitTreeWindow>(host.GetWindow(), kStyle);
    dataView_ = host.GetLocalDataView();
    url_.Parse(url);
    // Kept for the item forms that pass a date; nothing shows it yet.
    startDate_ = url_.GetValue(kStartDate);

    calendarPane_ = std::make_unique<TwPaneWindow>(split_->GetWindow());
    taskPane_ = std::make_unique<TwPaneWindow>(split_->GetWindow());
    eventPane_ = std::make_unique<TwPaneWindow>(split_->GetWindow());
    searchPane_ = std::make_unique<TwPaneWindow>(split_->GetWindow());

    taskFrame_ = std::make_unique<TwChildFrame>(host, nullptr, taskPane_->GetWindow(), u"tasks", dataView_);
    calendarFrame_ = std::make_unique<TwChildFrame>(host, nullptr, calendarPane_->GetWindow(), u"cal", dataView_);
    search_ = std::make_unique<TwItemSearchComponent>(host, *searchPane_, u"itemsearch", dataView_);
    events_ = std::make_unique<TwEventViewComponent>(host, eventPane_->GetWindow(), u"dayview", dataView_);

    host.SetKindFlags(1);
    // Needs the task and calendar frames and the event views made above, since it hands options to
    // them. Everything below reads options_, which is set here.
    LoadOptions();
    TwFrame* root = host.GetRoot();
    TwRunningOptionsState* state = root != nullptr ? root->GetRunningOptionsState() : nullptr;
    // The calendar comes from the root frame's environment, not from this frame's. Without a state
    // the empty id still goes to the data view to be resolved.
    calendarUid_ = state != nullptr ? state->GetEnvironment().CalendarUid : UString();
    if (dataView_.object != nullptr) calendarUid_ = dataView_.object->ResolveCalendarUid(calendarUid_);

    events_->Setup(calendarUid_, &options_->WhichEventView);
    // The callback holds a plain pointer to the search component; the destructor frees events_
    // before search_, so the pointer outlasts its user.
    events_->SetModeChangeCallback([search = search_.get()](uint16_t* store) { search->OnViewModeChanged(store); });

    host.AppendChild(taskFrame_.get());
    host.AppendChild(events_.get());
    host.AppendChild(calendarFrame_.get());
    host.AppendChild(search_.get());

    // The search keeps the target it was bound to for the view's life.
    search_->BindTarget(calendarUid_, (options_->Visibility & Pane::kEvents) != 0);

    try {
        // A failure here is shown instead of thrown on, so the constructor finishes and the view
        // exists with the panes laid out so far.
        SetVisibility(options_->Visibility);
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
    // The hosting frame hears the focus moving between the panes first, so
    // the pane's frame becomes the active one.
    split_->SetEventFilter([this](const gui::Event& event) { return host_.Notify(event); });
    split_->SetMoveHandler([this](uint16_t, int32_t) { SavePaneSizes(); });
    // Moves count from the first layout on.
    split_->ReportMoves(true);

    // Follows the stored mask: with the event pane hidden the task frame is the default, whether
    // or not its own pane is shown.
    host.SetDefaultChild((options_->Visibility & Pane::kEvents) != 0 ? static_cast<TwFrame*>(events_.get())
                                                                     : taskFrame_.get());
    gui::Window(split_->GetWindow()).Show();
    host.GetChain().Push(this);
}

// Takes things down from the inside out. The posted event goes first because its handler uses this
// object; then the children leave the host, the event views let go of the calendar before it is
// freed, components and frames go before the panes they live in, and the split window, parent of
// those panes, goes last.
TwCombinedView::~TwCombinedView() {
    if (freeEvent_ != 0) (void)gui::Application::RemoveUserEvent(freeEvent_);
    host_.RemoveChild(calendarFrame_.get());
    host_.RemoveChild(events_.get());
    host_.RemoveChild(taskFrame_.get());
    host_.RemoveChild(search_.get());
    host_.SetFilterOptions(nullptr);
    taskBrowser_.reset();
    events_->SetCalendarControl(nullptr);
    calendar_.reset();
    retiredCalendars_.clear();
    events_.reset();
    search_.reset();
    calendarFrame_.reset();
    taskFrame_.reset();
    searchPane_.reset();
    eventPane_.reset();
    taskPane_.reset();
    calendarPane_.reset();
    split_.reset();
}

// ---- options ----

void TwCombinedView::LoadOptions() {
    // A missing holder and one of another type both give null from the cast, and the view then
    // works on its own options. Runs again on each option notice, as the pointers found earlier
    // may no longer be the right ones.
    options_ = dynamic_cast<TwComboViewOptions*>(host_.FindOptions(u"CombinedViewOptions", TwFrame::OptionSlot::kHolder));
    if (options_ == nullptr) options_ = &ownOptions_;
    taskFrame_->SetOptionsPrefix(u"Task");
    events_->SetOptionsPrefix(u"Event");
    // The event views keep their mode in options_, so the address has to be handed over anew
    // whenever options_ may point elsewhere.
    events_->SetViewModeStore(&options_->WhichEventView);
    calendarFrame_->SetFilterOptions(
        dynamic_cast<TwFilterOptions*>(host_.FindOptions(u"EventFilterOptions", TwFrame::OptionSlot::kFilter)));
    calendarOptions_ =
        dynamic_cast<TwSmallCalendarOptions*>(host_.FindOptions(u"SmallCalendarOptions", TwFrame::OptionSlot::kHolder));
    if (calendarOptions_ == nullptr) calendarOptions_ = &ownCalendarOptions_;
}

void TwCombinedView::OptionsChanged() {
    try {
        LoadOptions();
        Invalidate(u"*");
        // Both layouts run before the event loop paints again.
        SetVisibility(0);
        SetVisibility(options_->Visibility);
        if (taskBrowser_) taskBrowser_->Reinitialise();
        // Made anew without its old state: the selected and first shown dates are not carried over
        // here.
        if (calendar_) CreateCalendar(false);
        events_->ReloadEventBrowser();
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
}

// ---- layout ----

gui::Size TwCombinedView::GetOneMonthSize() const {
    // Without a control the size is 0 by 0, which is why SetVisibility makes one before it
    // measures.
    return calendar_ ? gui::GetMonthCalendarSize(calendar_->GetLayout(), 1, 1) : gui::Size{};
}

// Lays out the given mask without storing it; callers that change what is shown set
// options_->Visibility first, because some steps read the stored mask.
void TwCombinedView::SetVisibility(uint16_t mask) {
    CombinedLayoutSizes sizes{options_->CalendarWidth, options_->CalendarHeight, options_->ItemSearchHeight};
    // The one-month size needs a control: measuring makes one first.
    const bool measure = (mask & (Pane::kTasks | Pane::kCalendar)) != 0 &&
                         (sizes.calendarWidth == 0 || ((mask & Pane::kCalendar) != 0 && sizes.calendarHeight == 0));
    // The height counts only when the calendar itself is shown: tasks alone with a stored width of
    // 180 and a height of 0 need no control.
    if (measure && !calendar_) CreateCalendar(false);
    const gui::Size month = GetOneMonthSize();
    // The presence check runs only while planning, so it sees the window as it was before the
    // first step.
    const CombinedLayoutPlan plan = PlanCombinedLayout(
        mask, sizes, [this](uint16_t id) { return split_->IsPresent(id); }, month.width, month.height);
    // Stored before the steps run, so sizes that SavePaneSizes writes during them are not
    // overwritten by the planned ones. The search height is left out because the plan never
    // changes it.
    options_->CalendarWidth = plan.sizes.calendarWidth;
    options_->CalendarHeight = plan.sizes.calendarHeight;
    for (const CombinedLayoutStep& step : plan.steps) RunLayoutStep(step);
}

void TwCombinedView::RunLayoutStep(const CombinedLayoutStep& step) {
    using Kind = CombinedLayoutStep::Kind;
    // Sets and unknown ids have no pane window; the null makes the insert step below do nothing.
    auto paneOf = [this](uint16_t id) -> TwPaneWindow* {
        switch (id) {
        case Item::kSearch: return searchPane_.get();
        case Item::kEvents: return eventPane_.get();
        case Item::kCalendar: return calendarPane_.get();
        case Item::kTasks: return taskPane_.get();
        default: return nullptr;
        }
    };
    switch (step.kind) {
    case Kind::kRemove: split_->Remove(step.id); break;
    case Kind::kShowSearch: {
        // Reads the stored mask, not the one being laid out, so the empty pass in OptionsChanged
        // doesn't switch the search page off in between.
        const uint16_t stored = options_->Visibility;
        // The second flag is true only when the event pane is on and shows something other than
        // the event list.
        search_->ShowSearchPage((stored & Pane::kItemSearch) != 0,
                                (stored & Pane::kEvents) != 0 &&
                                    events_->GetViewMode() != TwEventViewComponent::kEventBrowser);
        break;
    }
    case Kind::kInsertItem:
        if (TwPaneWindow* pane = paneOf(step.id)) {
            (void)split_->InsertItem(step.id, step.set, pane->GetWindow(), step.size, step.flags, step.pos);
        }
        break;
    case Kind::kInsertSet: (void)split_->InsertSet(step.id, step.set, step.size, step.flags, step.pos); break;
    case Kind::kSetEventMode: events_->SetViewMode(options_->WhichEventView, true); break;
    case Kind::kMakeCalendar:
        // The plan can ask for a calendar twice, once to measure the width and once to show it;
        // only the first request makes one.
        if (!calendar_) CreateCalendar(false);
        break;
    case Kind::kMakeTaskBrowser:
        if (!taskBrowser_) CreateTaskBrowser();
        break;
    }
}

void TwCombinedView::SavePaneSizes() {
    // Only panes present: an absent one reads as 0 and would show with no
    // size when it comes back.
    if (split_->IsPresent(Item::kSide)) options_->CalendarWidth = ClampSize(split_->GetSize(Item::kSide));
    if (split_->IsPresent(Item::kCalendar)) options_->CalendarHeight = ClampSize(split_->GetSize(Item::kCalendar));
    if (split_->IsPresent(Item::kSearch)) options_->ItemSearchHeight = ClampSize(split_->GetSize(Item::kSearch));
}

void TwCombinedView::CreateTaskBrowser() {
    uint16_t flags = 1;
    try {
        // Bit 2 is added only when the access mode is 1; without a data view reference the flags
        // stay at 1.
        if (dataView_.ref && dataView_.ref->getAccessMode(kTaskContainer, calendarUid_) == 1) flags |= 2;
    } catch (const std::exception& failure) {
        // A refused right leaves the list without its new-entry row.
        ShowFailure(failure);
    }
    // The task frame's style options hold it; a frame's own holder may too.
    TwObject* style = taskFrame_->GetStyleOptions();
    // Three places are tried in order: the style options' own sub-object, the task frame's holder,
    // and last a default one. The default is a member made once, so it outlives this call and a
    // rebuilt browser gets the same one.
    auto* config = dynamic_cast<TwBrowserConfig*>(style != nullptr ? style->GetSubObject(u"TaskBrowserConfig") : nullptr);
    if (config == nullptr) {
        config = dynamic_cast<TwBrowserConfig*>(taskFrame_->FindOptions(u"TaskBrowserConfig", TwFrame::OptionSlot::kHolder));
    }
    if (config == nullptr) {
        if (!ownTaskConfig_) ownTaskConfig_ = std::make_unique<TwBrowserConfig>();
        config = ownTaskConfig_.get();
    }
    taskBrowser_ = std::make_unique<TwTaskBrowser>(taskPane_->GetWindow(), flags, *taskFrame_, kTaskContainer,
                                                   calendarUid_, *config);
    gui::Window window = taskBrowser_->GetBrowseBox().GetWindow();
    window.SetHelpId(TwHookRegistry::Get().LookupHelpId(kTaskHelp));
    taskBrowser_->Reinitialise();
    taskPane_->SetChild(window);
    taskPane_->Resize();
    window.Show();
}

// Builds a complete new control while the old one is still there, so that keepState can copy its
// dates, and only then swaps them. Display options such as week numbers take effect this way.
void TwCombinedView::CreateCalendar(bool keepState) {
    auto made = std::make_unique<TwCalendarControl>(*calendarFrame_, kBusyDaysContainer, calendarUid_, calendarOptions_);
    TwCalendarControl* control = made.get();
    // No handler for the current date: it moves only by a click, which then
    // changes the selection, and the selection handler shows that.
    control->SetSelectHandler([this, control] {
        // The comparison holds only from the swap at the end of this method until the control is
        // retired. Selections copied in below and late signals from a retired control therefore do
        // not reach the event views.
        if (calendar_.get() == control) events_->ShowCalendarSelection(true, *control);
    });
    control->SetRangeChangedHandler([this, control] {
        if (calendar_.get() != control) return;
        // The new first date is stored before the event views are told, and they get the old one
        // to work out the distance scrolled. A date of 0 means there was nothing to scroll from.
        const tools::Date before = calendarFirst_;
        calendarFirst_ = control->GetFirstShownDate();
        if (before.GetDate() != 0) events_->FollowCalendarScroll(*control, before);
    });
    gui::Window window = control->GetWindow();
    window.SetHelpId(TwHookRegistry::Get().LookupHelpId(kCalendarHelp));
    calendarPane_->SetChild(window);
    calendarPane_->Resize();
    if (calendar_ && keepState) {
        // Clears whatever the new control starts with, so that it ends up with just the old
        // selection.
        control->SelectNone();
        control->SetCursorDate(calendar_->GetCursorDate());
        control->SetFirstShownDate(calendar_->GetFirstShownDate());
        // Counts down from the count and uses i - 1 as the index: three dates are taken as 2, 1,
        // 0. Testing i > 0 keeps the unsigned counter from wrapping.
        for (uint16_t i = calendar_->GetSelectedDateCount(); i > 0; --i) {
            control->SelectDate(calendar_->GetSelectedDate(static_cast<uint16_t>(i - 1)), true);
        }
    }
    window.Show();
    // The range handler ignores the control until it is swapped in, so its first date has to be
    // recorded by hand.
    calendarFirst_ = control->GetFirstShownDate();
    if (calendar_) {
        // The old control may be running one of its own handlers (its menu
        // sent this command): it goes out of sight now, and is freed once
        // that handler returned.
        gui::Window(calendar_->GetWindow()).Show(false);
        retiredCalendars_.push_back(std::move(calendar_));
        // One pending event is enough, as it frees every calendar retired by the time it runs.
        if (freeEvent_ == 0) {
            freeEvent_ = gui::Application::PostUserEvent([this](uint32_t) {
                // Cleared first: a calendar retired later then posts a new event, and the
                // destructor doesn't try to remove one that already ran.
                freeEvent_ = 0;
                FreeRetiredCalendars();
            });
        }
    }
    calendar_ = std::move(made);
    // The event views keep this one up with their dates, never a retired one.
    events_->SetCalendarControl(calendar_.get());
    calendar_->RefreshBusyDays();
}

void TwCombinedView::FreeRetiredCalendars() {
    // The list is moved into a local, so the member is already empty while the old controls are
    // being destroyed at the end of this method.
    std::vector<std::unique_ptr<TwCalendarControl>> retired = std::move(retiredCalendars_);
    retiredCalendars_.clear();
}

// ---- commands ----

TwCommandDispatcher* TwCombinedView::QueryDispatch(const TwDispatchRequest& request) {
    for (const Command& command : kCommands) {
        if (IsCommand(request.URL, command.url)) return this;
    }
    return nullptr;
}

void TwCombinedView::GetState(TwCommandState& state) {
    // The base fills in the state first; the lines below then replace its value, and its Enabled
    // for the address book.
    TwCommandDispatcher::GetState(state);
    bool value = false;
    for (const Command& command : kCommands) {
        if (command.bit != 0 && IsCommand(state.URL, command.url)) value = (options_->Visibility & command.bit) != 0;
    }
    if (IsCommand(state.URL, kShowWeeks)) value = calendarOptions_->ShowWeekNumbers != 0;
    if (IsCommand(state.URL, kShowEvents)) value = calendarOptions_->ShowEvents != 0;
    // The address book opens in the beamer: a window without one greys it.
    if (IsCommand(state.URL, kAddressBook)) state.Enabled = HasBeamer();
    InsertBool(state.Value, value);
}

void TwCombinedView::Toggle(uint16_t bit, const UString& url) {
    // Flips the one bit and leaves the others: a shown pane is hidden, a hidden one shown. Stored
    // before the layout, since the search step reads the stored mask.
    options_->Visibility ^= bit;
    SetVisibility(options_->Visibility);
    Invalidate(url);
}

// Failures of any command are caught here and shown, so they don't travel on into the caller.
void TwCombinedView::Execute(const UString& url) {
    try {
        if (IsCommand(url, kEditFiltersEvent)) {
            RunItemDialog(true, u"Event");
        } else if (IsCommand(url, kEditViewsEvent)) {
            RunItemDialog(false, u"Event");
        } else if (IsCommand(url, kEditFiltersTask)) {
            RunItemDialog(true, u"Task");
        } else if (IsCommand(url, kEditViewsTask)) {
            RunItemDialog(false, u"Task");
        } else if (IsCommand(url, kPrint)) {
            RunPrint(*this, GetTwPrintContextDescriptor());
        } else if (IsCommand(url, kPrintDefault)) {
            RunPrintDefault(*this, GetTwPrintContextDescriptor());
        } else if (IsCommand(url, kPrinterSetup)) {
            RunPrinterSetup(*this, GetTwPrintContextDescriptor());
        } else if (IsCommand(url, kAddressBook)) {
            OpenAddressBook();
        } else if (IsCommand(url, kTasks)) {
            Toggle(Pane::kTasks, kTasks);
        } else if (IsCommand(url, kEvents)) {
            Toggle(Pane::kEvents, kEvents);
        } else if (IsCommand(url, kCalendar)) {
            Toggle(Pane::kCalendar, kCalendar);
        } else if (IsCommand(url, kItemSearch)) {
            // Only when the pane is about to be hidden: the search is cleared while its bit is
            // still set, so no result stays behind without a visible form.
            if (options_->Visibility & Pane::kItemSearch) search_->ClearSearch();
            Toggle(Pane::kItemSearch, url);
        } else if (IsCommand(url, kDeleteVisibleTasks)) {
            RunDeleteFilterMacro(false);
        } else if (IsCommand(url, kShowWeeks)) {
            calendarOptions_->ShowWeekNumbers = calendarOptions_->ShowWeekNumbers ? 0 : 1;
            Invalidate(kShowWeeks);
            // Week numbers need a new control, so the dates are carried over. Showing events,
            // below, only needs the busy days of the present control read again.
            if (calendar_) CreateCalendar(true);
        } else if (IsCommand(url, kShowEvents)) {
            calendarOptions_->ShowEvents = calendarOptions_->ShowEvents ? 0 : 1;
            Invalidate(kShowEvents);
            if (calendar_) calendar_->RefreshBusyDays();
        }
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
}

void TwCombinedView::RunItemDialog(bool filter, const UString& kind) {
    const TwHookRegistry::ItemOptionsDialog& dialog =
        filter ? TwHookRegistry::Get().GetFilterDialog() : TwHookRegistry::Get().GetStyleDialog();
    // The dialogs come from the hook registry; when none is set there, the command does nothing.
    if (!dialog) return;
    TwFrame* root = host_.GetRoot();
    (void)dialog(split_->GetWindow(), kind, root != nullptr ? root->GetRunningOptionsState() : nullptr, dataView_,
                 calendarUid_);
}

bool TwCombinedView::HasBeamer() {
    TwFrame* root = host_.GetRoot();
    return root != nullptr && root->CanOpenComponent(UString(kBeamerTarget));
}

// Reads a setting of the form source;table, makes an empty address book when there is none, checks
// both names, turns them into a table address and opens that in the beamer. Every problem on the
// way ends in refuse, with its reason in the message.
void TwCombinedView::OpenAddressBook() {
    if (!HasBeamer()) return;
    const auto refuse = [](const std::string& why) {
        std::string text = binding::Narrow(TwResId(kNoAddressBook).LoadUString());
        const std::string field = "$(REASON)";
        // Only the first $(REASON) is replaced; a text without it is shown as it stands.
        if (const size_t at = text.find(field); at != std::string::npos) text.replace(at, field.size(), why);
        tools::Diagnose(tools::DiagnosticLevel::kError, "views", text);
        PostMessageBox(gui::kMessageOk | gui::kMessageError, text, kNoAddressBook);
    };
    const tools::PathSettings* settings = tools::GetPathSettings();
    const auto configuredSource = [settings] {
        return settings != nullptr ? settings->GetPath(tools::kPathAddressBookSource).value_or(std::string())
                                   : std::string();
    };
    // Kept as a function because the setting is read a second time after an address book was made.
    // If it is still empty then, the search for the separator fails and the command is refused.
    std::string source = configuredSource();
    if (source.empty()) {
        // A first use finds none: the user gets an empty one of their own.
        std::string why;
        // Missing settings are tested first, so nothing is made without them, and the empty reason
        // gives the general text. Past this block settings can't be null, which the use further
        // down relies on.
        if (settings == nullptr || !MakeEmptyAddressBook(why)) {
            refuse(why.empty() ? "no address book is set up" : why);
            return;
        }
        source = configuredSource();
    }
    const size_t split = source.find(';');
    if (split == std::string::npos) {
        refuse("the setting names no table");
        return;
    }
    // For example, contacts;people gives the source contacts and the table people.
    const std::string dataSource = source.substr(0, split);
    const std::string table = source.substr(split + 1);
    // The names reach a file path and the opened table: the address book's
    // own checks hold here too.
    if (!db::IsDataSourceName(dataSource) || !db::IsIdentifier(table)) {
        refuse("the setting names a source or table that is not a plain name");
        return;
    }
    // The default folder counts only when no configuration path is set.
    std::filesystem::path folder = db::DatabaseEngine::DefaultConfigFolder();
    if (const std::optional<std::string> configured = settings->GetPath(tools::kPathConfiguration)) folder = *configured;
    const std::filesystem::path file = db::DatabaseEngine(folder).DefaultWorkspace().GetDataSourcePath(dataSource);
    const std::string address = db::MakeTableAddress({file.string(), table});
    if (TwFrame* root = host_.GetRoot()) root->OpenComponent(binding::Wide(address), kBeamerTarget, false);
}

void TwCombinedView::ShowFailure(const std::exception& failure) {
    // The log gets the exception's own text. The box shows the translated message, and adds a
    // detail only for a binding::Exception with a non-empty message, so other texts stay in the
    // log.
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "views", std::string("the combined view: ") + failure.what());
    std::string text = binding::Narrow(TwResId(kCommandFailed).LoadUString());
    if (const auto* refusal = dynamic_cast<const binding::Exception*>(&failure)) {
        if (!refusal->Message().IsEmpty()) text += "\n\n" + binding::Narrow(refusal->Message());
    }
    // Failures also come from option notices and the view's construction:
    // the box is shown once those have unwound.
    PostMessageBox(gui::kMessageOk | gui::kMessageError, text, kCommandFailed);
}

// ---- printing ----

UString TwCombinedView::GetEnvironmentType() {
    TwRunningOptionsState* state = host_.GetRunningOptionsState();
    // Falls back to the event type when the host has no options state.
    return state != nullptr ? state->GetEnvironment().Type : UString(TwEnvironmentOptions::kEventType);
}

bool TwCombinedView::ShowsEventView() {
    return (options_->Visibility & Pane::kEvents) != 0;
}

UString TwCombinedView::GetViewModeName() {
    UString name;
    events_->GetViewModeName(name);
    return name;
}

std::vector<tools::Date> TwCombinedView::GetShownDates() {
    std::vector<tools::Date> dates;
    events_->AppendShownDates(dates);
    return dates;
}

uint16_t TwCombinedView::GetFirstWeekDay() {
    return TwHookRegistry::Get().GetFirstWeekDay();
}

void TwCombinedView::InitConfiguration(TwUIConfiguration& configuration) {
    // Without a state the configuration stays as the caller passed it in.
    if (TwRunningOptionsState* state = host_.GetRunningOptionsState()) {
        TwUIConfiguration::InitFromView(state->GetEnvironment(), configuration);
    }
}

void TwCombinedView::GetEventSelection(std::vector<UString>& uids, UString& container) {
    events_->GetSelectedItems(uids, container);
}

bool TwCombinedView::GetTaskSelection(std::vector<UString>& uids, UString& container) {
    // False until the task pane was first shown, with both arguments untouched. Hiding the pane
    // keeps the browser, so its selection can still be read afterwards.
    if (!taskBrowser_) return false;
    taskBrowser_->GetSelectedItems(uids);
    container = kTaskContainer;
    return true;
}

std::vector<TwNewEntryBrowser*> TwCombinedView::GetNewEntryRows() const {
    std::vector<TwNewEntryBrowser*> rows;
    // The task list comes first, then the event list. A list that doesn't exist or has no entry
    // row is passed over, so the result holds no null pointers, and a hidden task list still
    // counts.
    const TwItemBrowser* lists[] = {taskBrowser_.get(), events_ != nullptr ? events_->GetEventBrowser() : nullptr};
    for (const TwItemBrowser* list : lists) {
        if (TwNewEntryBrowser* row = list != nullptr ? list->GetNewEntryBrowser() : nullptr) rows.push_back(row);
    }
    return rows;
}

TwCombinedView::StoreOutcome TwCombinedView::StoreBeforeQuit(std::string& reason) {
    // Every pane stores what it can; the first failure is the one asked
    // about.
    StoreOutcome first = StoreOutcome::kStored;
    // Keeps the first failure and its reason. If the month view fails and then the task row does
    // too, the month view's outcome is returned, though the row was still asked to store.
    const auto keep = [&](StoreOutcome outcome, const std::string& why) {
        if (outcome == StoreOutcome::kStored || first != StoreOutcome::kStored) return;
        first = outcome;
        reason = why;
    };
    if (events_ != nullptr) {
        for (TwCalendarView* view : {events_->GetDayView(), events_->GetMonthView()}) {
            if (view == nullptr) continue;
            std::string why;
            // The reason is passed by reference, so keep reads it after StoreBeforeQuit has filled
            // it in.
            keep(view->StoreBeforeQuit(why), why);
        }
    }
    // A new item typed into a list's row and not yet left (Return alone
    // only ends the cell's edit).
    for (TwNewEntryBrowser* row : GetNewEntryRows()) {
        std::string why;
        keep(row->StoreBeforeQuit(why), why);
    }
    return first;
}

// Goes through the same views and rows as StoreBeforeQuit, so whatever could not be stored there
// is dropped here.
void TwCombinedView::DiscardUnstored() {
    if (events_ != nullptr) {
        for (TwCalendarView* view : {events_->GetDayView(), events_->GetMonthView()}) {
            if (view != nullptr) view->DiscardUnstored();
        }
    }
    for (TwNewEntryBrowser* row : GetNewEntryRows()) row->DiscardUnstored();
}
