// The schedule manager over a session whose local calendar lives in a
// scratch folder: look-ups of unknown servers make no connection, the
// entries of both lists open services, foreign or dangling arguments give
// empty references, and a server given by URL shares a configured
// connection only when that one has no name.
#include "client/scripting/TwManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/scripting/TwService.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "core/vcal/TwVCalendar.h"
#include "client/scripting/TwMacroRegistry.h"
#include "client/session/TwHookRegistry.h"
#include "platform/tools/date_time.h"
#include "platform/tools/diagnostics.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/session/scratch_session_test.h"
#include "tests/support/test_support.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;

// Gives an empty reference when the value holds no interface, as after a failed look-up, so
// callers check the result before using it.
Reference<binding::XPropertyAccessor> SetOf(const Any& any) {
    Reference<XInterface> out;
    if (!any.GetInterface(out)) return {};
    return binding::QueryInterfaceAs<binding::XPropertyAccessor>(out.get(), binding::keys::kXPropertyAccessor);
}

// A property set that is none of the library's wrappers.
class ForeignSet final : public binding::RemoteObject, public binding::XPropertyAccessor {
public:
    Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const UString&, const Any&) override {}
    // The answers are empty because openService is expected to turn the object down for what it
    // is, not for the values it returns.
    Any GetPropertyValue(const UString&) override { return {}; }
    void AddChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
};

class TwManagerTest : public session_test::ScratchSessionTest {
protected:
    void SetUp() override {
        ScratchSessionTest::SetUp();
        // Made only once the base class has set up the session, since the manager works over the
        // current one.
        manager_ = tools::Make<TwManager>();
    }
    void TearDown() override {
        // Released before the base class takes the session down, the reverse of the order in
        // SetUp.
        manager_.Clear();
        ScratchSessionTest::TearDown();
    }

    // Fetched anew on each call and not kept, because one test tears the session down and sets it
    // up again halfway through.
    static TwOptions& Options() { return TwClientSession::Get().GetOptions(); }
    // Tests compare this with a count taken earlier and do not expect a fixed number, so
    // connections the session already has do not matter.
    static size_t Connections() { return TwClientSession::Get().GetServerConnections().size(); }

    // A configured server on the local calendar.
    static void AddServer(const char16_t* uid, const char16_t* name) {
        // Only the uid and the name are set. The address and login keep their defaults, and that
        // is what places the entry on the local calendar.
        TwCalendarServerPath* path = Options().CalendarServers.Append();
        path->Uid = UString(uid);
        path->Name = UString(name);
    }

    Reference<TwManager> manager_;
};

TEST_F(TwManagerTest, AnUnknownServerGivesNoViewAndNoConnection) {
    const size_t before = Connections();
    // A uid that is not configured must be refused before anything is opened, hence the unchanged
    // count below.
    EXPECT_FALSE(manager_->getDataView(UString(u"no such server")));
    EXPECT_EQ(Connections(), before);

    // The local calendar's uid is the empty one: its view is a fresh clone.
    const Reference<XRemoteScheduleDataView> view = manager_->getDataView(UString());
    ASSERT_TRUE(view);
    EXPECT_EQ(Connections(), before + 1);
    // The first view is still held, so the second cannot have the same address by reusing freed
    // memory. Different pointers therefore mean different views.
    EXPECT_NE(view.get(), manager_->getDataView(UString()).get());
    // Two views but one connection: the first call raised the count from before to before + 1, and
    // the second shares that connection.
    EXPECT_EQ(Connections(), before + 1);
}

TEST_F(TwManagerTest, EntriesOfBothListsOpenServices) {
    const Reference<objmodel::XNameLookup> servers = manager_->getCalendarServers();
    ASSERT_TRUE(servers);
    // Each call builds a new list object; servers keeps the first one alive while the pointers are
    // compared.
    EXPECT_NE(servers.get(), manager_->getCalendarServers().get());
    // The list is searched by name, so the name of the local entry is first found through its
    // empty uid.
    const UString localName = Options().FindCalendarServer(UString())->Name;
    const Reference<binding::XPropertyAccessor> server = SetOf(servers->lookup(localName));
    ASSERT_TRUE(server);
    const Reference<objmodel::XServiceTimeZone> byServer = manager_->openService(server);
    ASSERT_TRUE(byServer);
    // Calling a method shows that the service can be used, not merely that a reference came back.
    EXPECT_NO_THROW(byServer->setTimeZone(UString(u"UTC")));

    const Reference<objmodel::XNameLookup> environments = manager_->getEnvironments();
    ASSERT_TRUE(environments);
    const binding::Sequence names = environments->getNames();
    // Without this the loop would pass for an empty list and prove nothing.
    ASSERT_GT(names.Length(), 0u);
    for (size_t i = 0; i < names.Length(); ++i) {
        const UString name = names.Element<UString>(i);
        SCOPED_TRACE(binding::Narrow(name));
        const Reference<binding::XPropertyAccessor> environment = SetOf(environments->lookup(name));
        ASSERT_TRUE(environment);
        const Reference<objmodel::XServiceTimeZone> service = manager_->openService(environment);
        ASSERT_TRUE(service);
        // The concrete class is needed to reach GetDataView, which shows that the service has a
        // calendar behind it.
        auto* typed = dynamic_cast<TwService*>(service.get());
        ASSERT_NE(typed, nullptr);
        EXPECT_TRUE(typed->GetDataView());
    }
}

TEST_F(TwManagerTest, DanglingOrForeignArgumentsGiveEmptyReferences) {
    TwOptions& options = Options();
    ASSERT_GT(options.Environments.Count(), 0u);
    // The environment stays in the list and can still be found by name; only the server it points
    // to does not exist. So the look-up succeeds and openService has to notice the dangling uid.
    options.Environments.At(0)->CalendarServerUid = UString(u"gone");
    const UString name = options.Environments.At(0)->Name;
    const size_t before = Connections();
    EXPECT_FALSE(manager_->openService(SetOf(manager_->getEnvironments()->lookup(name))));

    EXPECT_FALSE(manager_->openService(Reference<binding::XPropertyAccessor>(tools::Make<ForeignSet>().get())));
    EXPECT_FALSE(manager_->openService({}));
    // A wrapper of this library around another class.
    Reference<binding::XPropertyAccessor> descriptor;
    // This passes as one of the library's own wrappers, so openService must also look at the class
    // of the wrapped object: a cursor descriptor is neither a server nor an environment.
    TwPropertySet::GetWrapper(descriptor, gui::Application::GetGlobalLock(),
                              GetTwCursorDescriptorClass()->GetDefaultObject()->Clone().release(), 1);
    EXPECT_FALSE(manager_->openService(descriptor));
    // None of the four refusals may leave a connection behind.
    EXPECT_EQ(Connections(), before);
}

TEST_F(TwManagerTest, AServerByUrlSharesOnlyAnUnnamedConfiguredConnection) {
    AddServer(u"named", u"Office");
    // Opens the configured server first, so that there is a connection the address given by URL
    // could share.
    ASSERT_TRUE(manager_->getDataView(UString(u"named")));
    const size_t withNamed = Connections();
    // An empty URL, user and password describe the same local calendar as the configured entry,
    // which leaves the name as the only difference.
    ASSERT_TRUE(manager_->openServiceByUrl(UString(), UString(), UString()));
    // The name counts: a path given by URL has none.
    EXPECT_EQ(Connections(), withNamed + 1);

    // Starts over with a new session, so that the named server and its connection cannot influence
    // the second half.
    TearDown();
    SetUp();
    AddServer(u"unnamed", u"");
    ASSERT_TRUE(manager_->getDataView(UString(u"unnamed")));
    const size_t withUnnamed = Connections();
    ASSERT_TRUE(manager_->openServiceByUrl(UString(), UString(), UString()));
    // The same call as above, but now both names are empty: the count stays as it was, where the
    // named server made it rise by one.
    EXPECT_EQ(Connections(), withUnnamed);
}

TEST_F(TwManagerTest, ARemoteUrlNeedsClearTextLeaveAndThePasswordIsNeverShown) {
    std::vector<std::string> diagnostics;
    // The previous sink is kept and put back before the first check. The temporary one writes to a
    // local list and must not stay installed after the test.
    tools::DiagnosticSink saved = tools::SetDiagnosticSink(
        [&diagnostics](tools::DiagnosticLevel, std::string_view, std::string_view text) {
            diagnostics.emplace_back(text);
        });
    (void)gui::test::TakeMessageBoxLog();
    // The address lies in a range reserved for documentation, so no real server is meant to be
    // there; the refusal has to come before any attempt to connect matters.
    const Reference<objmodel::XServiceTimeZone> service =
        manager_->openServiceByUrl(UString(u"rox://192.0.2.7:7117"), UString(u"ann"), UString(u"pw-5ecret"));
    tools::SetDiagnosticSink(std::move(saved));
    EXPECT_FALSE(service);
    // Diagnostics and message boxes are joined into one text, so the searches below cover both
    // ways a message can reach the user.
    std::string shown;
    for (const std::string& text : diagnostics) shown += text + "\n";
    for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) shown += box.text + "\n";
    // Naming the setting shows that the call failed for want of leave to send clear text, and not
    // because the server did not answer.
    EXPECT_NE(shown.find("AllowClearTextRemote"), std::string::npos) << shown;
    // Searches for a part of the password only, so that a shortened or partly masked form is
    // caught as well.
    EXPECT_EQ(shown.find("5ecret"), std::string::npos) << shown;
    // Nothing of it reaches the configuration.
    EXPECT_TRUE(TwClientSession::Get().SaveOptions());
    // The options are saved first and then searched, since a server given by URL must not turn
    // into a configured one that carries its password.
    for (uint16_t i = 0; i < Options().CalendarServers.Count(); ++i) {
        EXPECT_NE(Options().CalendarServers.At(i)->Password, UString(u"pw-5ecret"));
    }
}

TEST_F(TwManagerTest, OffersFivePartsAndListsOneClass) {
    const struct {
        binding::InterfaceKey key;
        const char* name;
    } parts[] = {
        {objmodel::ServiceAccessKey(), "XServiceAccess"},
        {objmodel::EnvironmentAccessKey(), "XEnvironmentAccess"},
        {objmodel::CalendarServerAccessKey(), "XCalendarServerAccess"},
        {GetRikXRemoteScheduleDataViewManager(), "XRemoteScheduleDataViewManager"},
        {objmodel::ScheduleCommandsKey(), "XScheduleCommands"},
    };
    // Each part is asked for by its own key, and the reference is checked as well as the return
    // value.
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        Reference<XInterface> out;
        EXPECT_TRUE(manager_->queryInterface(part.key, out));
        EXPECT_TRUE(out);
    }
    const binding::Sequence classes = manager_->GetClasses();
    ASSERT_EQ(classes.Length(), 1u);
    const binding::ClassRecord* listed = classes.Element<const binding::ClassRecord*>(0);
    EXPECT_EQ(binding::Narrow(listed->name), "TwManager");
    // Five parts answer to their keys but the record lists four interfaces, so at least one is
    // reachable by query without being listed. Adding a part does not by itself change this
    // number.
    EXPECT_EQ(listed->interfaces.size(), 4u);
    // A null class asks for the object itself, so the pointer must be the manager's own.
    EXPECT_EQ(manager_->castTo(nullptr), manager_.get());
    EXPECT_TRUE(TwManager::StaticClassRecord()->Create());
    // Unknown commands do nothing.
    EXPECT_NO_THROW(manager_->execute(UString(u".rox:tw/NoSuchCommand"), binding::Sequence()));
}

TEST_F(TwManagerTest, TheExchangeOpensAnEnvironmentThroughTheRegisteredManager) {
    binding::ServiceManager& services = binding::ServiceManager::Instance();
    ASSERT_TRUE(RegisterScriptingServices(services));
    // A guard object, because a failing ASSERT returns from the test at once and the services,
    // hooks and macros would then stay registered for later tests. It is declared before the view,
    // the cursor and the writer, so it is destroyed after them.
    struct Unregister {
        ~Unregister() {
            for (const TwScriptingService& row : GetScriptingServices()) {
                (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
            }
            TwHookRegistry::Get().SetServiceMaker(nullptr);
            TwHookRegistry::Get().SetMacroRunner(nullptr);
            TwHookRegistry::Get().SetTemplatePrinter(nullptr);
            TwMacroRegistry::Get().Clear();
        }
    } unregister;

    // An event of the local calendar.
    const LocalDataViewRef view = TwClientSession::Get().GetDefaultServerConnection()->GetDataView(false);
    ASSERT_NE(view.object, nullptr);
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* record = changes.Append();
    record->Type = 2;
    // The uid stands both in the record and in the Uid property appended below, and the two have
    // to agree.
    record->Uid = UString(u"e1");
    TwValueHolder value;
    InsertUString(value, UString(u"e1"));
    AppendPropertyValue(record->Values, UString(u"Uid"), value);
    InsertUString(value, UString(u"Quarterly planning"));
    AppendPropertyValue(record->Values, UString(u"Title"), value);
    // The event runs from 10:00 on 5 March 2024 to 11:00, as 3600 seconds are added to the start.
    const tools::DateTime start(tools::Date(20240305), tools::Time(10, 0, 0));
    InsertDateTime(value, start);
    AppendPropertyValue(record->Values, UString(u"StartDate"), value);
    tools::DateTime end = start;
    end.AddSeconds(3600);
    InsertDateTime(value, end);
    AppendPropertyValue(record->Values, UString(u"EndDate"), value);
    // The event is written through the view of the default connection and read back through an
    // environment, so the two ends share only the stored calendar.
    view.object->updateContainer(UString(u"Client.Rights.Events"), UString(), changes);

    const TwOptions& options = Options();
    const TwEnvironmentOptions* events = nullptr;
    // The default environment is known by uid but the manager's list is searched by name here, so
    // the entry is looked up in the options first.
    for (uint16_t i = 0; i < options.Environments.Count(); ++i) {
        if (options.Environments.At(i)->Uid == options.DefaultEnvironmentUid) events = options.Environments.At(i);
    }
    ASSERT_NE(events, nullptr);
    const Reference<binding::XPropertyAccessor> environment =
        SetOf(manager_->getEnvironments()->lookup(events->Name));
    ASSERT_TRUE(environment);
    Reference<objmodel::XCursor> cursor;
    // The cursor is made from the environment alone, without manager_. The services registered at
    // the top are what lead from it to the calendar, so registration has to come first.
    TwVCalendar::CreateItemCursor(cursor, *environment, true, false, true);
    ASSERT_TRUE(cursor);
    TwVCalendar writer(1);
    writer.ExportEvents(cursor);
    const std::optional<std::string> text = writer.WriteToMemory();
    ASSERT_TRUE(text);
    // The title was stored only in the calendar, so finding it in the text shows that the whole
    // path was taken.
    EXPECT_NE(text->find("Quarterly planning"), std::string::npos) << *text;
}

}  // namespace
