// Connection contexts in one process: how the session finds and shares them,
// how they follow changes of the configuration, the reminders they start,
// the local calendar they open for a path without URL, what the last
// release saves, and the refusal of a remote host without clear-text leave.
#include "client/session/TwServerConnection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "client/session/TwCantConnectException.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/tools/storage.h"
#include "rox/binding/remote_connection.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/date_time.h"
#include "tests/client/session/client_folder_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

using binding::Reference;
using binding::UString;

// Records each reminder manager made: the calendar it is for.
class RecordedReminder final : public TwCalendarReminders {};

// Gives each test a temporary client folder and a reminder maker that only notes calendar uids.
// Tests edit the options first and then ask the session for a context, because a context applies
// its path when it is made; later edits reach it through UpdateServerConnections.
class TwServerConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        // A fatal failure inside a helper returns from that helper alone; the macro makes SetUp
        // stop too, so nothing below runs without the client folder.
        ASSERT_NO_FATAL_FAILURE(test_support::UseClientFolder(folder));
        // The maker captures the fixture, so TearDown has to take it out again before the fixture
        // is destroyed.
        TwHookRegistry::Get().SetReminderMaker(
            [this](const LocalDataViewRef& view, const UString& calendar, const tools::DateTime&) {
                EXPECT_NE(view.object, nullptr);
                reminders.push_back(binding::Narrow(calendar));
                return std::make_unique<RecordedReminder>();
            });
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
    }
    // The session goes first, while the maker, the format manager and the path settings are still
    // in place for whatever its contexts do as they close.
    void TearDown() override {
        TwClientSession::Release();
        TwHookRegistry::Get().SetReminderMaker(nullptr);
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
    }

    // Asks for the session on each call, since several tests release it midway: a reference kept
    // across a release would belong to the old session, while a new call reaches the options of
    // the next one.
    static TwOptions& Options() { return TwClientSession::Get().GetOptions(); }

    // A configured server path.
    static TwCalendarServerPath& AddServer(const char16_t* uid, const char16_t* name, const std::string& url,
                                           bool alarms) {
        TwCalendarServerPath* path = Options().CalendarServers.Append();
        path->Uid = uid;
        path->Name = name;
        path->ServerURL = binding::Wide(url);
        TwCalendarOptions* calendar = path->Calendars.Append();
        // The uid is derived from the name: a server named One gets the calendar One-cal.
        calendar->CalendarUid = UString(name) + u"-cal";
        calendar->ShowAlarms = alarms ? 1 : 0;
        return *path;
    }

    // The configured local calendar (empty Uid), its alarms as given.
    static TwCalendarServerPath& LocalServer(bool alarms) {
        // Counts on the default configuration: a path with an empty Uid that has at least one
        // calendar. Neither is checked here, so don't call this once the local path has been
        // removed.
        TwCalendarServerPath* local = Options().FindCalendarServer(UString());
        local->Calendars.At(0)->ShowAlarms = alarms ? 1 : 0;
        local->Calendars.At(0)->CalendarUid = u"local-cal";
        return *local;
    }

    test_support::TempFolder folder{"tw_contexts"};
    // Calendar uids in the order the maker was called. Repeats are kept, so a restart for the same
    // calendar shows as one more entry.
    std::vector<std::string> reminders;
};

// Checks two separate grounds for sharing. A matching Uid is enough even when name and URL differ;
// with another Uid, the rest of the path has to match, calendars aside.
TEST_F(TwServerConnectionTest, PathsWithOneUidOrEqualButForCalendarsShareAContext) {
    TwClientSession& session = TwClientSession::Get();
    // A copy of the configured entry: the variants below are edited without touching the session's
    // options.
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
    // With a new Uid the match cannot come from the Uid, and the added calendar shows that the
    // calendar lists are left out of the comparison.
    otherCalendars.Uid = u"s2";
    otherCalendars.Calendars.Append()->CalendarUid = u"more";
    EXPECT_EQ(session.GetServerConnection(otherCalendars), context);

    // Its Uid s2 was asked for before, yet the shared context kept the first path with s1, so the
    // Uid finds nothing and the differing login decides.
    TwCalendarServerPath otherLogin = otherCalendars;
    otherLogin.Login = u"bob";
    EXPECT_NE(session.GetServerConnection(otherLogin), context);
    // Four requests, two contexts: s1, its renamed twin and s2 share one, and bob's login has the
    // other.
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
    // Comparing the whole list also shows that connecting started the reminders once, not twice.
    EXPECT_EQ(reminders, std::vector<std::string>{"local-cal"});
    const LocalDataViewRef view = context->GetDataView(false);
    ASSERT_NE(view.object, nullptr);
    EXPECT_TRUE(view.object->IsLoggedIn());
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    UString host, port;
    // An empty URL stands for the local calendar and still yields a host. The same two strings are
    // then passed again, so the second call has to overwrite them.
    EXPECT_TRUE(TwClientSession::Get().GetServerHostAndPort(UString(), host, port));
    EXPECT_EQ(binding::Narrow(host), "localhost");
    EXPECT_TRUE(TwClientSession::Get().GetServerHostAndPort(u"rox://calendar.example:4711", host, port));
    EXPECT_EQ(binding::Narrow(host), "calendar.example");
    EXPECT_EQ(binding::Narrow(port), "4711");
}

TEST_F(TwServerConnectionTest, WithoutALocalPathThereIsNoDefaultContext) {
    // Removed before any context is asked for; afterwards the session must return null and must
    // not have registered a context for the missing path either.
    Options().RemoveCalendarServer(UString());
    EXPECT_EQ(TwClientSession::Get().GetDefaultServerConnection(), nullptr);
    EXPECT_TRUE(TwClientSession::Get().GetServerConnections().empty());
}

TEST_F(TwServerConnectionTest, ConfigurationChangesRestartRemindersOrDropTheView) {
    struct Case {
        const char* what;
        std::function<void(TwCalendarServerPath&)> change;
        // True when the change must cost the context its present view, false when the view stays
        // and the reminders start again.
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
        // Released before schedule.cfg is removed, because a release can write that file: the
        // other way round, this case would begin with the options of the one before.
        TwClientSession::Release();
        // Each case starts from the defaults again.
        std::filesystem::remove(folder.In("schedule.cfg"));
        // Drops the entries of the previous case, so that the counts below speak of this one: one
        // start when the context is made, more after a restart.
        reminders.clear();
        LocalServer(true);
        TwClientSession& session = TwClientSession::Get();
        const std::shared_ptr<TwServerConnection> context = session.GetDefaultServerConnection();
        // Held, so that a new view cannot reuse the old one's address.
        const LocalDataViewRef before = context->GetDataView(false);
        ASSERT_NE(before.object, nullptr);
        ASSERT_EQ(reminders.size(), 1u);

        // Edits the session's options in place. The context holds its own copy of the path, so
        // nothing happens until the update compares the two.
        c.change(*Options().FindCalendarServer(UString()));
        // A refused login meets an unscripted dialog, which cancels.
        session.UpdateServerConnections();
        (void)gui::test::TakeDialogLog();
        (void)gui::test::TakeMessageBoxLog();

        // Whether the view was dropped or kept, the context must have taken over the changed path;
        // otherwise the next update would find the same difference again.
        TwCalendarServerPath used;
        context->GetServerPath(used);
        EXPECT_TRUE(used.Equals(*Options().FindCalendarServer(UString())));
        const LocalDataViewRef after = context->GetDataView(false);
        if (c.dropsView) {
            // Holds for a new view as well as for none: some changes, such as the URL of a port
            // where no server is expected, may leave the context unconnected.
            EXPECT_NE(after.object, before.object);
        } else {
            // For the new name the count goes from one to two. The appended alarm calendar can add
            // a further entry, which is why the check below asks for at least two.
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
    // The time zone belongs to the options as a whole and not to a server path, so it must reach
    // the open view without the path counting as changed.
    Options().TimeZoneUid = u"UTC";
    session.UpdateServerConnections();
    EXPECT_EQ(binding::Narrow(view.object->GetTimeZoneUid()), "UTC");
    // Nothing else changed: the same view, no new reminders.
    EXPECT_EQ(context->GetDataView(false).object, view.object);
    EXPECT_EQ(reminders.size(), 1u);
}

// Bringing the contexts in line with the configuration connects none that
// has no view: a context whose attempt is due stays unconnected.
TEST_F(TwServerConnectionTest, UpdatingConnectsNoContextWithoutAView) {
    // With alarms off, making the context does not connect it, which leaves it in the state this
    // test needs.
    LocalServer(false);
    TwClientSession& session = TwClientSession::Get();
    const std::shared_ptr<TwServerConnection> context = session.GetDefaultServerConnection();
    ASSERT_FALSE(context->HasDataView());
    Options().TimeZoneUid = u"UTC";
    session.UpdateServerConnections();
    EXPECT_FALSE(context->HasDataView());
    // An attempt that failed could also leave the context without a view; the empty log shows that
    // no failure was reported.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(TwServerConnectionTest, TheLastReleaseSavesScheduleFinish) {
    LocalServer(false);
    std::shared_ptr<TwServerConnection> context = TwClientSession::Get().GetDefaultServerConnection();
    ASSERT_TRUE(context);
    EXPECT_FALSE(Options().ScheduleFinish.IsSet());
    // Gives up the test's own reference only, so this is not yet the last release and no file may
    // appear.
    context.reset();
    // The session still holds it; the session's end releases and saves.
    EXPECT_FALSE(std::filesystem::exists(folder.In("schedule.cfg")));
    TwClientSession::Release();
    ASSERT_TRUE(std::filesystem::exists(folder.In("schedule.cfg")));
    // The release ended the old session, so Options() makes a new one here; the value it shows was
    // read back from schedule.cfg and is not left over in memory.
    EXPECT_TRUE(Options().ScheduleFinish.IsSet());
}

TEST_F(TwServerConnectionTest, AContextHeldPastItsSessionOpensNothing) {
    LocalServer(true);
    const std::shared_ptr<TwServerConnection> context = TwClientSession::Get().GetDefaultServerConnection();
    const LocalDataViewRef view = context->GetDataView(false);
    ASSERT_NE(view.object, nullptr);
    TwClientSession::Release();
    // Closed by the release: no view, no server view, and no new session
    // (nor local server) made behind the caller's back.
    EXPECT_FALSE(context->HasDataView());
    // Passing true asks for a connection if there is none, as the test of the refused remote host
    // does; even so, a context whose session has ended must not connect.
    EXPECT_EQ(context->GetDataView(true).object, nullptr);
    EXPECT_FALSE(context->OpenServerDataView());
    context->StartReminders();
    // GetIfExists is needed here: Get, or the Options() helper, would itself make a session and
    // defeat the check.
    EXPECT_EQ(TwClientSession::GetIfExists(), nullptr);
    EXPECT_EQ(context->GetReminderCount(), 0u);
}

TEST_F(TwServerConnectionTest, ARemoteHostIsRefusedWithoutClearTextLeave) {
    // Without an alarm calendar nothing connects when the context is fetched, so the single
    // message box counted below comes from GetDataView(true).
    AddServer(u"far", u"Far", "rox://192.0.2.1:4243", false);
    const std::shared_ptr<TwServerConnection> context =
        TwClientSession::Get().GetServerConnection(*Options().FindCalendarServer(u"far"));
    EXPECT_EQ(context->GetDataView(true).object, nullptr);
    EXPECT_EQ(context->GetConnectState(), TwServerConnection::kFailureShown);
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    // The box says why, not that the server cannot be reached.
    EXPECT_EQ(shown[0].resId, TwServerConnection::kClearTextRefusedText);
    EXPECT_NE(shown[0].text.find("rox://192.0.2.1:4243"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("AllowClearTextRemote"), std::string::npos) << shown[0].text;
    // The same refusal reaches callers in two ways: GetDataView shows the box and returns null,
    // while OpenServerDataView throws and leaves the reporting to its caller.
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

// What a peer of the sharing port met: whether it got a view, the
// anonymous login was refused and the user's login went through.
struct PeerOutcome {
    // The fields start false, so a peer that never ran or printed something else fails the test's
    // expectations instead of passing unnoticed.
    bool view = false;
    bool anonymousRefused = false;
    bool userLoggedIn = false;
};

// Runs the peer program, a client in a process of its own, on url; the
// GUI thread keeps running events meanwhile (the port's creator needs it).
PeerOutcome RunPeer(const std::string& url) {
    PeerOutcome outcome;
    // Atomic because the reader thread sets it while the GUI thread polls it. The string below
    // needs no lock: it is read only after the join.
    std::atomic<bool> done{false};
    std::string line;
    std::thread reader([&] {
        // The peer program is expected beside the running test binary, whose path comes from the
        // Linux link to the process's own executable.
        const std::string peer =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "share_test_peer").string();
        if (FILE* output = ::popen((peer + " " + url).c_str(), "r")) {
            char buffer[128] = {};
            if (std::fgets(buffer, sizeof buffer, output)) line = buffer;
            (void)::pclose(output);
        }
        // Set before the wake-up: in the other order the loop could wake, still see false and go
        // back to waiting with no further event to come.
        done.store(true);
        gui::Application::Wake();
    });
    gui::Application::RunUntil([&] { return done.load(); });
    reader.join();
    int view = 0, refused = 0, user = 0;
    // Three converted numbers are required. "view 1 anonymous-refused 1 user 1" gives three times
    // true; an empty or cut-off line converts fewer and leaves the outcome all false.
    if (std::sscanf(line.c_str(), "view %d anonymous-refused %d user %d", &view, &refused, &user) == 3) {
        outcome = {view == 1, refused == 1, user == 1};
    }
    return outcome;
}

// True when something accepts a TCP connection on host:port.
bool Listens(const char* host, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, host, &address.sin_addr);
    // If no socket could be made, the first half is false and connect is not called, so the answer
    // is simply no.
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

// Adds the sharing port to the base fixture. A test first writes the users and settings it needs,
// then calls Share, which makes the context and with it opens the port or leaves it closed.
class TwServerConnectionShareTest : public TwServerConnectionTest {
protected:
    // Hides the base version, and the test framework calls only this one, so the base setup has to
    // be called by hand.
    static void SetUpTestSuite() {
        TwServerConnectionTest::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
    }

    // A user of the local calendar, written before the session opens it.
    void AddLocalUser() {
        // The hash cost is shared by the whole process; it is changed for the one hash made here
        // and then put back for the tests that follow.
        const TwPasswordHashCost saved = GetPasswordHashCost();
        ASSERT_TRUE(SetPasswordHashCost({1, 8192}));
        // Not stored itself: it only receives the hash, whose text goes into alice's row below.
        TwResource hashed;
        ASSERT_TRUE(SetResourcePassword(hashed, UString(u"secret")));
        ASSERT_TRUE(SetPasswordHashCost(saved));
        std::filesystem::create_directories(folder.In("data"));
        tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
        ASSERT_EQ(root->Open(folder.In("data/schedule.cal"), tools::kStorageReadWrite), tools::kStorageOk);
        TwStoredContainer users(UString(u"Resources"),
                                root->OpenSubStorage("data", {}, tools::kStorageReadWrite)
                                    ->OpenSubStorage("Resources", {}, tools::kStorageReadWrite),
                                GetTwResourceClass());
        ASSERT_EQ(users.GetLoadError(), 0u) << users.GetLoadErrorText();
        // The anonymous user, as a new storage has it, and alice.
        for (const auto& [uid, login, password] : {std::tuple{UString(), UString(), UString()},
                                                   std::tuple{UString(u"u1"), UString(u"alice"), hashed.Password}}) {
            TwPropertyValueList values;
            for (const auto& [name, text] :
                 {std::pair{u"Uid", uid}, std::pair{u"Login", login}, std::pair{u"Password", password}}) {
                TwValueHolder value;
                InsertUString(value, text);
                AppendPropertyValue(values, UString(name), value);
            }
            // The values were appended by property name; their handles are resolved before the
            // container is given the list.
            users.ResolveValueHandles(values);
            ASSERT_NE(users.InsertObject(values), nullptr);
        }
    }

    // Turns sharing on for the local path and applies it; the port listened
    // on, 0 for none.
    uint16_t Share(uint16_t port) {
        TwCalendarServerPath& local = LocalServer(false);
        local.ShareCalendar = 1;
        local.SharePort = port;
        TwClientSession& session = TwClientSession::Get();
        // Making the context applies the path, and that is when the port opens. Settings and users
        // therefore have to be on disk before this call, and no earlier context may exist.
        context = session.GetDefaultServerConnection();
        return context->GetSharedPort();
    }

    // Kept in the fixture so that a test can look at the port after Share returns. It outlives the
    // session release in TearDown unless the test resets it.
    std::shared_ptr<TwServerConnection> context;
};

TEST_F(TwServerConnectionShareTest, APeerGetsTheLocalCalendarOnlyAsAUser) {
    AddLocalUser();
    folder.Write("tidewell.ini", "[Client]\r\nAllowCalendarSharing=true\r\n");
    const uint16_t port = static_cast<uint16_t>(std::stoi(test_support::FreePort()));
    ASSERT_EQ(Share(port), port);
    const PeerOutcome outcome = RunPeer("rox://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(outcome.view);
    EXPECT_TRUE(outcome.anonymousRefused);
    EXPECT_TRUE(outcome.userLoggedIn);
    // Only the loopback address listens.
    EXPECT_FALSE(Listens("127.0.0.2", port));

    // Turned off, the port closes.
    Options().FindCalendarServer(UString())->ShareCalendar = 0;
    // Turning sharing off is one of the changes that drop the view, and the port must go with it.
    // The context's own report and a real connection attempt are both checked.
    TwClientSession::Get().UpdateServerConnections();
    EXPECT_EQ(context->GetSharedPort(), 0);
    EXPECT_FALSE(Listens("127.0.0.1", port));
}

TEST_F(TwServerConnectionShareTest, SharingIsRefusedUnlessTheSettingsAllowIt) {
    struct Case {
        const char* what;
        // The whole text of tidewell.ini for the case; null means the file does not exist at all.
        const char* settings;
    };
    const Case cases[] = {
        {"no settings", nullptr},
        {"not allowed", "[Client]\r\nAllowCalendarSharing=false\r\n"},
        {"a host name", "[Client]\r\nAllowCalendarSharing=true\r\nShareListenAddress=example.org\r\n"},
        {"beyond the loopback", "[Client]\r\nAllowCalendarSharing=true\r\nShareListenAddress=0.0.0.0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwClientSession::Release();
        std::filesystem::remove(folder.In("schedule.cfg"));
        std::filesystem::remove(folder.In("tidewell.ini"));
        if (c.settings != nullptr) folder.Write("tidewell.ini", c.settings);
        // A new port for each case, so that a listener seen below can only belong to this case's
        // context.
        const uint16_t port = static_cast<uint16_t>(std::stoi(test_support::FreePort()));
        EXPECT_EQ(Share(port), 0);
        EXPECT_FALSE(Listens("127.0.0.1", port));
        // Let go before the next round releases the session, so that no context of this case is
        // held past its session.
        context.reset();
    }
}

}  // namespace
