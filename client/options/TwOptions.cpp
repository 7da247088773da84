/*
 * Builds the default contents of the configuration record and finds, adds and removes its entries.
 * AddDefaultTemplates turns the constant tables below into filter and style templates, with names
 * from the string resources and fixed Uids. The two public calls for a new environment share
 * NewEnvironment, which appends an entry, gives it defaults, picks its standard styles and may
 * then let the installed provider's dialog confirm or reject it. Lookups return pointers into the
 * lists themselves, so a result must not be used after its entry is removed.
 */
#include "client/options/TwOptions.h"

#include <array>
#include <span>

#include "client/options/RegisterOptionClasses.h"
#include "client/options/TwOptionsProvider.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwResId.h"

namespace {

using binding::UString;

// The property table takes a plain function without arguments, so the optional form of the date
// type needs this wrapper.
TwNamedObject* GetOptionalDateTimeType() { return GetOptionalType(GetDateTimeType()); }

// Query operators of the default filters.
constexpr uint16_t kEqual = 2;
constexpr uint16_t kPresent = 4;
// Differs from kPresent only by the bit 0x4000.
constexpr uint16_t kAbsent = 0x4004;
constexpr uint16_t kOnOrBeforeDaysAgo = 0x20;  // relative date: today minus the value in days
constexpr uint16_t kDateToday = 2;             // DateOperator: today only

// A condition with a UINT16 operand, or none.
struct DefaultCondition {
    const char16_t* property;
    uint16_t op;
    // False leaves the term's Value as Append made it; the value field of the row is then ignored.
    bool hasValue;
    uint16_t value;
};

struct DefaultFilter {
    // Fixed, so a default template has the same Uid in every configuration.
    const char16_t* uid;
    uint16_t name;
    // When this is null, dateOperator is not used either.
    const char16_t* dateProperty;  // null: left absent
    uint16_t dateOperator;
    std::span<const DefaultCondition> conditions;
};

constexpr DefaultCondition kNotCompleted[] = {{u"CompletionDate", kAbsent, false, 0}};
constexpr DefaultCondition kDueToday[] = {{u"DueDate", kPresent, false, 0}, {u"CompletionDate", kAbsent, false, 0}};
// The operand 0 sets the limit at today minus 0 days: on 10 March a task due on 10 March matches
// the first condition, as does one due earlier.
constexpr DefaultCondition kOverdue[] = {
    {u"DueDate", kOnOrBeforeDaysAgo, true, 0},
    {u"DueDate", kPresent, false, 0},
    {u"CompletionDate", kAbsent, false, 0},
};
constexpr DefaultCondition kNotIn[] = {{u"BusyType", kEqual, true, 4}};  // busy type 4: out of office

constexpr DefaultFilter kTaskFilters[] = {
    {u"notcompleted", TwOptions::kNotCompletedName, nullptr, 0, kNotCompleted},
    {u"duetoday", TwOptions::kDueTodayName, u"DueDate", kDateToday, kDueToday},
    {u"overdue", TwOptions::kOverdueName, nullptr, 0, kOverdue},
};
constexpr DefaultFilter kEventFilters[] = {
    {u"notin", TwOptions::kNotInName, nullptr, 0, kNotIn},
};

// Task styles that group the task list by one property.
struct DefaultGrouping {
    const char16_t* uid;
    uint16_t name;
    const char16_t* property;
};
constexpr DefaultGrouping kTaskStyles[] = {
    {u"groupcategory", TwOptions::kGroupCategoryName, u"Categories"},
    {u"groupparticipant", TwOptions::kGroupParticipantName, u"Participants"},
};

// F is the task or the event filter type; both need Name, Uid, DateProperty, DateOperator and
// Conditions.
template <class F>
void AppendFilter(TwStructList<F>& list, const DefaultFilter& row) {
    F* filter = list.Append();
    if (filter == nullptr) return;  // the list is full
    filter->Name = TwResId(row.name).LoadUString();
    filter->Uid = UString(row.uid);
    if (row.dateProperty != nullptr) {
        filter->DateProperty.Set(UString(row.dateProperty));
        filter->DateOperator = row.dateOperator;
    }
    for (const DefaultCondition& c : row.conditions) {
        TwPropertyQuery* term = filter->Conditions.Append();
        // The filter stays in the list with the conditions added so far.
        if (term == nullptr) return;
        term->PropertyName = UString(c.property);
        term->Operator = c.op;
        // The operand is passed by address with its type beside it, so the type must match the
        // uint16_t field of the row.
        if (c.hasValue) term->Value.SetValue(&c.value, GetUInt16Type());
    }
}

// The last template of list whose Name is name.
template <class T>
const T* FindByName(const TwStructList<T>& list, const UString& name) {
    // The index is unsigned, so the loop counts i from Count down to 1 and reads i - 1. Three
    // entries are read as 2, 1, 0; an empty list is not read at all and gives null.
    for (uint16_t i = list.Count(); i > 0; --i) {
        const T* entry = list.At(i - 1);
        if (entry->Name == name) return entry;
    }
    return nullptr;
}

// With the Uids a, b, a a search for a gives the entry at index 2. The pointer is not const, so
// callers can change the entry in place.
template <class T>
T* FindByUid(const TwStructList<T>& list, const UString& uid) {
    for (uint16_t i = list.Count(); i > 0; --i) {
        T* entry = list.At(i - 1);
        if (entry->Uid == uid) return entry;
    }
    return nullptr;
}

}  // namespace

TwStructTable<TwOptions> TwOptions::Properties() {
    using S = TwOptions;
    // The texts are the property names and need not equal the member names: HandheldSyncOptions
    // goes by "HotSyncOptions". Renaming a member must leave its text alone.
    static constexpr std::array kProperties{
        TwStructMember<&S::Environments>(u"Environments", &TwStructSequenceType<TwEnvironmentOptions>),
        TwStructMember<&S::Templates>(u"Templates", &TwStructType<TwTemplates>),
        TwStructMember<&S::DefaultEnvironmentUid>(u"DefaultEnvironmentUid", &GetUStringType),
        TwStructMember<&S::ServiceName>(u"ServiceName", &GetUStringType),
        TwStructMember<&S::ScheduleFinish>(u"ScheduleFinish", &GetOptionalDateTimeType),
        TwStructMember<&S::UsersBrowserConfig>(u"UsersBrowserConfig", &TwStructType<TwUsersBrowserConfig>),
        TwStructMember<&S::WarnReminders>(u"WarnReminders", &GetBoolType),
        TwStructMember<&S::FirstWeekDay>(u"FirstWeekDay", &GetUInt16Type),
        TwStructMember<&S::WeekCountStart>(u"WeekCountStart", &GetUInt16Type),
        TwStructMember<&S::TimeZoneUid>(u"TimeZoneUid", &GetUStringType),
        TwStructMember<&S::CalendarServers>(u"CalendarServers", &TwStructSequenceType<TwCalendarServerPath>),
        TwStructMember<&S::DefaultEnvironment>(u"DefaultEnvironment", &TwStructType<TwEnvironmentOptions>),
        TwStructMember<&S::HandheldSyncOptions>(u"HotSyncOptions", &TwStructType<TwHandheldSyncOptions>),
        TwStructMember<&S::EMailReceiveOptions>(u"EMailReceiveOptions", &TwStructType<TwReceiveProtocolOptions>),
    };
    return kProperties;
}

TwObjectClass* TwOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwOptions>(); }

TwEnvironmentOptions* TwOptions::FindEnvironment(const UString& uid) { return FindByUid(Environments, uid); }

const TwEnvironmentOptions* TwOptions::FindEnvironment(const UString& uid) const {
    return FindByUid(Environments, uid);
}

TwCalendarServerPath* TwOptions::FindCalendarServer(const UString& uid) { return FindByUid(CalendarServers, uid); }

const TwCalendarServerPath* TwOptions::FindCalendarServer(const UString& uid) const {
    return FindByUid(CalendarServers, uid);
}

void TwOptions::RemoveCalendarServer(const UString& uid) {
    // Going backwards, a removal does not disturb the indexes still to be visited. With the Uids
    // a, b, a, removing a takes out index 2 and then index 0.
    for (uint16_t i = CalendarServers.Count(); i > 0; --i) {
        if (CalendarServers.At(i - 1)->Uid == uid) CalendarServers.Remove(i - 1);
    }
}

TwEnvironmentOptions* TwOptions::NewTaskEnvironment(bool showDialog, const std::optional<UString>& serverUid,
                                                    const std::optional<UString>& calendarUid) {
    return NewEnvironment(UString(TwEnvironmentOptions::kTaskType), showDialog, serverUid, calendarUid);
}

TwEnvironmentOptions* TwOptions::NewEventEnvironment(bool showDialog, const std::optional<UString>& serverUid,
                                                     const std::optional<UString>& calendarUid) {
    return NewEnvironment(UString(TwEnvironmentOptions::kEventType), showDialog, serverUid, calendarUid);
}

// The result points to the entry in Environments, not to a copy. Null means either that the list
// was full or that the dialog did not confirm the entry.
TwEnvironmentOptions* TwOptions::NewEnvironment(const UString& type, bool showDialog,
                                                const std::optional<UString>& serverUid,
                                                const std::optional<UString>& calendarUid) {
    TwEnvironmentOptions* environment = Environments.Append();
    if (environment == nullptr) return nullptr;  // the list is full
    // The defaults must come first: SelectStandardStyles searches the environment's own templates,
    // and the server and calendar given by the caller must overwrite whatever the defaults hold.
    environment->SetUpDefaults(type);
    SelectStandardStyles(*environment);
    // An optional without a value keeps the default; one that holds an empty text still overwrites
    // it.
    if (serverUid) environment->CalendarServerUid = *serverUid;
    if (calendarUid) environment->CalendarUid = *calendarUid;
    if (!showDialog) return environment;

    TwOptionsProvider* provider = TwOptionsProvider::Get();
    // Every type other than the task type opens the event folder dialog.
    const auto kind = type == UString(TwEnvironmentOptions::kTaskType) ? TwOptionsProvider::FolderKind::kTask
                                                                      : TwOptionsProvider::FolderKind::kEvent;
    // Without a provider the result is 0, which counts as cancelled, so the new entry is removed
    // below.
    const int result = provider != nullptr ? provider->RunFolderDialog(kind, *environment, *this) : 0;
    // Entries never move, but the dialog may have changed the list: the new
    // entry is found again by address, never taken to be the last one.
    for (uint16_t i = Environments.Count(); i > 0; --i) {
        // Only addresses are compared. If the dialog has itself removed the entry, no address
        // matches, nothing more is removed and the result is null, even after a confirmed dialog.
        if (Environments.At(i - 1) != environment) continue;
        if (result == 1) return environment;
        Environments.Remove(i - 1);
        break;
    }
    return nullptr;
}

// A second call would append the same Uids again. A full filter list only skips the row at hand,
// while a full style list ends the function.
void TwOptions::AddDefaultTemplates() {
    for (const DefaultFilter& row : kTaskFilters) AppendFilter(Templates.TaskFilterOptionsTemplates, row);
    for (const DefaultFilter& row : kEventFilters) AppendFilter(Templates.EventFilterOptionsTemplates, row);
    for (const DefaultGrouping& row : kTaskStyles) {
        TwTaskStyleOptions* style = Templates.TaskStyleOptionsTemplates.Append();
        if (style == nullptr) return;
        style->Name = TwResId(row.name).LoadUString();
        style->Uid = UString(row.uid);
        // If no sort entry can be added, the style stays in the list without its grouping.
        if (TwSortInfx* group = style->TaskBrowserConfig.ThreadInfos.Append()) {
            group->PropertyName = UString(row.property);
            group->Ascending = 1;
        }
    }
}

// The standard name comes from the string resources, so a template matches only when its Name
// equals that text. Task and event styles are looked up separately: one can change while the other
// keeps its value.
void TwOptions::SelectStandardStyles(TwEnvironmentOptions& environment) const {
    const UString name = TwResId(TwEnvironmentOptions::kStandardStyleName).LoadUString();
    const TwTemplates& templates = environment.Templates;
    if (const TwTaskStyleOptions* style = FindByName(templates.TaskStyleOptionsTemplates, name)) {
        environment.RunningOptions.TaskStyle = style->Uid;
    }
    if (const TwEventStyleOptions* style = FindByName(templates.EventStyleOptionsTemplates, name)) {
        environment.RunningOptions.EventStyle = style->Uid;
    }
}
