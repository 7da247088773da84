// The table's slots are base classes, so they are built in the order they
// are listed and destroyed in reverse: a class comes after its parent and
// after every class its properties hold, whose default objects and derived
// types must outlive it. The calendar views' time raster comes first, as
// the free/busy options derive from it.
#include "client/options/RegisterOptionClasses.h"

#include <array>

#include "client/options/TwBrowserColumnConfig.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwBusyWindowOptions.h"
#include "client/options/TwCalendarOptions.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwComboViewOptions.h"
#include "client/options/TwDayViewOptions.h"
#include "client/options/TwEventBrowserConfig.h"
#include "client/options/TwEventFilterOptions.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwEnvironmentListenerList.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwEventViewOptions.h"
#include "client/options/TwFilterOptions.h"
#include "client/options/TwMonthViewOptions.h"
#include "client/options/TwNamedOptions.h"
#include "client/options/TwOpenGroupInfo.h"
#include "client/options/TwOptions.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/options/TwHandheldSyncOptions.h"
#include "client/options/TwReceiveProtocolOptions.h"
#include "client/options/TwRunningOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/options/TwTaskBrowserConfig.h"
#include "client/options/TwTaskFilterOptions.h"
#include "client/options/TwTaskStyleOptions.h"
#include "client/options/TwTemplateBackup.h"
#include "client/options/TwTemplates.h"
#include "client/options/TwTimeRaster.h"
#include "client/options/TwUsersBrowserConfig.h"
#include "client/options/TwViewCategoryColorList.h"
#include "client/options/TwViewCategoryColorObject.h"
#include "client/options/TwViewDateList.h"
#include "client/options/TwViewDateObject.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwStructClass.h"

namespace {

// The core's types are made before the table, so they outlive it.
struct CoreTypesFirst {
    // The call runs inside the table's constructor, as its first base. Static objects are
    // destroyed in the reverse order in which their construction finished, so what this call
    // completes goes away after the table does. Moving this base further down would let
    // descriptors be built before the core's types.
    CoreTypesFirst() { GetVoidType(); }
};

// The list of live environments, made after the environment class, so that
// it outlives every environment, default records included.
struct LiveEnvironmentList {
    // The position in the base list is what counts: the slot of TwEnvironmentOptions is already
    // built when this runs, and the slots from TwHandheldSyncOptions on are not. The call happens
    // while the table is still under construction, so nothing it reaches may ask for Table()
    // again; re-entering the initialisation of a local static is undefined behaviour.
    LiveEnvironmentList() { TwEnvironmentListenerList::CreateLiveList(); }
};

// Wraps the descriptor in a type of its own for each S, so that the table can inherit from it and
// a cast can find it by type. Listing the same S twice as a direct base does not compile.
template <class S>
struct Slot {
    // Every slot uses this same member name, so it is ambiguous on the table itself and has to be
    // reached through a cast to one Slot<S>.
    TwStructClass<S> descriptor;
};

// Constructing a descriptor registers its name; none is initialised here.
struct OptionClassTable : CoreTypesFirst,
                          Slot<TwTimeRaster>,
                          Slot<TwViewCategoryColorObject>,
                          Slot<TwViewCategoryColorList>,
                          Slot<TwViewDateObject>,
                          Slot<TwViewDateList>,
                          Slot<TwBrowserColumnConfig>,
                          Slot<TwOpenGroupInfo>,
                          Slot<TwBrowserConfig>,
                          Slot<TwSmallCalendarOptions>,
                          Slot<TwEventViewOptions>,
                          Slot<TwDayViewOptions>,
                          Slot<TwMonthViewOptions>,
                          Slot<TwBusyWindowOptions>,
                          Slot<TwTaskBrowserConfig>,
                          Slot<TwEventBrowserConfig>,
                          Slot<TwParticipantBrowserConfig>,
                          Slot<TwUsersBrowserConfig>,
                          Slot<TwNamedOptions>,
                          Slot<TwFilterOptions>,
                          Slot<TwEventFilterOptions>,
                          Slot<TwTaskFilterOptions>,
                          Slot<TwTaskStyleOptions>,
                          Slot<TwEventStyleOptions>,
                          Slot<TwComboViewOptions>,
                          Slot<TwRunningOptions>,
                          Slot<TwTemplates>,
                          Slot<TwEnvironmentOptions>,
                          LiveEnvironmentList,
                          Slot<TwHandheldSyncOptions>,
                          Slot<TwCalendarOptions>,
                          Slot<TwCalendarServerPath>,
                          Slot<TwReceiveProtocolOptions>,
                          Slot<TwTemplateBackup>,
                          Slot<TwOptions> {};

// A local static is built on the first call, whoever makes it. If another source file's static
// initialiser asks for a descriptor before g_optionClassesRegistered is set up, the table is built
// at that moment, and the later call finds it ready. The language also makes a second thread wait
// until the first has finished building.
OptionClassTable& Table() {
    static OptionClassTable table;
    return table;
}

// Registers every name while the library loads.
[[maybe_unused]] const bool g_optionClassesRegistered = (Table(), true);

// One getter for each of the 33 slots, in the table's order; CoreTypesFirst and
// LiveEnvironmentList are no classes and have no entry. A new class needs its line here and a
// higher count: too low a count does not compile, while too high a count compiles and leaves null
// pointers at the end for callers to trip over.
constexpr std::array<TwObjectClass* (*)(), 33> kGetters{
    &GetTwTimeRasterClass,
    &GetTwViewCategoryColorObjectClass,
    &GetTwViewCategoryColorListClass,
    &GetTwViewDateObjectClass,
    &GetTwViewDateListClass,
    &GetTwBrowserColumnConfigClass,
    &GetTwOpenGroupInfoClass,
    &GetTwBrowserConfigClass,
    &GetTwSmallCalendarOptionsClass,
    &GetTwEventViewOptionsClass,
    &GetTwDayViewOptionsClass,
    &GetTwMonthViewOptionsClass,
    &GetTwBusyWindowOptionsClass,
    &GetTwTaskBrowserConfigClass,
    &GetTwEventBrowserConfigClass,
    &GetTwParticipantBrowserConfigClass,
    &GetTwUsersBrowserConfigClass,
    &GetTwNamedOptionsClass,
    &GetTwFilterOptionsClass,
    &GetTwEventFilterOptionsClass,
    &GetTwTaskFilterOptionsClass,
    &GetTwTaskStyleOptionsClass,
    &GetTwEventStyleOptionsClass,
    &GetTwComboViewOptionsClass,
    &GetTwRunningOptionsClass,
    &GetTwTemplatesClass,
    &GetTwEnvironmentOptionsClass,
    &GetTwHandheldSyncOptionsClass,
    &GetTwCalendarOptionsClass,
    &GetTwCalendarServerPathClass,
    &GetTwReceiveProtocolOptionsClass,
    &GetTwTemplateBackupClass,
    &GetTwOptionsClass,
};

}  // namespace

// The body is visible in this source file only, so other files can link just the instantiations
// listed below it.
template <class S>
TwObjectClass* GetRegisteredOptionClass() {
    // The cast is resolved at compile time and involves no search by name: for S = TwOptions it
    // selects the table's last base. A class without a slot fails to compile here. The table owns
    // the descriptor, so the address is the same on each call, must not be deleted, and is valid
    // only until the table is destroyed.
    return &static_cast<Slot<S>&>(Table()).descriptor;
}

// These lines emit the function for each registered class. A class that has a slot but no line
// here compiles, yet its StaticDescriptor fails to link if it lies in another source file. Adding
// a class therefore means changing the base list, the getter array and this list.
template TwObjectClass* GetRegisteredOptionClass<TwTimeRaster>();
template TwObjectClass* GetRegisteredOptionClass<TwViewCategoryColorObject>();
template TwObjectClass* GetRegisteredOptionClass<TwViewCategoryColorList>();
template TwObjectClass* GetRegisteredOptionClass<TwViewDateObject>();
template TwObjectClass* GetRegisteredOptionClass<TwViewDateList>();
template TwObjectClass* GetRegisteredOptionClass<TwBrowserColumnConfig>();
template TwObjectClass* GetRegisteredOptionClass<TwOpenGroupInfo>();
template TwObjectClass* GetRegisteredOptionClass<TwBrowserConfig>();
template TwObjectClass* GetRegisteredOptionClass<TwSmallCalendarOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwEventViewOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwDayViewOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwMonthViewOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwBusyWindowOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwTaskBrowserConfig>();
template TwObjectClass* GetRegisteredOptionClass<TwEventBrowserConfig>();
template TwObjectClass* GetRegisteredOptionClass<TwParticipantBrowserConfig>();
template TwObjectClass* GetRegisteredOptionClass<TwUsersBrowserConfig>();
template TwObjectClass* GetRegisteredOptionClass<TwNamedOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwFilterOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwEventFilterOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwTaskFilterOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwTaskStyleOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwEventStyleOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwComboViewOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwHandheldSyncOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwCalendarOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwCalendarServerPath>();
template TwObjectClass* GetRegisteredOptionClass<TwReceiveProtocolOptions>();
// This class and the next two stand earlier in the table than here. That does no harm, because an
// instantiation only generates code; the order of construction comes from the base list alone.
template TwObjectClass* GetRegisteredOptionClass<TwRunningOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwTemplates>();
template TwObjectClass* GetRegisteredOptionClass<TwEnvironmentOptions>();
template TwObjectClass* GetRegisteredOptionClass<TwTemplateBackup>();
// Its slot is built last and so is destroyed first, while the descriptors of the other option
// classes still exist.
template TwObjectClass* GetRegisteredOptionClass<TwOptions>();

// The span refers to a constant array with static storage, so it may be kept and costs no
// allocation. Walking it touches no class; it is calling an entry that runs the class's getter,
// and with it the first initialisation.
std::span<TwObjectClass* (*const)()> GetOptionClassGetters() { return kGetters; }
