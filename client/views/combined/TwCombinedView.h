// The combined view (".component:tw/cmbview*"): up to four panes in one
// frame of a schedule window, the small month calendar, the event view, the
// task list and the item search form, laid out in a split window of nested
// sets after Visibility of the combined view options. The view wires the
// panes together (calendar dates drive the event view, its mode the search
// form), keeps the layout and the pane sizes in the running options, and
// answers the pane, calendar, dialog, address-book and print commands.
//
// The calendar control and the task browser are made on first need and
// live until the view goes. A calendar control replaced from inside one of
// its own handlers is hidden and detached at once and freed by a posted job
// after that handler returned. What a data view, hook or macro raises never
// leaves the constructor or Execute: it is shown. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwFrameComponent.h"
#include "client/frame/TwPrintSource.h"
#include "client/frame/TwRunningOptionsListener.h"
#include "client/options/TwComboViewOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwKeyValueList.h"
#include "client/views/combined/CombinedLayout.h"
#include "platform/gui/month_calendar_size.h"
#include "platform/gui/split_tree.h"

class TwCalendarControl;
class TwChildFrame;
class TwEventViewComponent;
class TwItemSearchComponent;
class TwNewEntryBrowser;
class TwPaneWindow;
class TwTaskBrowser;
struct TwBrowserConfig;
namespace binding {
class Exception;
}

class TwCombinedView final : public TwFrameComponent,
                             public TwCommandDispatcher,
                             public TwRunningOptionsListener,
                             public TwPrintSource {
public:
    using UString = binding::UString;

    static constexpr const char16_t* kPattern = u".component:tw/cmbview*";
    static constexpr uint32_t kStyle = 0x40;
    static constexpr const char16_t* kTasks = u".rox:tw/tasks";
    static constexpr const char16_t* kEvents = u".rox:tw/events";
    static constexpr const char16_t* kCalendar = u".rox:tw/calendar";
    static constexpr const char16_t* kAddressBook = u".rox:tw/addressbook";
    static constexpr const char16_t* kItemSearch = u".rox:tw/itemsearchformular";
    static constexpr const char16_t* kShowWeeks = u".rox:tw/showweeks";
    static constexpr const char16_t* kShowEvents = u".rox:tw/showevents";
    static constexpr const char16_t* kPrint = u".rox:Print";
    static constexpr const char16_t* kPrintDefault = u".rox:PrintDefault";
    static constexpr const char16_t* kPrinterSetup = u".rox:PrinterSetup";
    static constexpr const char16_t* kEditFiltersTask = u".rox:tw/editfilters:task";
    static constexpr const char16_t* kEditViewsTask = u".rox:tw/editviews:task";
    static constexpr const char16_t* kEditFiltersEvent = u".rox:tw/editfilters:event";
    static constexpr const char16_t* kEditViewsEvent = u".rox:tw/editviews:event";
    static constexpr const char16_t* kDeleteVisibleTasks = u".rox:tw/delete_visible_tasks";
    static constexpr const char16_t* kTaskContainer = u"Client.Rights.Tasks";
    static constexpr const char16_t* kBusyDaysContainer = u"BusyDays.Client.Rights.Events";
    // Shown when a server, hook or macro refused what a command asked.
    static constexpr uint16_t kCommandFailed = 3890;
    // "The address book cannot be opened ($(REASON))."
    static constexpr uint16_t kNoAddressBook = 3949;

    TwCombinedView(TwFrame& host, const UString& url);
    ~TwCombinedView() override;

    // ---- frame component ----
    UString GetClassName() const override { return u"CombinedView"; }
    gui::Window GetWindow() const override { return split_->GetWindow(); }
    bool QueryClose() override { return true; }
    // What the day and month views hold unstored.
    StoreOutcome StoreBeforeQuit(std::string& reason) override;
    void DiscardUnstored() override;
    bool LoadURL(const UString&) override { return false; }
    UString GetURL() const override { return url_.GetUrl(); }

    // ---- commands ----
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    void GetState(TwCommandState& state) override;
    void Execute(const UString& url) override;

    // ---- running options ----
    void OptionsChanged() override;
    void LoadOptions();

    // ---- layout ----
    // Removes and inserts panes for mask; present panes stay as they are.
    void SetVisibility(uint16_t mask);
    // After a user move: the sizes of the panes present are stored.
    void SavePaneSizes();
    void CreateTaskBrowser();
    // A new calendar control, handed to the event component; with keepState
    // it takes the old one's cursor date, first shown date and selection.
    void CreateCalendar(bool keepState);

    // ---- printing ----
    UString GetEnvironmentType() override;
    bool ShowsEventView() override;
    UString GetViewModeName() override;
    std::vector<tools::Date> GetShownDates() override;
    uint16_t GetFirstWeekDay() override;
    void InitConfiguration(TwUIConfiguration& configuration) override;
    void GetEventSelection(std::vector<UString>& uids, UString& container) override;
    bool GetTaskSelection(std::vector<UString>& uids, UString& container) override;
    gui::Window GetWindow() override { return split_->GetWindow(); }

    // ---- parts ----
    const gui::SplitTreeWindow& GetSplitWindow() const { return *split_; }
    TwComboViewOptions& GetOptions() const { return *options_; }
    TwSmallCalendarOptions& GetCalendarOptions() const { return *calendarOptions_; }
    TwCalendarControl* GetCalendarControl() const { return calendar_.get(); }
    TwTaskBrowser* GetTaskBrowser() const { return taskBrowser_.get(); }
    TwEventViewComponent& GetEventComponent() const { return *events_; }
    TwItemSearchComponent& GetSearchComponent() const { return *search_; }
    TwChildFrame& GetTaskFrame() const { return *taskFrame_; }
    TwChildFrame& GetCalendarFrame() const { return *calendarFrame_; }
    const UString& GetCalendarUid() const { return calendarUid_; }
    // The "startdate" argument of the URL, kept as given.
    const UString& GetStartDate() const { return startDate_; }
    // The one-month size of the calendar control (0 without one).
    gui::Size GetOneMonthSize() const;

private:
    void RunLayoutStep(const CombinedLayoutStep& step);
    void RunItemDialog(bool filter, const UString& kind);
    bool HasBeamer();
    void OpenAddressBook();
    void Toggle(uint16_t bit, const UString& url);
    // Shows what a server, hook or macro raised.
    void ShowFailure(const std::exception& failure);
    void FreeRetiredCalendars();
    // The new-entry rows of the task list and the event list, where they
    // are made.
    std::vector<TwNewEntryBrowser*> GetNewEntryRows() const;

    TwFrame& host_;
    std::unique_ptr<gui::SplitTreeWindow> split_;
    LocalDataViewRef dataView_;
    UString calendarUid_;
    TwKeyValueList url_;
    UString startDate_;
    std::unique_ptr<TwPaneWindow> calendarPane_;
    std::unique_ptr<TwPaneWindow> taskPane_;
    std::unique_ptr<TwPaneWindow> eventPane_;
    std::unique_ptr<TwPaneWindow> searchPane_;
    std::unique_ptr<TwChildFrame> taskFrame_;
    std::unique_ptr<TwChildFrame> calendarFrame_;
    std::unique_ptr<TwItemSearchComponent> search_;
    std::unique_ptr<TwEventViewComponent> events_;
    std::unique_ptr<TwCalendarControl> calendar_;
    std::unique_ptr<TwTaskBrowser> taskBrowser_;
    std::unique_ptr<TwBrowserConfig> ownTaskConfig_;  // when the frames hold none
    TwSmallCalendarOptions* calendarOptions_ = nullptr;
    TwComboViewOptions* options_ = nullptr;
    // Stand in while the running options lack the records.
    TwSmallCalendarOptions ownCalendarOptions_;
    TwComboViewOptions ownOptions_;
    tools::Date calendarFirst_;  // the first shown date the calendar last told
    std::vector<std::unique_ptr<TwCalendarControl>> retiredCalendars_;
    uint32_t freeEvent_ = 0;
};
