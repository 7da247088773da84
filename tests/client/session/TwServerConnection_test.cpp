// Connection contexts in one process: how the session finds and shares them,
// how they follow changes of the configuration, the reminders they start,
// the local calendar they open for a path without URL, what the last
// release saves, and the refusal of a remote host without clear-text leave.
#include "client/session/TwServerConnection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/session/TwCantConnectException.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/date_time.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

// Records each reminder manager made: the calendar it is for.
class RecordedReminder final : public TwReminderManager {};

class TwServerConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
        TwFormatManager* manager = CreateFormatManager(binding::Wide(folder.In("format.cal")));
        ASSERT_TRUE(manager->IsUsable()) << manager->GetErrorText();
        TwHookRegistry::Get().SetReminderMaker(
            [this](const LocalDataViewRef& view, const UString& calendar, const tools::DateTime&) {
                EXPECT_NE(view.object, nullptr);
                reminders.push_back(binding::Narrow(calendar));
                return std::make_unique<RecordedReminder>();
            });
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
    }
    void TearDown() override {
        TwClientSession::Release();
        TwHookRegistry::Get().SetReminderMaker(nullptr);
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
    }

    static TwOptions& Options() { return TwClientSession::Get().GetOptions(); }

    // A configured server path.
    static TwCalendarServerPath& AddServer(const char16_t* uid, const char16_t* name, const std::string& url,
                                           bool alarms) {
        TwCalendarServerPath* path = Options().CalendarServers.Append();
        path->Uid = uid;
        path->Name = name;
        path->ServerURL = binding::Wide(url);
        TwCalendarOptions* calendar = path->Calendars.Append();
        calendar->CalendarUid = UString(name) + u"-cal";
        calendar->ShowAlarms = alarms ? 1 : 0;
        return *path;
    }

    // The configured local calendar (empty Uid), its alarms as given.
    static TwCalendarServerPath& LocalServer(bool alarms) {
        TwCalendarServerPath* local = Options().FindCalendarServer(UString());
        local->Calendars.At(0)->ShowAlarms = alarms ? 1 : 0;
        local->Calendars.At(0)->CalendarUid = u"local-cal";
        return *local;
    }

    test_support::TempFolder folder{"tw_contexts"};
    std::vector<std::string> reminders;
};

TEST_F(TwServerConnectionTest, PathsWithOneUidOrEqualButForCalendarsShareAContext) {
    TwClientSession& session = TwClientSession::Get();
    TwCalendarServerPath first = AddServer(u"s1", u"One", "", false);
    TwCalendarServerPath sameUid = first;
    sameUid.Name = u"Other name";
    sameUid.ServerURL = u"rox://127.0.0.1:1";

    const std::shared_ptr<TwServerConnection> context = session.GetServerConnection(first);
    EXPECT_EQ(session.GetServerConnection(sameUid), context);
    // The first request's path stays the one in use.
    TwCalendarServerPath used;
    context->GetServerPath(used);
    EXPECT_EQ(binding::Narrow(used.Name), "One");

    TwCalendarServerPath otherCalendars = first;
    otherCalendars.Uid = u"s2";
    otherCalendars.Calendars.Append()->CalendarUid = u"more";
    EXPECT_EQ(session.GetServerConnection(otherCalendars), context);

    TwCalendarServerPath otherLogin = otherCalendars;
    otherLogin.Login = u"bob";
    EXPECT_NE(session.GetServerConnection(otherLogin), context);
    EXPECT_EQ(session.GetServerConnections().size(), 2u);
    // Nothing connects a path without alarm calendars.
    EXPECT_FALSE(context->HasDataView());
}

TEST_F(TwServerConnectionTest, AnEmptyUrlOpensTheLocalCalendarAndAlarmCalendarsGetReminders) {
    LocalServer(true);
    const std::shared_ptr<TwServerConnection> context = TwClientSession::Get().GetDefaultServerConnection();
    ASSERT_TRUE(context);
    // Applying the path with an alarm calendar connected and started them.
    EXPECT_TRUE(context->HasDataView());
    EXPECT_EQ(context->GetConnectState(), TwServerConnection::kAttemptDone);
    EXPECT_EQ(reminders, std::vector<std::string>{"local-cal"});
    const LocalDataViewRef view = context->GetDataView(false);
    ASSERT_NE(view.object, nullptr);
    EXPECT_TRUE(view.object->IsLoggedIn());
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    UString host, port;
    EXPECT_TRUE(TwClientSession::Get().GetServerHostAndPort(UString(), host, port));
    EXPECT_EQ(binding::Narrow(host), "localhost");
    EXPECT_TRUE(TwClientSession::Get().GetServerHostAndPort(u"rox://calendar.example:4711", host, port));
    EXPECT_EQ(binding::Narrow(host), "calendar.example");
    EXPECT_EQ(binding::Narrow(port), "4711");
}

TEST_F(TwServerConnectionTest, WithoutALocalPathThereIsNoDefaultContext) {
    Options().RemoveCalendarServer(UString());
    EXPECT_EQ(TwClientSession::Get().GetDefaultServerConnection(), nullptr);
    EXPECT_TRUE(TwClientSession::Get().GetServerConnections().empty());
}

TEST_F(TwServerConnectionTest, ConfigurationChangesRestartRemindersOrDropTheView) {
    struct Case {
        const char* what;
        std::function<void(TwCalendarServerPath&)> change;
        bool dropsView;
    };
    const Case cases[] = {
        {"Name", [](TwCalendarServerPath& p) { p.Name = u"Renamed"; }, false},
        {"ShowAlarms", [](TwCalendarServerPath& p) { p.Calendars.Append()->ShowAlarms = 1; }, false},
        {"ServerURL", [](TwCalendarServerPath& p) { p.ServerURL = u"rox://127.0.0.1:1"; }, true},
        {"Login", [](TwCalendarServerPath& p) { p.Login = u"bob"; }, true},
        {"Password", [](TwCalendarServerPath& p) { p.Password = u"new"; }, true},
        {"ShareCalendar", [](TwCalendarServerPath& p) { p.ShareCalendar = 1; }, true},
        {"SharePort", [](TwCalendarServerPath& p) { p.SharePort = 4300; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwClientSession::Release();
        // Each case starts from the defaults again.
        std::filesystem::remove(folder.In("schedule.cfg"));
        reminders.clear();
        LocalServer(true);
        TwClientSession& session = TwClientSession::Get();
        const std::shared_ptr<TwServerConnection> context = session.GetDefaultServerConnection();
        // Held, so that a new view cannot reuse the old one's address.
        const LocalDataViewRef before = context->GetDataView(false);
        ASSERT_NE(before.object, nullptr);
        ASSERT_EQ(reminders.size(), 1u);

        c.change(*Options().FindCalendarServer(UString()));
        // A refused login meets an unscripted dialog, which cancels.
        session.UpdateServerConnections();
        (void)gui::test::TakeDialogLog();
        (void)gui::test::TakeMessageBoxLog();

        TwCalendarServerPath used;
        context->GetServerPath(used);
        EXPECT_TRUE(used.Equals(*Options().FindCalendarServer(UString())));
        const LocalDataViewRef after = context->GetDataView(false);
        if (c.dropsView) {
            EXPECT_NE(after.object, before.object);
        } else {
            EXPECT_EQ(after.object, before.object);
            // The reminders started again, for every alarm calendar.
            EXPECT_GE(reminders.size(), 2u);
        }
    }
}

TEST_F(TwServerConnectionTest, ANewTimeZoneReachesConnectedViews) {
    LocalServer(true);
    TwClientSession& session = TwClientSession::Get();
    const std::shared_ptr<TwServerConnection> context = session.GetDefaultServerConnection();
    const LocalDataViewRef view = context->GetDataView(false);
    ASSERT_NE(view.object, nullptr);
    Options().TimeZoneUid = u"UTC";
    session.UpdateServerConnections();
    EXPECT_EQ(binding::Narrow(view.object->GetTimeZoneUid()), "UTC");
    // Nothing else changed: the same view, no new reminders.
    EXPECT_EQ(context->GetDataView(false).object, view.object);
    EXPECT_EQ(reminders.size(), 1u);
}

TEST_F(TwServerConnectionTest, TheLastReleaseSavesScheduleFinish) {
    LocalServer(false);
    std::shared_ptr<TwServerConnection> context = TwClientSession::Get().GetDefaultServerConnection();
    ASSERT_TRUE(context);
    EXPECT_FALSE(Options().ScheduleFinish.IsSet());
    context.reset();
    // The session still holds it; the session's end releases and saves.
    EXPECT_FALSE(std::filesystem::exists(folder.In("schedule.cfg")));
    TwClientSession::Release();
    ASSERT_TRUE(std::filesystem::exists(folder.In("schedule.cfg")));
    EXPECT_TRUE(Options().ScheduleFinish.IsSet());
}

TEST_F(TwServerConnectionTest, ARemoteHostIsRefusedWithoutClearTextLeave) {
    AddServer(u"far", u"Far", "rox://192.0.2.1:4243", false);
    const std::shared_ptr<TwServerConnection> context =
        TwClientSession::Get().GetServerConnection(*Options().FindCalendarServer(u"far"));
    EXPECT_EQ(context->GetDataView(true).object, nullptr);
    EXPECT_EQ(context->GetConnectState(), TwServerConnection::kFailureShown);
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwServerConnection::kUnreachableText);
    EXPECT_NE(shown[0].text.find("rox://192.0.2.1:4243"), std::string::npos) << shown[0].text;
    EXPECT_THROW((void)context->OpenServerDataView(), TwCantConnectException);
}

TEST_F(TwServerConnectionTest, LoopbackHostsAreKnown) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"127.0.0.1", true}, {u"127.8.9.10", true}, {u"::1", true},          {u"[::1]", true},
        {u"localhost", true}, {u"192.0.2.1", false}, {u"128.0.0.1", false}, {u"example.org", false},
        {u"", false},
    };
    for (const auto& [host, loopback] : cases) {
        SCOPED_TRACE(binding::Narrow(UString(host)));
        EXPECT_EQ(TwServerConnection::IsLoopbackHost(host), loopback);
    }
}

}  // namespace
