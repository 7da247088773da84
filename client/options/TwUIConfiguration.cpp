/*
 * Turns a stored calendar environment into a separate description for scripts. CreateForView makes
 * a configuration under the global lock; InitFromView copies the environment's identity into it
 * and, when the calendar server is configured, has FillCursorAndStyleDescriptors fill the task
 * side and then the event side. Query and visible columns are derived together, so the query names
 * the properties that the columns show. GetCalendarURL goes back to the current options by Uid.
 */
#include "client/options/TwUIConfiguration.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "client/options/TwBrowserColumnConfig.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwFilterOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwOptionsProvider.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

TwStructTable<TwUIConfiguration> TwUIConfiguration::Properties() {
    using S = TwUIConfiguration;
    static constexpr std::array kProperties{
        TwStructMember<&S::TaskCursorDescriptor>(u"TaskCursorDescriptor", &TwStructType<TwCursorDescriptor>),
        TwStructMember<&S::EventCursorDescriptor>(u"EventCursorDescriptor", &TwStructType<TwCursorDescriptor>),
        TwStructMember<&S::TaskStyleDescriptor>(u"TaskStyleDescriptor", &TwStructType<TwStyleDescriptor>),
        TwStructMember<&S::EventStyleDescriptor>(u"EventStyleDescriptor", &TwStructType<TwStyleDescriptor>),
        TwStructMember<&S::Name>(u"Name", &GetUStringType),
        TwStructMember<&S::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&S::ServerPathUid>(u"ServerPathUid", &GetUStringType),
        TwStructMember<&S::Type>(u"Type", &GetUStringType),
    };
    return kProperties;
}

TwObjectClass* TwUIConfiguration::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwUIConfiguration>(); }

namespace {

constexpr char16_t kTaskContainer[] = u"Client.Rights.Tasks";
constexpr const auto& kEventContainer = item_names::kEventsContainer;
constexpr const auto& kUidProperty = item_names::kUid;

// Keeps the first place of a repeated name, which decides the order of the finished query list.
void AddOnce(std::vector<binding::UString>& names, const binding::UString& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void SetContainer(TwCursorDescriptor& descriptor, const char16_t* type, const TwEnvironmentOptions& environment) {
    descriptor.ContainerType = binding::UString(type);
    descriptor.ContainerName.Set(environment.CalendarName);
    descriptor.ContainerUid.Set(environment.CalendarUid);
}

}  // namespace

uint32_t ColumnWidthOf(double width) {
    // A stored width is outside input: converting one the target cannot
    // hold would be undefined.
    constexpr double kLimit = 4294967296.0;
    // Negated because comparisons with NaN are false, so NaN ends here as 0 along with negative
    // widths. 80.9 passes both tests and becomes 80.
    if (!(width > 0.0)) return 0;
    if (width >= kLimit) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(width);
}

// Sorting and Grouping are overwritten, but filter terms, columns and property names are added to
// what is already there, so the caller passes freshly reset descriptors.
void FillCursorAndStyleDescriptors(TwCursorDescriptor& descriptor, TwStyleDescriptor& style,
                                   const TwBrowserConfig& browserConfig, const TwFilterOptions& filterOptions,
                                   const TwResourcePairTable* names, uint8_t weekStart) {
    descriptor.Sorting = browserConfig.SortInfos;
    descriptor.Grouping = browserConfig.ThreadInfos;
    filterOptions.AppendQueryConditions(descriptor.Filter, weekStart);

    // Collected back to front, since the last loop reverses the list: Uid goes in first to come
    // out last, and sort and group keys are walked from their end to regain their own order.
    std::vector<binding::UString> collected{binding::UString(kUidProperty)};
    for (uint16_t i = browserConfig.SortInfos.Count(); i-- > 0;) {
        AddOnce(collected, browserConfig.SortInfos.At(i)->PropertyName);
    }
    for (uint16_t i = browserConfig.ThreadInfos.Count(); i-- > 0;) {
        AddOnce(collected, browserConfig.ThreadInfos.At(i)->PropertyName);
    }

    const TwBrowserColumnConfigList& columns = browserConfig.Columns;
    // Walks positions, not list order, so gaps do no harm: with positions 0, 1 (hidden) and 2, the
    // columns at 0 and 2 end up side by side. A Position at or above the column count is not
    // reached.
    for (uint16_t position = 0; position < columns.Count(); ++position) {
        for (uint16_t i = columns.Count(); i-- > 0;) {
            const TwBrowserColumnConfig& column = *columns.At(i);
            if (column.Hidden != 0 || column.Field.IsEmpty() || column.Position != position) continue;
            TwColumnDescriptor* shown = style.Columns.Append();
            if (shown == nullptr) continue;  // the list is full
            shown->Width = ColumnWidthOf(column.Width);
            shown->Fixed = column.Fixed;
            shown->ShowAsText = column.DisplayType != TwColumnDisplay::kCheck ? 1 : 0;
            shown->PropertyName = column.Field;
            shown->Header = browserConfig.GetColumnHeaderText(column, names);
            AddOnce(collected, column.Field);
        }
    }

    // With sort key Start, group key Owner and columns Title, Place, collected is Uid, Start,
    // Owner, Title, Place, and the query gets Place, Title, Owner, Start, Uid. A column that is
    // also a sort key keeps the sort key's place.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        descriptor.PropertyNames.Insert(descriptor.PropertyNames.Count(), &*it);
    }
}

void TwUIConfiguration::InitFromView(const TwEnvironmentOptions& environment, TwUIConfiguration& configuration) {
    // Back to default values first, because the filling below appends and would otherwise add to
    // an earlier view's columns and names.
    configuration.AssignByName(TwUIConfiguration());
    configuration.Name = environment.Name;
    configuration.Uid = environment.Uid;
    configuration.ServerPathUid = environment.CalendarServerUid;
    configuration.Type = environment.Type;

    TwOptionsProvider* provider = TwOptionsProvider::Get();
    const TwOptions* options = provider != nullptr ? provider->GetOptions() : nullptr;
    // Returns with the identity set and the cursors and columns at their defaults. Past this line
    // provider is not null, since options came from it.
    if (options == nullptr || options->FindCalendarServer(environment.CalendarServerUid) == nullptr) return;

    SetContainer(configuration.TaskCursorDescriptor, kTaskContainer, environment);
    SetContainer(configuration.EventCursorDescriptor, kEventContainer, environment);

    // FirstWeekDay counts from 1, so Monday's 1 becomes 0.
    const auto weekStart = static_cast<uint8_t>(options->FirstWeekDay - 1);
    const TwRunningOptions& running = environment.RunningOptions;
    FillCursorAndStyleDescriptors(configuration.TaskCursorDescriptor, configuration.TaskStyleDescriptor,
                                  running.TaskStyleOptions.TaskBrowserConfig, running.TaskFilterOptions,
                                  provider->GetItemKindNameTable(binding::UString(u"Task")), weekStart);
    FillCursorAndStyleDescriptors(configuration.EventCursorDescriptor, configuration.EventStyleDescriptor,
                                  running.EventStyleOptions.EventBrowserConfig, running.EventFilterOptions,
                                  provider->GetItemKindNameTable(binding::UString(u"Event")), weekStart);
}

binding::Reference<binding::XPropertyAccessor> TwUIConfiguration::CreateForView(
    const TwEnvironmentOptions& environment) {
    osl::Mutex& lock = gui::Application::GetGlobalLock();
    binding::Reference<binding::XPropertyAccessor> out;
    // Locked before made exists, so an object that no wrapper took over is deleted while the lock
    // is still held.
    osl::Guard guard(lock);
    // Made the way the class allocates, so that the owning wrapper can
    // delete it.
    TwObject::Ptr made = TwUIConfiguration().Clone();
    InitFromView(environment, static_cast<TwUIConfiguration&>(*made));
    TwPropertySet::GetWrapper(out, lock, made.get(), 1);
    // Without a wrapper, made keeps the object and deletes it on return; releasing it then would
    // leak it.
    if (out) (void)made.release();  // the wrapper owns it now
    return out;
}

void TwUIConfiguration::GetCalendarURL(binding::UString& url) const {
    // Cleared first so that a failed lookup leaves no old URL behind. The Uid is searched in the
    // current options at each call.
    url = binding::UString();
    TwOptionsProvider* provider = TwOptionsProvider::Get();
    const TwOptions* options = provider != nullptr ? provider->GetOptions() : nullptr;
    if (options == nullptr) return;
    if (const TwEnvironmentOptions* environment = options->FindEnvironment(Uid)) environment->GetCalendarUrl(url);
}
