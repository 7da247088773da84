/*
 * Registers the scripting services with a local service manager and checks them from two sides:
 * the objects the manager makes by service name, and the rows of the table that
 * GetScriptingServices returns. The first test expects both sides to agree on the class behind a
 * name, the second that a name already taken keeps its factory. The hook and macro registries are
 * shared by the whole process, unlike the local managers, so both tests end by emptying them, or a
 * later test would meet leftovers.
 */
#include "client/scripting/RegisterScriptingServices.h"

#include <gtest/gtest.h>

#include <string>

#include "client/scripting/TwMacroRegistry.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/interface_id.h"
#include "platform/objmodel/name_lookup.h"

namespace {

using binding::UString;

TEST(RegisterScriptingServices, TheManagerMakesEveryTranslator) {
    CreateResourceManager();
    binding::ServiceManager manager;
    ASSERT_TRUE(RegisterScriptingServices(manager));
    const struct {
        const char16_t* service;
        const char* implementation;
        const char* className;
    } cases[] = {
        {u"kelvarn.one.schedule.ScheduleTaskFieldNames", "kelvarn.one.schedule.ScheduleTaskFieldNames.V10",
         "TwTaskTranslator"},
        {u"kelvarn.one.schedule.ScheduleEventFieldNames", "kelvarn.one.schedule.ScheduleEventFieldNames.V10",
         "TwEventTranslator"},
        {u"kelvarn.schedule.StringTranslator", "kelvarn.schedule.StringTranslator.V10", "TwStringTranslator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        const binding::Reference<binding::XInterface> made = manager.CreateInstance(UString(c.service));
        ASSERT_TRUE(made);
        EXPECT_EQ(binding::Narrow(binding::ClassRecordOf(made.get())->name), c.className);
        EXPECT_TRUE(binding::QueryInterfaceAs<objmodel::XNameLookup>(made.get(), binding::keys::kXNameLookup));
        // The checks in the loop below run only for a matching row, so a service missing from the
        // table would pass unnoticed without this flag.
        bool listed = false;
        for (const TwScriptingService& row : GetScriptingServices()) {
            if (UString(row.serviceName) != UString(c.service)) continue;
            listed = true;
            EXPECT_EQ(binding::Narrow(UString(row.implementationName)), c.implementation);
            EXPECT_EQ(binding::Narrow(row.classRecord()->name), c.className);
        }
        EXPECT_TRUE(listed);
    }
    EXPECT_EQ(GetScriptingServices().size(), 4u);
    // The schedule manager, and the session's maker of services over views.
    const binding::Reference<binding::XInterface> scheduleManager =
        manager.CreateInstance(UString(u"kelvarn.one.schedule.ScheduleManager"));
    ASSERT_TRUE(scheduleManager);
    EXPECT_EQ(binding::Narrow(binding::ClassRecordOf(scheduleManager.get())->name), "TwManager");
    // The row is taken by position: the schedule manager has to stay fourth in the table.
    EXPECT_EQ(binding::Narrow(UString(GetScriptingServices()[3].implementationName)),
              "kelvarn.schedule.ScheduleManager.V10");
    // An empty view gives an empty reference, not an exception.
    EXPECT_FALSE(TwHookRegistry::Get().MakeService({}));
    // A second start finds them there and leaves them.
    EXPECT_TRUE(RegisterScriptingServices(manager));
    TwHookRegistry::Get().SetServiceMaker(nullptr);
    TwHookRegistry::Get().SetMacroRunner(nullptr);
    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
    TwMacroRegistry::Get().Clear();
}

TEST(RegisterScriptingServices, ANameTakenByAnotherFactoryIsLeftAlone) {
    binding::ServiceManager manager;
    // The factory makes nothing, which marks it: had registration replaced it, CreateInstance
    // below would return a translator.
    ASSERT_TRUE(manager.Register(UString(u"kelvarn.schedule.StringTranslator"),
                                 [] { return binding::Reference<binding::XInterface>(); }));
    EXPECT_TRUE(RegisterScriptingServices(manager));
    EXPECT_FALSE(manager.CreateInstance(UString(u"kelvarn.schedule.StringTranslator")));
    // One taken name does not keep the other services from being registered.
    EXPECT_TRUE(manager.Has(UString(u"kelvarn.one.schedule.ScheduleTaskFieldNames")));
    TwHookRegistry::Get().SetServiceMaker(nullptr);
    TwHookRegistry::Get().SetMacroRunner(nullptr);
    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
    TwMacroRegistry::Get().Clear();
}

}  // namespace
