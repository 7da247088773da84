// The one registry of hooks: what the layers above the session install at
// start for the session and the layers below to call (the mail receiver,
// the folder property dialog, ...), and the providers the layers below the
// session wait for, which the registry itself serves: the option records'
// configuration, local host and folder dialog, and the forms' first weekday.
// GUI thread; tests set their fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/forms/FmxFormServices.h"
#include "client/options/TwOptionsProvider.h"
#include "client/options/TwViewCategoryColorObject.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwMailReceiver;
class TwCalendarReminders;
class TwResourcePairTable;
class TwRunningOptionsState;
struct TwBrowserConfig;
class TwCalendarView;
class TwFrame;
class CDateList;
struct TwViewCategoryColorList;
namespace gui {
class Window;
}
struct LocalDataViewRef;
struct TwBusyWindowOptions;
class TwItemSearchForm;
namespace tools {
class DateTime;
}

class TwHookRegistry final : public TwOptionsProvider, public FmxFormServices {
public:
    using MailReceiverMaker = std::function<std::unique_ptr<TwMailReceiver>()>;
    using FolderDialog = std::function<int(FolderKind kind, TwEnvironmentOptions& environment, TwOptions& options)>;

    static TwHookRegistry& Get();

    // Hooks of the layers above; an empty function removes one.
    void SetMailReceiverMaker(MailReceiverMaker maker) { mailReceiverMaker_ = std::move(maker); }
    const MailReceiverMaker& GetMailReceiverMaker() const { return mailReceiverMaker_; }
    void SetFolderDialog(FolderDialog dialog) { folderDialog_ = std::move(dialog); }
    // Makes the reminders of one calendar of a connected view, alarms
    // considered from the time given.
    using ReminderMaker = std::function<std::unique_ptr<TwCalendarReminders>(
        const LocalDataViewRef& view, const binding::UString& calendarUid, const tools::DateTime& from)>;
    void SetReminderMaker(ReminderMaker maker) { reminderMaker_ = std::move(maker); }
    const ReminderMaker& GetReminderMaker() const { return reminderMaker_; }

    // The desktop's component loader: opens address in the frame named
    // targetFrame ("_blank": a new window). Without one nothing is loaded.
    using ComponentLoader = std::function<void(const binding::UString& address, const binding::UString& targetFrame,
                                               int32_t flags, const std::vector<binding::NamedValue>& args)>;
    void SetComponentLoader(ComponentLoader loader) { componentLoader_ = std::move(loader); }
    const ComponentLoader& GetComponentLoader() const { return componentLoader_; }

    // Where LoadComponent sends what it is asked to load: "macro:" addresses
    // to the macro runner (the scripting layer's), a template loaded
    // "AsTemplate" into "_hidden" to the template printer, the rest to the
    // component loader. Each takes the load's arguments as given; without
    // the one a load needs nothing is loaded.
    void SetMacroRunner(ComponentLoader runner) { macroRunner_ = std::move(runner); }
    void SetTemplatePrinter(ComponentLoader printer) { templatePrinter_ = std::move(printer); }
    void LoadComponent(const binding::UString& address, const binding::UString& targetFrame, int32_t flags,
                       const std::vector<binding::NamedValue>& args) const;

    // Makes a scripting service (the calendar service of the scripting
    // layer) over a data view; without one nothing is made.
    using ServiceMaker = std::function<binding::Reference<binding::XInterface>(
        const binding::Reference<XRemoteScheduleDataView>& view)>;
    void SetServiceMaker(ServiceMaker maker) { serviceMaker_ = std::move(maker); }
    // The service, or the empty reference without a maker or a view.
    binding::Reference<binding::XInterface> MakeService(const binding::Reference<XRemoteScheduleDataView>& view) const {
        return serviceMaker_ && view ? serviceMaker_(view) : binding::Reference<binding::XInterface>();
    }

    // The list browsers' column dialog and sorting (mode 0) or grouping
    // (mode 1) dialog: each runs modally over the browser's window and
    // changes only the configuration copy it is given; the answer is the
    // dialog's end code. Without one the browsers disable the command.
    using ColumnsDialog =
        std::function<int(const gui::Window& parent, TwBrowserConfig& copy, const TwResourcePairTable* names)>;
    using GroupSortDialog = std::function<int(const gui::Window& parent, uint16_t mode, TwBrowserConfig& copy,
                                              const TwResourcePairTable* names)>;
    void SetColumnsDialog(ColumnsDialog dialog) { columnsDialog_ = std::move(dialog); }
    const ColumnsDialog& GetColumnsDialog() const { return columnsDialog_; }
    void SetGroupSortDialog(GroupSortDialog dialog) { groupSortDialog_ = std::move(dialog); }
    const GroupSortDialog& GetGroupSortDialog() const { return groupSortDialog_; }

    // The filter and style dialogs of an item kind ("Event", "Task") over a
    // window's running options (not owned), the frame's data view and the
    // calendar uid: each changes option sets of the running options and
    // answers its end code. Without one the item browsers disable the
    // command.
    using ItemOptionsDialog =
        std::function<int(const gui::Window& parent, const binding::UString& kind, TwRunningOptionsState* state,
                          const LocalDataViewRef& dataView, const binding::UString& calendarUid)>;
    void SetFilterDialog(ItemOptionsDialog dialog) { filterDialog_ = std::move(dialog); }
    const ItemOptionsDialog& GetFilterDialog() const { return filterDialog_; }
    void SetStyleDialog(ItemOptionsDialog dialog) { styleDialog_ = std::move(dialog); }
    const ItemOptionsDialog& GetStyleDialog() const { return styleDialog_; }

    // Make the day view and the month view of the event-view component:
    // parent is the component's frame, host the window the view goes into,
    // dates the ones to show and mode the view mode. Without a maker no view
    // of that class is made.
    using CalendarViewMaker = std::function<std::unique_ptr<TwCalendarView>(
        TwFrame& parent, const gui::Window& host, const LocalDataViewRef& view, const binding::UString& calendarUid,
        const CDateList& dates, uint16_t mode, bool update)>;
    void SetDayViewMaker(CalendarViewMaker maker) { dayViewMaker_ = std::move(maker); }
    const CalendarViewMaker& GetDayViewMaker() const { return dayViewMaker_; }
    void SetMonthViewMaker(CalendarViewMaker maker) { monthViewMaker_ = std::move(maker); }
    const CalendarViewMaker& GetMonthViewMaker() const { return monthViewMaker_; }

    // The work-week dialog of the calendar views: runs over parent with the
    // mask and the first weekday (0..6, Monday 0); on OK a changed mask is
    // written back to mask. The answer is the dialog's end code. Without
    // one the views disable the command.
    using WorkWeekDialog = std::function<int(const gui::Window& parent, uint16_t& mask, uint16_t firstWeekday)>;
    void SetWorkWeekDialog(WorkWeekDialog dialog) { workWeekDialog_ = std::move(dialog); }
    const WorkWeekDialog& GetWorkWeekDialog() const { return workWeekDialog_; }
    // The free/busy window's settings dialog over the options the window
    // shows; OK writes them, anything else leaves them as they were. The
    // answer is the dialog's end code. Without one the command is disabled.
    using BusyWindowOptionsDialog =
        std::function<int(const gui::Window& parent, const LocalDataViewRef& dataView, TwBusyWindowOptions& options)>;
    void SetBusyWindowOptionsDialog(BusyWindowOptionsDialog dialog) { busyWindowOptionsDialog_ = std::move(dialog); }
    const BusyWindowOptionsDialog& GetBusyWindowOptionsDialog() const { return busyWindowOptionsDialog_; }
    // The combined view's item search form in pane, for the search frame
    // (not owned; it outlives the form). Without one the view has no form.
    using ItemSearchMaker = std::function<std::unique_ptr<TwItemSearchForm>(TwFrame& frame, const gui::Window& pane)>;
    void SetItemSearchMaker(ItemSearchMaker maker) { itemSearchMaker_ = std::move(maker); }
    const ItemSearchMaker& GetItemSearchMaker() const { return itemSearchMaker_; }
    // The day view's category colours dialog (".rox:tw/TwV_colors") over
    // the view's colour list: OK rewrites the list, anything else leaves it.
    // The answer is the dialog's end code. Without one the command is
    // disabled.
    using CategoryColorsDialog = std::function<int(const gui::Window& parent, TwViewCategoryColorList& list)>;
    void SetCategoryColorsDialog(CategoryColorsDialog dialog) { categoryColorsDialog_ = std::move(dialog); }
    const CategoryColorsDialog& GetCategoryColorsDialog() const { return categoryColorsDialog_; }

    // The time-zone dialog the month view opens (".rox:tw/TwV_timezone") on
    // a time-zone text, with the frame's data view for the list of zones:
    // OK rewrites zone, anything else leaves it. The answer is the dialog's
    // end code. Without one the command is disabled.
    using TimeZoneDialog =
        std::function<int(const gui::Window& parent, const LocalDataViewRef& dataView, binding::UString& zone)>;
    void SetTimeZoneDialog(TimeZoneDialog dialog) { timeZoneDialog_ = std::move(dialog); }
    const TimeZoneDialog& GetTimeZoneDialog() const { return timeZoneDialog_; }

    // Makes this registry the option records' provider and the forms'
    // services; Remove takes it away again where it is still installed.
    void InstallProviders();
    void RemoveProviders();

    // The option records' provider: the session's configuration when a
    // session exists (none is made here).
    TwOptions* GetOptions() override;
    // Empty until the session has a local server.
    binding::UString GetLocalHostName() override;
    bool GetLoggedInUser(const TwCalendarServerPath& path, binding::UString& uid, binding::UString& login) override;
    int RunFolderDialog(FolderKind kind, TwEnvironmentOptions& environment, TwOptions& options) override;
    // The session's item-kind tables (TwPropertyValueTexts).
    const TwResourcePairTable* GetItemKindNameTable(const binding::UString& kind) override;

    // The forms' services. The first weekday is the configuration's, else
    // the GUI's international settings'. Property value texts are the
    // session's (TwPropertyValueTexts); stored values are texts. Help ids
    // come from the session's help-id map, 0 without a session.
    uint16_t LookupHelpId(const binding::UString& key) override;
    uint16_t GetFirstWeekDay() override;
    void GetPropertyValueTexts(std::vector<binding::UString>& out, const DataView& dataView,
                               const binding::UString& className, const binding::UString& property,
                               const binding::UString& userId) override;
    void GetPropertyCodeText(binding::UString& out, const DataView& dataView, const binding::UString& className,
                             const binding::UString& property, uint16_t code) override;
    uint16_t GetPropertyCodeFromText(const DataView& dataView, const binding::UString& className,
                                     const binding::UString& property, const binding::UString& text) override;
    void GetPropertyValueText(binding::UString& out, const DataView& dataView, const binding::UString& className,
                              const binding::UString& property, const TwValueHolder& value,
                              const binding::UString& userId) override;
    void GetPropertyValueFromText(TwValueHolder& out, const DataView& dataView, const binding::UString& className,
                                  const binding::UString& property, const binding::UString& text,
                                  const binding::UString& userId) override;

    // The first day of the week of the GUI's international settings,
    // counted from 1 (Monday).
    static uint16_t GetLocaleFirstWeekDay();

private:
    TwHookRegistry() = default;
    ~TwHookRegistry() override = default;

    MailReceiverMaker mailReceiverMaker_;
    FolderDialog folderDialog_;
    ReminderMaker reminderMaker_;
    ComponentLoader componentLoader_;
    ServiceMaker serviceMaker_;
    ColumnsDialog columnsDialog_;
    GroupSortDialog groupSortDialog_;
    ComponentLoader macroRunner_;
    ComponentLoader templatePrinter_;
    ItemOptionsDialog filterDialog_;
    ItemOptionsDialog styleDialog_;
    CalendarViewMaker dayViewMaker_;
    CalendarViewMaker monthViewMaker_;
    WorkWeekDialog workWeekDialog_;
    BusyWindowOptionsDialog busyWindowOptionsDialog_;
    ItemSearchMaker itemSearchMaker_;
    CategoryColorsDialog categoryColorsDialog_;
    TimeZoneDialog timeZoneDialog_;
};
