// Connection contexts against a real twserver on 127.0.0.1: logging in and
// finding the user's record, a live view hearing another client, the login
// dialog on a refused password (OK with new credentials, Cancel), and a
// server that cannot be reached shown once.
#include "client/session/TwServerConnection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/session/TwCallbackScope.h"
#include "client/session/TwCantConnectException.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"
#include "core/remote/XQueryListener.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/tools/storage.h"
#include "rox/RoxLimits.h"
#include "rox/RoxSocketStream.h"
#include "rox/RoxTransport.h"
#include "rox/binding/remote_connection.h"
#include "tests/client/session/server_session_test.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/test_support.h"
#include "tests/rox/RoxSilenceLimit.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using test_support::ServerProcess;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kUserUid = u"u1";

using Listener = test_support::QueryRecorder;

using test_support::TitledInsert;

TwPropertyNameList TitleOnly() {
    TwPropertyNameList names;
    names.Append()->PropertyName = u"Title";
    return names;
}

// A live query of names of the user's events, answered once; its handle,
// or -1.
template <class View>
int32_t QueryTitles(View& view, const TwPropertyNameList& names, const Reference<Listener>& listener) {
    const int32_t handle = view.createQuery(kEvents, kUserUid, TwPropertySetQuery(), names,
                                            Reference<XQueryListener>(listener.get()));
    if (handle < 0 || !listener->WaitFor({TwContainerLayer::UpdateComplete})) return -1;
    return handle;
}

// The reconnection clock of the tests that set it.
std::atomic<uint32_t> gNow{100000};
uint32_t TestClock() { return gNow.load(); }

class SilentPeer;

class TwServerConnectionRemoteTest : public test_support::ServerSessionTest {
protected:
    TwServerConnectionRemoteTest() : ServerSessionTest("tw_ctx_remote") {}

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        fs::create_directories(config());
        {
            // The first start makes the storage; then the user goes in.
            ServerProcess first(config(), data());
            ASSERT_TRUE(first.Ready()) << first.ReadAll();
            ASSERT_EQ(first.Stop(), 0) << first.Output();
        }
        AddUser();
        ASSERT_NO_FATAL_FAILURE(StartServer());
        UseClientFolder();
    }

    // A user with the password "secret", written into the stopped server's
    // storage.
    void AddUser(const char16_t* uid = kUserUid, const char16_t* login = u"alice") {
        const TwPasswordHashCost saved = GetPasswordHashCost();
        ASSERT_TRUE(SetPasswordHashCost({1, 8192}));
        TwResource hashed;
        ASSERT_TRUE(SetResourcePassword(hashed, UString(u"secret")));
        ASSERT_TRUE(SetPasswordHashCost(saved));

        tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
        ASSERT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
        TwStoredContainer users(UString(u"Resources"), root->OpenSubStorage("data")->OpenSubStorage("Resources"),
                                GetTwResourceClass());
        ASSERT_EQ(users.GetLoadError(), 0u) << users.GetLoadErrorText();
        TwPropertyValueList values;
        for (const auto& [name, text] : {std::pair{u"Uid", UString(uid)}, std::pair{u"Login", UString(login)},
                                         std::pair{u"Password", hashed.Password}}) {
            TwValueHolder value;
            InsertUString(value, text);
            AppendPropertyValue(values, UString(name), value);
        }
        users.ResolveValueHandles(values);
        ASSERT_NE(users.InsertObject(values), nullptr);
    }

    // The configured path of the test server, logging in as alice.
    static TwCalendarServerPath& Configure(const std::string& url, const char16_t* password) {
        return ConfigureServer(url, u"alice", password);
    }

    // The server started again on port; reconnect has the client find it
    // as the case does. The open query of listener hears a reset, then
    // record uid again.
    void RestartAndExpectRefill(const std::string& port, const std::function<void()>& reconnect, Listener& listener,
                                const char* uid) {
        server_ = std::make_unique<ServerProcess>(config(), data(), port);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        reconnect();
        EXPECT_TRUE(listener.WaitFor({TwContainerLayer::UpdateReset}));
        EXPECT_TRUE(listener.WaitFor({TwContainerLayer::UpdateAdded, uid}, Listener::Entry{TwContainerLayer::UpdateReset}));
    }

    // The user logged in through the context, with "Dentist" stored; states
    // hears what the context tells.
    std::shared_ptr<TwServerConnection> OpenWithDentist(LocalDataViewRef& view, TwServerStateListener& states) {
        Configure(server_->Url(), u"secret");
        std::shared_ptr<TwServerConnection> context = ServerContext();
        view = context->GetDataView(false);
        if (view.object == nullptr) return context;
        context->AddStateListener(&states);
        view.object->updateContainer(kEvents, kUserUid, TitledInsert(u"e1", u"Dentist"));
        return context;
    }

    // The server ended by signal, its output read and its process gone.
    void EndServer(int signal) {
        ASSERT_TRUE(server_->Signal(signal));
        server_->ReadAll();
        (void)server_->Wait();
        server_.reset();
    }

    // A context as OpenWithDentist leaves it, whose server was then killed
    // and its port taken by a server stuck before it serves anything
    // (mute): it answers the handshake and never a call. mute stays empty
    // when a step failed.
    std::shared_ptr<TwServerConnection> OpenThenMuteServer(LocalDataViewRef& view, TwServerStateListener& states,
                                                           std::unique_ptr<SilentPeer>& mute);

};

// With the test's clock: looks of the watch until it finds the server gone.
// The connection's reader hears the end on its own thread.
void WatchUntilLost(TwServerConnection& context) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!context.IsServerLost() && std::chrono::steady_clock::now() < deadline) {
        gNow += 2000;
        context.Watch();
        if (!context.IsServerLost()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(TwServerConnectionRemoteTest, GetDataViewLogsInAndALiveViewHearsAnotherClient) {
    Configure(server_->Url(), u"secret");
    const std::shared_ptr<TwServerConnection> context = ServerContext();
    const LocalDataViewRef view = context->GetDataView(false);
    ASSERT_NE(view.object, nullptr);
    EXPECT_EQ(context->GetConnectState(), TwServerConnection::kAttemptDone);
    EXPECT_TRUE(IsTwwLibraryLoaded()) << "a connection loads the product module once for the process";
    const std::shared_ptr<const TwResource> user = view.object->GetUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(binding::Narrow(user->Uid), "u1");
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // The user record found by the path's login, through the same context.
    UString uid;
    LocalDataViewRef found;
    ASSERT_TRUE(FindServerUserUid(*TwClientSession::Get().GetOptions().FindCalendarServer(kServerUid), uid, found));
    EXPECT_EQ(binding::Narrow(uid), "u1");
    EXPECT_EQ(found.object, view.object);
    TwCalendarServerPath stranger = *TwClientSession::Get().GetOptions().FindCalendarServer(kServerUid);
    stranger.Login = u"nobody";
    uid = u"kept";
    EXPECT_FALSE(GetServerUserUid(stranger, uid));
    EXPECT_EQ(binding::Narrow(uid), "kept");

    TwPropertyNameList names;
    names.Append()->PropertyName = u"Title";
    Reference<Listener> listener(new Listener());
    const int32_t handle = view.object->createQuery(kEvents, kUserUid, TwPropertySetQuery(), names,
                                                    Reference<XQueryListener>(listener.get()));
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(listener->WaitFor({TwContainerLayer::UpdateComplete}));

    // Another client of the same server inserts.
    Reference<binding::XConnection> other = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    ASSERT_TRUE(other && other->connect(binding::Wide(server_->Url()), u"", u""));
    Reference<XRemoteScheduleDataView> otherView;
    QueryXRemoteScheduleDataView(otherView, other->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    ASSERT_TRUE(otherView);
    otherView->login(u"alice", u"secret");
    otherView->updateContainer(kEvents, kUserUid, TitledInsert(u"e1", u"Dentist"));
    EXPECT_TRUE(listener->WaitFor({TwContainerLayer::UpdateAdded, "e1"}));
    view.object->coreReleaseQuery(handle);
    otherView.Clear();
}

// The password saved with the configuration lies scrambled in the file and
// still logs in after the client and the server were started again.
TEST_F(TwServerConnectionRemoteTest, AStoredPasswordLogsInAfterARestartAndIsNotInTheFileInClear) {
    Configure(server_->Url(), u"secret");
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    TwClientSession::Release();
    {
        std::ifstream in(client() / "schedule.cfg", std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(bytes.empty());
        for (const std::string& form : {std::string("secret"), std::string("s\0e\0c\0r\0e\0t", 11)}) {
            EXPECT_EQ(bytes.find(form), std::string::npos);
        }
    }
    const std::string port = server_->Port();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    server_ = std::make_unique<ServerProcess>(config(), data(), port);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();

    const LocalDataViewRef view = ServerContext()->GetDataView(false);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty()) << "no Log in box";
    ASSERT_NE(view.object, nullptr);
    EXPECT_TRUE(view.object->IsLoggedIn());
}

// The desktop user's e-mail, a client setting, fills the empty EMail of the
// server's user record when a context logs in; an e-mail already there is
// kept.
TEST_F(TwServerConnectionRemoteTest, AnEmptyUserEMailIsFilledFromTheClientSetting) {
    const auto storedEMail = [&] {
        tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
        EXPECT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
        TwStoredContainer users(UString(u"Resources"), root->OpenSubStorage("data")->OpenSubStorage("Resources"),
                                GetTwResourceClass());
        const auto* user = dynamic_cast<const TwResource*>(users.FindByUid(UString(kUserUid)));
        return user ? binding::Narrow(user->EMail) : std::string("(no user)");
    };
    for (const char* mail : {"alice@example.org", "other@example.org"}) {
        SCOPED_TRACE(mail);
        std::ofstream(client() / "tidewell.ini") << "[Client]\r\nUserEMail=" << mail << "\r\n";
        Configure(server_->Url(), u"secret");
        ASSERT_NE(ServerContext()->GetDataView(false).object, nullptr);
        TwClientSession::Release();
        ASSERT_EQ(server_->Stop(), 0) << server_->Output();
        EXPECT_EQ(storedEMail(), "alice@example.org");
        server_ = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
}

TEST_F(TwServerConnectionRemoteTest, ARefusedPasswordOpensTheLoginDialog) {
    struct Case {
        const char* what;
        std::vector<std::string> script;
        bool connects;
        bool saved;
        uint8_t state;
        // A box that went away unanswered is no Cancel: it is said, with why.
        std::string said;
    };
    const std::string unanswered = "The Log in box for " + server_->Url() + " ended without an answer (";
    const Case cases[] = {
        {"ok", {"Login=alice", "Password=secret", "!Ok"}, true, false, TwServerConnection::kAttemptDone, ""},
        {"ok and save", {"Password=secret", "SavePassword=1", "!Ok"}, true, true, TwServerConnection::kAttemptDone, ""},
        {"cancel", {"!Cancel"}, false, false, TwServerConnection::kLoginCancelled, ""},
        {"taken away", {"!Hide"}, false, false, TwServerConnection::kLoginUnanswered,
         unanswered + "it was closed before it was answered); you are not logged in there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwClientSession::Release();
        fs::remove(client() / "schedule.cfg");
        Configure(server_->Url(), u"wrong");
        const std::shared_ptr<TwServerConnection> context = ServerContext();
        gui::test::ScriptDialog(c.script);
        const LocalDataViewRef view = context->GetDataView(false);
        const std::vector<gui::test::DialogRecord> dialogs = gui::test::TakeDialogLog();
        const auto boxes = gui::test::TakeMessageBoxLog();
        if (c.said.empty()) {
            EXPECT_TRUE(boxes.empty()) << boxes.front().text << "\n" << server_->Output();
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.said);
        }
        EXPECT_EQ(context->GetLoginUnansweredText(), c.said);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, "Log in");
        EXPECT_EQ(context->GetConnectState(), c.state);
        if (c.connects) {
            ASSERT_NE(view.object, nullptr);
            EXPECT_TRUE(view.object->IsLoggedIn());
        } else {
            EXPECT_EQ(view.object, nullptr);
            EXPECT_FALSE(context->HasDataView());
        }
        const TwCalendarServerPath* entry = TwClientSession::Get().GetOptions().FindCalendarServer(kServerUid);
        EXPECT_EQ(binding::Narrow(entry->Password), c.saved ? "secret" : "wrong");
    }
}

// The dialog names the server by its address and says what went wrong: an
// unknown user reads as a wrong password, since the server tells neither
// apart.
TEST_F(TwServerConnectionRemoteTest, TheLoginDialogSaysWhatWentWrong) {
    const struct {
        const char* what;
        const char16_t* login;
        const char16_t* password;
        const char* told;
    } cases[] = {
        {"no login yet", u"", u"", "Log in to the server "},
        {"a wrong password", u"alice", u"wrong", "did not accept the login: the user name or password is wrong"},
        {"an unknown user", u"nobody", u"secret", "did not accept the login: the user name or password is wrong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TwClientSession::Release();
        fs::remove(client() / "schedule.cfg");
        Configure(server_->Url(), c.password).Login = c.login;
        const std::shared_ptr<TwServerConnection> context = ServerContext();
        gui::test::ScriptDialog({"!Cancel"});
        EXPECT_EQ(context->GetDataView(false).object, nullptr);
        ASSERT_EQ(gui::test::TakeDialogLog().size(), 1u);
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        const std::string prompt = binding::Narrow(context->GetLoginPrompt());
        EXPECT_NE(prompt.find(c.told), std::string::npos) << prompt;
        EXPECT_NE(prompt.find(server_->Url()), std::string::npos) << prompt;
    }
}

TEST_F(TwServerConnectionRemoteTest, AServerThatCannotBeReachedIsShownOnce) {
    const std::string url = "rox://127.0.0.1:" + test_support::FreePort();
    Configure(url, u"secret");
    const std::shared_ptr<TwServerConnection> context = ServerContext();
    EXPECT_EQ(context->GetDataView(false).object, nullptr);
    std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwServerConnection::kUnreachableText);
    EXPECT_NE(shown[0].text.find(url), std::string::npos) << shown[0].text;
    EXPECT_EQ(context->GetConnectState(), TwServerConnection::kFailureShown);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());

    // Then awaited, as a lost server is: said as lost, and no caller's
    // retry tells it again.
    EXPECT_TRUE(context->IsAwaitingServer());
    EXPECT_TRUE(context->IsServerLost());
    EXPECT_EQ(context->GetDataView(false).object, nullptr);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_EQ(context->GetDataView(true).object, nullptr);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

using test_support::Settle;

// Inside a callback nothing is asked or told on the spot: the login dialog
// and the failure box come once the stack has unwound, and a login given
// there connects.
TEST_F(TwServerConnectionRemoteTest, ACallbackNeedingALoginOrMeetingAnUnreachableServerPostsTheQuestion) {
    Configure(server_->Url(), u"wrong");
    const std::shared_ptr<TwServerConnection> context = ServerContext();
    gui::test::ScriptDialog({"Password=secret", "!Ok"});
    {
        const TwCallbackScope scope;
        EXPECT_EQ(context->GetDataView(false).object, nullptr);
        EXPECT_EQ(context->GetDataView(false).object, nullptr);  // asked once
    }
    EXPECT_TRUE(gui::test::TakeDialogLog().empty()) << "a dialog ran inside the callback";
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    std::vector<gui::test::DialogRecord> dialogs;
    ASSERT_TRUE(Settle([&] {
        for (auto& d : gui::test::TakeDialogLog()) dialogs.push_back(d);
        return context->HasDataView();
    }));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Log in");
    EXPECT_EQ(context->GetConnectState(), TwServerConnection::kAttemptDone);

    TwClientSession::Release();
    fs::remove(client() / "schedule.cfg");
    const std::string url = "rox://127.0.0.1:" + test_support::FreePort();
    Configure(url, u"secret");
    const std::shared_ptr<TwServerConnection> unreachable = ServerContext();
    {
        const TwCallbackScope scope;
        EXPECT_EQ(unreachable->GetDataView(false).object, nullptr);
    }
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty()) << "a box ran inside the callback";
    std::vector<gui::test::MessageBoxRecord> shown;
    ASSERT_TRUE(Settle([&] {
        for (auto& b : gui::test::TakeMessageBoxLog()) shown.push_back(b);
        return !shown.empty();
    }));
    EXPECT_EQ(shown[0].resId, TwServerConnection::kUnreachableText);
    EXPECT_EQ(unreachable->GetConnectState(), TwServerConnection::kFailureShown);
}


TEST_F(TwServerConnectionRemoteTest, AfterARestartTheNextCallReconnectsAndReopensQueries) {
    LocalDataView::SetClock(&TestClock);
    Configure(server_->Url(), u"secret");
    const std::shared_ptr<TwServerConnection> context = ServerContext();
    const LocalDataViewRef view = context->GetDataView(false);
    ASSERT_NE(view.object, nullptr);
    view.object->updateContainer(kEvents, kUserUid, TitledInsert(u"e1", u"Dentist"));
    const TwPropertyNameList names = TitleOnly();
    Reference<Listener> listener(new Listener());
    const int32_t handle = QueryTitles(*view.object, names, listener);
    ASSERT_GE(handle, 0);

    const std::string port = server_->Port();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    server_.reset();
    gNow += 2000;
    // A read gives its default; a change that cannot be stored raises.
    TwPropertySetUpdateList found;
    view.object->query(found, kEvents, kUserUid, TwPropertySetQuery(), names);
    EXPECT_EQ(found.Count(), 0);
    EXPECT_THROW(view.object->updateContainer(kEvents, kUserUid, TitledInsert(u"e2", u"Lost")), TwCantConnectException);

    // The next call reconnects; the open query hears its records again.
    ASSERT_NO_FATAL_FAILURE(RestartAndExpectRefill(
        port,
        [&] {
            gNow += 1000;
            view.object->query(found, kEvents, kUserUid, TwPropertySetQuery(), names);
            EXPECT_EQ(found.Count(), 1);
        },
        *listener, "e1"));
    view.object->coreReleaseQuery(handle);
    LocalDataView::SetClock(nullptr);
}

// Counts what a context's watch tells.
class StateRecorder final : public TwServerStateListener {
public:
    void ServerStateChanged(bool lost) override { told.push_back(lost); }
    void RetryScheduled() override { ++retries; }
    std::vector<bool> told;
    int retries = 0;
};

// With nobody calling, the watch finds the server gone (SIGKILL, then
// SIGINT), tells it once however often it looks, reconnects once the server
// is back, tells that once, and the open query hears its records again.
TEST_F(TwServerConnectionRemoteTest, TheWatchTellsALostServerOnceAndReconnectsByItself) {
    LocalDataView::SetClock(&TestClock);
    StateRecorder states;
    LocalDataViewRef view;
    const std::shared_ptr<TwServerConnection> context = OpenWithDentist(view, states);
    ASSERT_NE(view.object, nullptr);
    context->Watch();
    EXPECT_TRUE(states.told.empty());

    const std::string port = server_->Port();
    const TwPropertyNameList names = TitleOnly();
    for (const int signal : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(signal);
        states.told.clear();
        Reference<Listener> listener(new Listener());
        const int32_t handle = QueryTitles(*view.object, names, listener);
        ASSERT_GE(handle, 0);

        ASSERT_NO_FATAL_FAILURE(EndServer(signal));
        // Then a few looks more.
        WatchUntilLost(*context);
        for (int look = 0; look < 3; ++look) {
            gNow += 2000;
            context->Watch();
        }
        EXPECT_TRUE(context->IsServerLost());
        EXPECT_EQ(states.told, std::vector<bool>{true});
        // Each wait set and each attempt is told, for the status line.
        EXPECT_GE(states.retries, 2);
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

        // The look's worker connects; its outcome comes as an event.
        ASSERT_NO_FATAL_FAILURE(RestartAndExpectRefill(
            port,
            [&] {
                for (int look = 0; look < 20 && context->IsServerLost(); ++look) {
                    gNow += 2000;
                    context->Watch();
                    (void)Settle([&] { return !context->IsConnectAttemptRunning(); });
                }
                EXPECT_FALSE(context->IsServerLost());
                EXPECT_EQ(states.told, (std::vector<bool>{true, false}));
            },
            *listener, "e1"));
        view.object->coreReleaseQuery(handle);
    }
    context->RemoveStateListener(&states);
    LocalDataView::SetClock(nullptr);
}

// A call of the client that connects again while the watch waits out its
// back-off is noticed at once (the status line asks each second): the
// server is told back without waiting for the watch's next look, which may
// be half a minute away.
TEST_F(TwServerConnectionRemoteTest, ACallThatConnectsAgainIsNoticedBeforeTheWatchsNextLook) {
    LocalDataView::SetClock(&TestClock);
    StateRecorder states;
    LocalDataViewRef view;
    const std::shared_ptr<TwServerConnection> context = OpenWithDentist(view, states);
    ASSERT_NE(view.object, nullptr);
    const TwPropertyNameList names = TitleOnly();
    Reference<Listener> listener(new Listener());
    const int32_t handle = QueryTitles(*view.object, names, listener);
    ASSERT_GE(handle, 0);
    EXPECT_FALSE(context->NoticeCallReconnection());

    const std::string port = server_->Port();
    ASSERT_NO_FATAL_FAILURE(EndServer(SIGKILL));
    WatchUntilLost(*context);
    ASSERT_TRUE(context->IsServerLost());
    EXPECT_FALSE(context->NoticeCallReconnection());  // nothing connected yet
    EXPECT_EQ(states.told, std::vector<bool>{true});

    ASSERT_NO_FATAL_FAILURE(RestartAndExpectRefill(
        port,
        [&] {
            // A call off the GUI thread (on it, a call leaves the connecting
            // to the watch's worker) connects again by itself.
            gNow += 2000;
            TwPropertySetUpdateList found;
            std::thread([&] { view.object->query(found, kEvents, kUserUid, TwPropertySetQuery(), names); }).join();
            EXPECT_EQ(found.Count(), 1);
            EXPECT_TRUE(context->NoticeCallReconnection());
            EXPECT_FALSE(context->IsServerLost());
            EXPECT_EQ(states.told, (std::vector<bool>{true, false}));
            EXPECT_FALSE(context->NoticeCallReconnection());  // told once
        },
        *listener, "e1"));
    view.object->coreReleaseQuery(handle);
    context->RemoveStateListener(&states);
    LocalDataView::SetClock(nullptr);
}

// A peer on 127.0.0.1 that answers the runtime's greeting with protocol 3
// and hangs up.
class NewerPeer {
public:
    NewerPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            uint8_t greeting[12];
            size_t got = 0;
            while (got < sizeof greeting) {
                const ssize_t n = ::read(peer, greeting + got, sizeof greeting - got);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            // The runtime's tagged greeting: magic, first version, version 3, value.
            const uint8_t answer[12] = {0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x07, 0x03, 0x03, 0x08, 0x00, 0x00};
            (void)!::write(peer, answer, sizeof answer);
            ::close(peer);
        });
    }
    ~NewerPeer() {
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    std::string Url() const { return "rox://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(TwServerConnectionRemoteTest, APeerOfAnotherProtocolIsShownAsSuch) {
    NewerPeer peer;
    Configure(peer.Url(), u"secret");
    const std::shared_ptr<TwServerConnection> context = ServerContext();
    EXPECT_EQ(context->GetDataView(false).object, nullptr);
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwServerConnection::kIncompatibleText);
    EXPECT_NE(shown[0].text.find(peer.Url()), std::string::npos) << shown[0].text;
    EXPECT_EQ(context->GetConnectState(), TwServerConnection::kFailureShown);
}

// Takes connections on a port of 127.0.0.1 and never answers: a host that
// holds the handshake until the client's silence limit, or (handshake)
// a server stuck before it serves anything, which answers the handshake
// and never a call. Records whether the client gave up on a connection
// (closed its end) and the bytes read past any handshake.
class SilentPeer {
public:
    explicit SilentPeer(const std::string& port, bool handshake = false) : port_(port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        (void)::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0) {
            return;
        }
        listening_ = true;
        thread_ = std::thread([this, handshake] {
            for (;;) {
                const int peer = ::accept(listener_, nullptr, nullptr);
                if (peer < 0) return;  // the listener was shut down
                accepted_.fetch_add(1);
                RoxSocketStream stream{osl::StreamSocket(peer)};
                if (handshake && !RoxTransport::AnswerHandshake(stream)) continue;
                // Reads what comes and waits for the client's end.
                char buffer[64];
                for (size_t got; (got = stream.Read(buffer, 1, osl::StreamSocket::kNoLimit)) > 0;) read_ += got;
                dropped_.fetch_add(1);
            }
        });
    }
    ~SilentPeer() { Stop(); }
    void Stop() {
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
    }
    bool Listening() const { return listening_; }
    int Accepted() const { return accepted_.load(); }
    int Dropped() const { return dropped_.load(); }
    size_t Read() const { return read_.load(); }
    const std::string& Port() const { return port_; }

private:
    const std::string port_;
    int listener_ = -1;
    bool listening_ = false;
    std::atomic<int> accepted_{0};
    std::atomic<int> dropped_{0};
    std::atomic<size_t> read_{0};
    std::thread thread_;
};

std::shared_ptr<TwServerConnection> TwServerConnectionRemoteTest::OpenThenMuteServer(LocalDataViewRef& view,
                                                                                     TwServerStateListener& states,
                                                                                     std::unique_ptr<SilentPeer>& mute) {
    std::shared_ptr<TwServerConnection> context = OpenWithDentist(view, states);
    if (view.object == nullptr) return context;
    const std::string port = server_->Port();
    EndServer(SIGKILL);
    if (server_) return context;
    auto peer = std::make_unique<SilentPeer>(port, true);
    if (peer->Listening()) mute = std::move(peer);
    return context;
}

// The server's port is taken by a host that never answers: the watch's
// attempt waits for the handshake on a worker, the GUI thread runs its
// events meanwhile, and once the real server is back the view reconnects by
// itself and its query fills again.
TEST_F(TwServerConnectionRemoteTest, TheWatchConnectsOffTheGuiThread) {
    // The silent host holds each attempt this long.
    const RoxSilenceLimit silence(3000);
    StateRecorder states;
    LocalDataViewRef view;
    const std::shared_ptr<TwServerConnection> context = OpenWithDentist(view, states);
    ASSERT_NE(view.object, nullptr);
    const TwPropertyNameList names = TitleOnly();
    Reference<Listener> listener(new Listener());
    const int32_t handle = QueryTitles(*view.object, names, listener);
    ASSERT_GE(handle, 0);

    const std::string port = server_->Port();
    ASSERT_NO_FATAL_FAILURE(EndServer(SIGKILL));
    auto silent = std::make_unique<SilentPeer>(port);
    ASSERT_TRUE(silent->Listening());
    EXPECT_TRUE(Settle([&] { return context->IsServerLost(); }));
    // The watch's attempt reaches the silent host; a posted event runs
    // while the host still holds it.
    ASSERT_TRUE(Settle([&] { return silent->Accepted() > 0; }));
    bool ran = false;
    (void)gui::Application::PostUserEvent([&ran](uint32_t) { ran = true; });
    EXPECT_TRUE(Settle([&] { return ran; }));
    EXPECT_EQ(silent->Dropped(), 0);
    EXPECT_TRUE(context->IsConnectAttemptRunning());
    // A call meanwhile fails at once instead of connecting on this thread.
    EXPECT_THROW(view.object->updateContainer(kEvents, kUserUid, TitledInsert(u"e2", u"Lost")),
                 TwCantConnectException);
    EXPECT_EQ(silent->Dropped(), 0);

    silent.reset();
    server_ = std::make_unique<ServerProcess>(config(), data(), port);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    EXPECT_TRUE(Settle([&] { return !context->IsServerLost(); }));
    EXPECT_EQ(states.told, (std::vector<bool>{true, false}));
    EXPECT_TRUE(listener->WaitFor({TwContainerLayer::UpdateAdded, "e1"}, Listener::Entry{TwContainerLayer::UpdateReset}));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    view.object->coreReleaseQuery(handle);
    context->RemoveStateListener(&states);
}

// The server's port is taken by a server stuck before it serves anything:
// it answers the handshake and never a call. The watch's attempt gives up
// on it at the silence limit and tries again after its wait, so the view
// comes back once the real server is; and a context closed while an
// attempt waits on such a server closes without waiting for it.
TEST_F(TwServerConnectionRemoteTest, AnAttemptOnAServerThatNeverAnswersIsGivenUpAndTriedAgain) {
    const RoxSilenceLimit silence(1000);
    StateRecorder states;
    LocalDataViewRef view;
    std::unique_ptr<SilentPeer> mute;
    const std::shared_ptr<TwServerConnection> context = OpenThenMuteServer(view, states, mute);
    ASSERT_TRUE(mute);
    const std::string port = mute->Port();
    EXPECT_TRUE(Settle([&] { return context->IsServerLost(); }));
    // Each attempt's call is read and never answered; the watch ends it and
    // comes back with another.
    EXPECT_TRUE(Settle([&] { return mute->Dropped() >= 2 && mute->Read() > 0; }, 60000))
        << mute->Accepted() << " taken, " << mute->Dropped() << " ended";

    mute.reset();
    server_ = std::make_unique<ServerProcess>(config(), data(), port);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    EXPECT_TRUE(Settle([&] { return !context->IsServerLost(); }, 60000));
    // Logged in again: the user's item reads.
    TwPropertySetUpdateList found;
    view.object->query(found, kEvents, kUserUid, TwPropertySetQuery(), TitleOnly());
    EXPECT_EQ(found.Count(), 1);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    context->RemoveStateListener(&states);
}

TEST_F(TwServerConnectionRemoteTest, ClosingDoesNotWaitForAnAttemptTheServerNeverAnswers) {
    // Far longer than the wait below: only cutting the attempt ends it in time.
    const RoxSilenceLimit silence(90000);
    StateRecorder states;
    LocalDataViewRef view;
    std::unique_ptr<SilentPeer> mute;
    const std::shared_ptr<TwServerConnection> context = OpenThenMuteServer(view, states, mute);
    ASSERT_TRUE(mute);
    ASSERT_TRUE(Settle([&] { return context->IsConnectAttemptRunning() && mute->Read() > 0; }, 60000));
    context->RemoveStateListener(&states);
    view = LocalDataViewRef{};
    const auto started = std::chrono::steady_clock::now();
    context->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_FALSE(context->IsConnectAttemptRunning());
    EXPECT_TRUE(Settle([&] { return mute->Dropped() == mute->Accepted(); }));
}

// Ninety clients behind one address, thirty for each of three users, each
// with a live query: the server stops and starts again on its port and
// data, and every client comes back by itself, however many of its set-ups
// and logins the server closes in the storm of their return, for its watch
// tries again after a random wait that doubles each time. Each is logged in
// again, its live query is filled again and a call is answered. How long
// this takes a person to see is given in docs/client.md; the limit here is
// several times that, for a slow machine under the sanitizers.
TEST_F(TwServerConnectionRemoteTest, NinetyClientsOfOneAddressAllComeBackAfterARestart) {
    struct User {
        const char16_t* uid;
        const char16_t* login;
        const char16_t* event;
    };
    constexpr User kUsers[] = {{u"u1", u"alice", u"e1"}, {u"u2", u"bob", u"e2"}, {u"u3", u"carol", u"e3"}};
    constexpr int kPerUser = 30;
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    for (const User& user : kUsers) {
        if (UString(user.uid) != UString(kUserUid)) ASSERT_NO_FATAL_FAILURE(AddUser(user.uid, user.login));
    }
    ASSERT_NO_FATAL_FAILURE(StartServer());

    struct Client {
        const User* user = nullptr;
        std::shared_ptr<TwServerConnection> context;
        LocalDataViewRef view;
        Reference<Listener> listener;
        int32_t handle = -1;
    };
    std::vector<Client> clients;
    const TwPropertyNameList names = TitleOnly();
    for (const User& user : kUsers) {
        for (int i = 0; i < kPerUser; ++i) {
            TwClientSession& session = TwClientSession::Get();
            const UString uid = binding::Wide(binding::Narrow(UString(user.login)) + std::to_string(i));
            TwCalendarServerPath* path = session.GetOptions().CalendarServers.Append();
            path->Uid = uid;
            path->Name = uid;
            path->ServerURL = binding::Wide(server_->Url());
            path->Login = user.login;
            path->Password = u"secret";
            Client client;
            client.user = &user;
            client.context = session.GetServerConnection(*session.GetOptions().FindCalendarServer(uid));
            client.view = client.context->GetDataView(false);
            ASSERT_NE(client.view.object, nullptr) << binding::Narrow(uid);
            if (i == 0) client.view.object->updateContainer(kEvents, user.uid, TitledInsert(user.event, u"Standup"));
            client.listener = new Listener();
            client.handle = client.view.object->createQuery(kEvents, user.uid, TwPropertySetQuery(), names,
                                                            Reference<XQueryListener>(client.listener.get()));
            ASSERT_GE(client.handle, 0);
            clients.push_back(std::move(client));
        }
    }
    for (Client& client : clients) {
        ASSERT_TRUE(client.listener->WaitFor({TwContainerLayer::UpdateAdded, binding::Narrow(UString(client.user->event))}));
    }
    ASSERT_TRUE(Settle([&] {
        for (const Client& client : clients) {
            if (client.context->IsServerLost()) return false;
        }
        return true;
    }));

    const std::string port = server_->Port();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    server_.reset();
    server_ = std::make_unique<ServerProcess>(config(), data(), port);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    const auto started = std::chrono::steady_clock::now();
    size_t back = 0;
    const auto allBack = [&] {
        back = 0;
        for (const Client& client : clients) {
            const std::string event = binding::Narrow(UString(client.user->event));
            if (!client.context->IsServerLost() && client.view.object->IsLoggedIn() &&
                client.listener->WaitFor({TwContainerLayer::UpdateAdded, event},
                                         Listener::Entry{TwContainerLayer::UpdateReset}, std::chrono::seconds(0))) {
                ++back;
            }
        }
        return back == clients.size();
    };
    EXPECT_TRUE(Settle(allBack, 600000)) << back << " of " << clients.size() << " came back";
    std::cout << "all " << clients.size() << " clients back "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
              << " ms after the restart\n";
    for (Client& client : clients) {
        TwPropertySetUpdateList found;
        client.view.object->query(found, kEvents, client.user->uid, TwPropertySetQuery(), names);
        EXPECT_EQ(found.Count(), 1) << binding::Narrow(UString(client.user->login));
        client.view.object->coreReleaseQuery(client.handle);
    }
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

}  // namespace
