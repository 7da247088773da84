/*
 * Works out the URL of an environment's calendar and fills an environment with the defaults of its
 * type. GetCalendarUrl follows CalendarServerUid through the provider's options to a server path,
 * then combines that server's host and port with an owner. SetUpDefaults resets the properties
 * first and appends the standard styles afterwards, since the reset would otherwise overwrite
 * them. A task environment then also gets its own pane selection, more visible columns and a due
 * list.
 */
#include "client/options/TwEnvironmentOptions.h"

#include <array>
#include <string_view>

#include "client/options/RegisterOptionClasses.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwOptions.h"
#include "client/options/TwOptionsProvider.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwResId.h"

namespace {

using binding::UString;

// The host of the local server when the session names none.
constexpr char16_t kLocalHost[] = u"localhost";

// Columns a task environment's standard task style shows; "" is the marker.
constexpr std::array<std::u16string_view, 4> kTaskStyleColumns{item_names::kStartDate, u"DueDate", u"Priority", u""};
// Columns the due list shows.
constexpr std::array<std::u16string_view, 3> kDueListColumns{u"DueDate", u"Priority", u"TaskState"};
constexpr char16_t kNotesField[] = u"Notes";
constexpr char16_t kDueDateField[] = u"DueDate";

// Only clears Hidden on matching columns: the others keep their state, a field without a column is
// passed over, and two columns with the same field are both shown.
template <size_t N>
void ShowColumns(TwBrowserConfig& config, const std::array<std::u16string_view, N>& fields) {
    for (uint16_t i = 0; i < config.Columns.Count(); ++i) {
        TwBrowserColumnConfig* column = config.Columns.At(i);
        for (std::u16string_view field : fields) {
            if (column->Field.View() == field) column->Hidden = 0;
        }
    }
}

// The name comes as a resource number, but the style stores the loaded text. Callers must test the
// result for null before using it.
TwTaskStyleOptions* AppendTaskStyle(TwTemplates& templates, uint16_t name, const char16_t* uid, bool modifiable) {
    TwTaskStyleOptions* style = templates.TaskStyleOptionsTemplates.Append();
    if (style == nullptr) return nullptr;  // the list is full
    style->Name = TwResId(name).LoadUString();
    style->Uid = UString(uid);
    style->Modifiable = modifiable ? 1 : 0;
    return style;
}

}  // namespace

TwStructTable<TwEnvironmentOptions> TwEnvironmentOptions::Properties() {
    using S = TwEnvironmentOptions;
    static constexpr std::array kProperties{
        TwStructMember<&S::Type>(u"Type", &GetUStringType),
        TwStructMember<&S::CalendarUid>(u"CalendarUid", &GetUStringType),
        TwStructMember<&S::CalendarName>(u"CalendarName", &GetUStringType),
        TwStructMember<&S::CalendarServerUid>(u"CalendarServerUid", &GetUStringType),
        TwStructMember<&S::Templates>(u"Templates", &TwStructType<TwTemplates>),
        TwStructMember<&S::RunningOptions>(u"RunningOptions", &TwStructType<TwRunningOptions>),
    };
    return kProperties;
}

TwObjectClass* TwEnvironmentOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwEnvironmentOptions>(); }

void TwEnvironmentOptions::GetCalendarUrl(UString& url) const {
    // Cleared first, so each early return below leaves an empty URL: no provider, no options, or a
    // server uid that the options do not know.
    url = UString();
    TwOptionsProvider* provider = TwOptionsProvider::Get();
    const TwOptions* options = provider != nullptr ? provider->GetOptions() : nullptr;
    if (options == nullptr) return;
    const TwCalendarServerPath* path = options->FindCalendarServer(CalendarServerUid);
    if (path == nullptr) return;
    UString host, port;
    if (!path->ServerURL.IsEmpty()) {
        SplitServerUrl(path->ServerURL, host, port);
    } else {
        // The port stays empty for the local server; only the host is filled in.
        host = provider->GetLocalHostName();
        if (host.IsEmpty()) host = UString(kLocalHost);
    }
    // An environment of the login's own calendar may name no owner: the URL
    // names the login then, as the server names the calendar's owner. Before
    // a view is connected that is the login the path keeps.
    UString owner = CalendarName;
    // A calendar name takes precedence. Otherwise a logged-in user's login is used if CalendarUid
    // is empty or that user's own: with user "5" logged in and CalendarUid "7", the owner stays
    // empty. With nobody logged in, the path's login is used only if CalendarUid is empty.
    if (owner.IsEmpty()) {
        UString userUid, login;
        if (provider->GetLoggedInUser(*path, userUid, login)) {
            if (CalendarUid.IsEmpty() || CalendarUid == userUid) owner = login;
        } else if (CalendarUid.IsEmpty()) {
            owner = path->Login;
        }
    }
    MakeScheduleUrl(url, host, port, owner, UString());
}

void TwEnvironmentOptions::SetUpDefaults(const UString& type) {
    // Saved because the reset below replaces Uid with that of the fresh record. The type argument
    // is read after the reset, so it must not refer to this record's own Type.
    const UString uid = Uid;
    {
        // Every property as a new environment has it; the flag and the
        // listeners are no properties and stay.
        const TwEnvironmentOptions fresh;
        AssignByName(fresh);
    }
    Uid = uid;
    Type = type;

    TwTaskStyleOptions* taskStyle =
        AppendTaskStyle(Templates, kStandardStyleName, kDefaultTaskStyleUid, false);
    if (TwEventStyleOptions* eventStyle = Templates.EventStyleOptionsTemplates.Append()) {
        eventStyle->Name = TwResId(kStandardStyleName).LoadUString();
        eventStyle->Uid = UString(kDefaultEventStyleUid);
        eventStyle->Modifiable = 0;
    }
    // Without a task style the rest is skipped, so a task environment then keeps the reset
    // Visibility and gets no due list.
    if (taskStyle == nullptr) return;
    TwBrowserColumnConfigList& participants = taskStyle->TaskParticipantBrowserConfig.Columns;
    // Searches from the end as FindColumn does, but needs a column it can write to, which
    // FindColumn's const result is not. Only the last notes column is shown.
    for (uint16_t i = participants.Count(); i > 0; --i) {
        TwBrowserColumnConfig* column = participants.At(i - 1);
        if (column->Field == UString(kNotesField)) {
            column->Hidden = 0;
            break;
        }
    }

    // Other types end here with the standard styles and the pane selection of a new record.
    if (type != UString(kTaskType)) return;
    RunningOptions.CombinedViewOptions.Visibility = TwComboViewPane::kTasks;
    ShowColumns(taskStyle->TaskBrowserConfig, kTaskStyleColumns);
    if (TwTaskStyleOptions* dueList = AppendTaskStyle(Templates, kDueListName, kDueListUid, true)) {
        // Clearing first makes the due date the only sort key, whatever keys the new style started
        // with.
        dueList->TaskBrowserConfig.SortInfos.Clear();
        if (TwSortInfx* key = dueList->TaskBrowserConfig.SortInfos.Append()) {
            key->PropertyName = UString(kDueDateField);
            key->Ascending = 1;
        }
        // Columns that the new style already shows stay visible, as this call hides none.
        ShowColumns(dueList->TaskBrowserConfig, kDueListColumns);
    }
}
