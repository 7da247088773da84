// tidewell --standalone --server against a real twserver on 127.0.0.1 with a
// fresh configuration folder: the window asks for ann's login, opens on her
// calendar, and what it stores through its data view another client reads
// back as ann. File's export writes what ann holds there and its import
// stores into her calendar there; the event form stores what a user types
// once the focus goes back to the view, also in an event imported without
// an organiser; her own events imported again (a file, her export) replace
// those stored, whether her login was typed or kept in the options; the
// reminder's "Open" shows the form
// with the Details pane hidden; the view's Print reaches the window's menu.
// Users added before the server's first start: bob receives ann's
// invitation, opens it and answers on its participants page, and ann's
// copy shows his answer, also when bob administers the server. An
// invitation the server keeps retrying is said in ann's status line with
// the reason.
// Alone: the no-desktop mode stays set for the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxHTabControl.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwCommandState.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwItemController.h"
#include "client/frame/TwRootFrame.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/frame/TwStandardFrameSet.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwParticipantBrowser.h"
#include "client/itemforms/TwParticipantListWindow.h"
#include "client/library/InitClientLibrary.h"
#include "client/options/TwBrowserConfig.h"
#include "client/reminders/TwReminderManager.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwItemMail.h"
#include "client/session/TwServerConnection.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/application.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/event.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/list_box.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/time_field.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"
#include "rox/binding/remote_connection.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "hostile_mail.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using tidewell_test::Settle;
using tidewell_test::Type;

constexpr const char16_t* kEvents = u"Client.Rights.Events";

class TidewellRemoteTest : public tidewell_test::ProgramTest {
protected:
    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    // The titles of ann's events as another client of the server reads them.
    static std::vector<std::string> AnnsTitles(const std::string& url, const UString& annUid) {
        Reference<binding::XConnection> other = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
        if (!other || !other->connect(binding::Wide(url), u"", u"")) return {"(no connection)"};
        Reference<XRemoteScheduleDataView> view;
        QueryXRemoteScheduleDataView(view, other->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
        if (!view) return {"(no view)"};
        view->login(u"ann", u"ann-secret");
        TwPropertyNameList title;
        title.Append()->PropertyName = UString(u"Title");
        TwPropertySetUpdateList found;
        view->query(found, UString(kEvents), annUid, TwPropertySetQuery(), title);
        std::vector<std::string> titles;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            const TwValueHolder* value = FindPropertyValueByName(found.At(i)->Values, UString(u"Title"));
            UString text;
            titles.push_back(value != nullptr && ExtractUString(*value, text) ? binding::Narrow(text) : "(untitled)");
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    // Starts a server where ann is a user and makes it the client's server.
    void StartServerForAnn() {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_NO_FATAL_FAILURE(test_support::StartServerWithUsers(config(), data(), {"ann"}, server_));
        ApplyServerURL(server_->Url());
    }

    // Starts that server and opens the standalone window, answering its
    // login box as ann: the boxes it showed go to dialogs_, the user it
    // logged in as to ann_.
    void OpenAsAnn() {
        ASSERT_NO_FATAL_FAILURE(StartServerForAnn());
        gui::test::ScriptDialog({"Login=ann", "Password=ann-secret", "!Ok"});
        window_ = OpenStandalone();
        ASSERT_NE(window_, nullptr);
        dialogs_ = gui::test::TakeDialogLog();
        const LocalDataViewRef& view = window_->GetLocalDataView();
        ASSERT_NE(view.object, nullptr);
        ann_ = view.object->GetUser();
        ASSERT_TRUE(ann_);
    }

    test_support::TempFolder scratch_{"tw-remote"};
    std::unique_ptr<test_support::ServerProcess> server_;
    TwStandaloneWindow* window_ = nullptr;
    std::vector<gui::test::DialogRecord> dialogs_;
    std::shared_ptr<const TwResource> ann_;
};

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An event of ann's at a time of 1 March 2027.
TwPropertySetUpdateList TimedInsert(const char16_t* uid, const char16_t* title, int hour) {
    TwPropertySetUpdateList changes = test_support::TitledInsert(uid, title);
    for (const auto& [name, at] : {std::pair{u"StartDate", tools::Time(hour, 0)}, std::pair{u"EndDate", tools::Time(hour + 1, 0)}}) {
        TwValueHolder value;
        InsertDateTime(value, tools::DateTime(tools::Date(20270301), at));
        AppendPropertyValue(changes.At(0)->Values, UString(name), value);
    }
    return changes;
}

TEST_F(TidewellRemoteTest, TheStandaloneWindowLogsInAsAnnAndStoresOnTheServer) {
    ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
    test_support::ServerProcess& server = *server_;
    TwStandaloneWindow& window = *window_;
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, "Log in");
    const LocalDataViewRef& view = window.GetLocalDataView();
    ASSERT_TRUE(view.object->IsLoggedIn());
    const std::shared_ptr<const TwResource> ann = ann_;
    EXPECT_EQ(binding::Narrow(ann->Login), "ann");
    // The title tells this window from another user's.
    EXPECT_EQ(window.GetWindow().GetText(), "ann on " + server.Url().substr(std::string("rox://").size()) + " - Tidewell");

    view.object->updateContainer(UString(kEvents), ann->Uid, test_support::TitledInsert(u"e1", u"Dentist"));

    EXPECT_EQ(AnnsTitles(server.Url(), ann->Uid), std::vector<std::string>{"Dentist"});

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

// A server on the IPv6 loopback address, named in brackets as a URL names
// it, is this computer: the window logs in there as on 127.0.0.1.
TEST_F(TidewellRemoteTest, TheWindowLogsInToAServerOnTheIpv6Loopback) {
    if (!test_support::HasIpv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address";
    ASSERT_TRUE(scratch_.IsValid());
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"ListenAddress", "::1"}}));
    ASSERT_NO_FATAL_FAILURE(test_support::StartServerWithUsers(config(), data(), {"ann"}, server_));
    const std::string url = "rox://[::1]:" + server_->Port();
    ApplyServerURL(url);
    gui::test::ScriptDialog({"Login=ann", "Password=ann-secret", "!Ok"});
    window_ = OpenStandalone();
    ASSERT_NE(window_, nullptr);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    const LocalDataViewRef& view = window_->GetLocalDataView();
    ASSERT_NE(view.object, nullptr);
    ASSERT_TRUE(view.object->IsLoggedIn());
    const std::shared_ptr<const TwResource> ann = view.object->GetUser();
    ASSERT_TRUE(ann);
    EXPECT_EQ(window_->GetWindow().GetText(), "ann on [::1]:" + server_->Port() + " - Tidewell");
    view.object->updateContainer(UString(kEvents), ann->Uid, test_support::TitledInsert(u"e1", u"Dentist"));
    EXPECT_EQ(AnnsTitles(url, ann->Uid), std::vector<std::string>{"Dentist"});
    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// A server on another computer is not connected to while the settings do
// not allow the password to go there in clear, and the box says so, not
// that the server cannot be reached.
TEST_F(TidewellRemoteTest, AServerElsewhereWithoutClearTextAllowedIsRefusedWithItsReason) {
    (void)gui::test::TakeDialogLog();
    (void)gui::test::TakeMessageBoxLog();
    for (const char* url : {"rox://192.0.2.7:7117", "rox://[2001:db8::7]:7117"}) {
        SCOPED_TRACE(url);
        ApplyServerURL(url);
        TwStandaloneWindow* window = OpenStandalone();
        EXPECT_TRUE(gui::test::TakeDialogLog().empty()) << "no login box for a server not connected to";
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u) << "said once";
        EXPECT_EQ(boxes[0].resId, TwServerConnection::kClearTextRefusedText);
        EXPECT_NE(boxes[0].text.find("AllowClearTextRemote"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(url), std::string::npos) << boxes[0].text;
        if (window != nullptr) TwStandaloneWindow::DeleteAll();
        ExitClientLibrary();
        TwClientSession::Release();
    }
}

// Cancel in the login box is the user's last word: no second box asks
// again, and no window opens on a schedule it may not show.
TEST_F(TidewellRemoteTest, ACancelledLoginOpensNoWindowAndAsksOnce) {
    ASSERT_NO_FATAL_FAILURE(StartServerForAnn());
    gui::test::ScriptDialog({"!Cancel"});
    EXPECT_EQ(OpenStandalone(), nullptr);
    const std::vector<gui::test::DialogRecord> dialogs = gui::test::TakeDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Log in");
    EXPECT_EQ(dialogs[0].outcome, "ended 0");
    EXPECT_TRUE(TwStandaloneWindow::GetOpenWindows().empty());
    ExitClientLibrary();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// The desktop window on the default server names who logged in there
// before any calendar is chosen, as the schedule window does.
TEST_F(TidewellRemoteTest, TheDesktopWindowNamesTheUserLoggedInBeforeACalendarIsChosen) {
    ASSERT_NO_FATAL_FAILURE(StartServerForAnn());
    gui::test::ScriptDialog({"Login=ann", "Password=ann-secret", "!Ok"});
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    // The start logs in, for the reminders of the server's calendar.
    EXPECT_EQ(gui::test::TakeDialogLog().size(), 1u);
    ASSERT_TRUE(Settle([] { return TwClientSession::Get().GetDefaultServerConnection()->HasDataView(); }));
    EXPECT_FALSE(window->GetFrame().GetController());
    EXPECT_EQ(window->GetWindow().GetText(),
              "ann on " + server_->Url().substr(std::string("rox://").size()) + " - Tidewell");
    CloseDesktop(std::move(window));
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// Mail in the in-tray at a start whose login the user cancels waits in
// new/, and the desktop window, which stays open, says so along its bottom
// rather than on stderr alone; asked nothing else.
TEST_F(TidewellRemoteTest, MailWaitingForACancelledLoginIsSaidInTheDesktopWindow) {
    const std::string maildir = folder.In("mail");
    for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(fs::path(maildir) / sub);
    hostile_mail::UseInTray(folder, maildir);
    std::ofstream(fs::path(maildir) / "tmp" / "m1", std::ios::binary)
        << "From: bob@example.org\r\nTo: ann@example.org\r\nSubject: <!> Planning\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n--sep\r\nContent-Type: text/x-vCalendar\r\n\r\n"
           "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:m1\r\nX-METHOD:REQUEST\r\nSUMMARY:Planning\r\n"
           "DTSTART:20270306T100000Z\r\nDTEND:20270306T110000Z\r\nATTENDEE;ROLE=ORGANIZER:bob@example.org\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n\r\n--sep--\r\n";
    fs::rename(fs::path(maildir) / "tmp" / "m1", fs::path(maildir) / "new" / "m1");
    ASSERT_NO_FATAL_FAILURE(StartServerForAnn());
    gui::test::ScriptDialog({"!Cancel"});
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gui::test::TakeDialogLog().size(), 1u) << "the login only";
    const std::string said = "1 message of your in-trays waits: you are not logged in to the server " + server_->Url() +
                             ". It is taken as soon as the calendar can take it.";
    EXPECT_TRUE(Settle([&] { return window->GetStatusText() == said; })) << window->GetStatusText();
    EXPECT_TRUE(fs::exists(fs::path(maildir) / "new" / "m1"));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // Logged in later, as the explorer lets the user: the mail is asked
    // about, taken, and the line goes.
    gui::test::ScriptDialog({"Login=ann", "Password=ann-secret", "!Ok"});
    ASSERT_NE(TwClientSession::Get().GetDefaultServerConnection()->GetDataView(true).object, nullptr);
    EXPECT_TRUE(Settle([&] { return window->GetStatusText().empty() && !fs::exists(fs::path(maildir) / "new" / "m1"); }))
        << window->GetStatusText();
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
    CloseDesktop(std::move(window));
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// Export and import go through the window's own calendar on the server:
// the file holds ann's events, and imported rows land in her calendar there,
// each command ending with what it did.
TEST_F(TidewellRemoteTest, AnInvitationTheServerKeepsRetryingIsSaidInTheStatusLine) {
    ASSERT_TRUE(scratch_.IsValid());
    // bob's server is listed, but nobody answers there.
    const std::string peer = test_support::FreePort();
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"PeerServers", "127.0.0.1:" + peer}}));
    ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
    EXPECT_EQ(window_->GetStatusText(), "");
    TwPropertySetUpdateList invite = test_support::TitledInsert(u"e1", u"Dentist");
    TwParticipantList invited;
    TwParticipant* bob = invited.Append();
    bob->ResourceUid.Set(binding::Wide(".schedule://bob@127.0.0.1:" + peer + "/"));
    bob->Role = TwParticipantRole::kAttendee;
    bob->UpdateCalendar = 1;
    TwValueHolder participants;
    InsertParticipantList(participants, invited);
    AppendPropertyValue(invite.At(0)->Values, UString(u"Participants"), participants);
    window_->GetLocalDataView().object->updateContainer(UString(kEvents), ann_->Uid, invite);

    const std::string said = "The invitation \"Dentist\" has not reached bob at 127.0.0.1:" + peer +
                             " yet (the server could not be reached); the server tries again in 3600 s.";
    EXPECT_TRUE(Settle([&] { return window_->GetStatusText() == said; }))
        << window_->GetStatusText() << "\nthe server said:\n"
        << (server_->ReadUntil("\x01", std::chrono::milliseconds(300)), server_->Output());

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

TEST_F(TidewellRemoteTest, ExportAndImportGoThroughAnnsCalendarOnTheServer) {
    ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
    test_support::ServerProcess& server = *server_;
    TwStandaloneWindow& window = *window_;
    const LocalDataViewRef& view = window.GetLocalDataView();
    const std::shared_ptr<const TwResource> ann = ann_;
    view.object->updateContainer(UString(kEvents), ann->Uid, TimedInsert(u"e1", u"Dentist", 10));
    view.object->updateContainer(UString(kEvents), ann->Uid, TimedInsert(u"e2", u"Haircut", 14));

    const fs::path exported = scratch_.Path() / "ann.vcs";
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(exported.string());
    window.Execute(UString(TwRootFrame::kScheduleExport));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const std::string text = ReadWhole(exported);
    EXPECT_NE(text.find("SUMMARY:Dentist"), std::string::npos) << text;
    EXPECT_NE(text.find("SUMMARY:Haircut"), std::string::npos) << text;

    const fs::path csv = scratch_.Path() / "two.csv";
    std::ofstream(csv, std::ios::binary)
        << "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n"
           "One,02.03.2027,09:00,02.03.2027,10:00,No,No,,,,,,,,,,,,,,\n"
           "Two,03.03.2027,09:00,03.03.2027,10:00,No,No,,,,,,,,,,,,,,\n";
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(632)); });
    gui::test::AnswerFileDialog(csv.string());
    window.Execute(UString(TwRootFrame::kScheduleImport));
    gui::Application::RunUntil([&window] { return !window.IsImporting(); });
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Imported: 2 ", 0), 0u) << boxes[0].text;
    EXPECT_EQ(AnnsTitles(server.Url(), ann->Uid), (std::vector<std::string>{"Dentist", "Haircut", "One", "Two"}));

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

// Imports file into the window's calendar through File's command; the one
// box it ended with.
std::string ImportThroughTheMenu(TwStandaloneWindow& window, const fs::path& file) {
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(file.string());
    window.Execute(UString(TwRootFrame::kScheduleImport));
    gui::Application::RunUntil([&window] { return !window.IsImporting(); });
    const auto boxes = gui::test::TakeMessageBoxLog();
    return boxes.size() == 1 ? boxes[0].text : std::to_string(boxes.size()) + " boxes";
}

// Ann's own events, however her session learnt her login: a file without
// an organiser imported again, and her own export imported back, replace
// what they stored before (each event is there once, nothing is refused),
// and her export names no organiser for her own events.
TEST_F(TidewellRemoteTest, AnnsOwnEventsImportedAgainReplaceThoseStored) {
    for (const bool storedLogin : {false, true}) {
        SCOPED_TRACE(storedLogin ? "login kept in the options" : "login typed into the box");
        if (storedLogin) {
            ASSERT_NO_FATAL_FAILURE(StartServerForAnn());
            TwCalendarServerPath* path = TwClientSession::Get().GetOptions().FindCalendarServer(UString());
            ASSERT_NE(path, nullptr);
            path->Login = UString(u"ann");
            path->Password = UString(u"ann-secret");
            // The round before left its import's progress boxes in the log.
            (void)gui::test::TakeDialogLog();
            window_ = OpenStandalone();
            ASSERT_NE(window_, nullptr);
            EXPECT_TRUE(gui::test::TakeDialogLog().empty());
        } else {
            ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
        }
        TwStandaloneWindow& window = *window_;
        const UString annUid = window.GetLocalDataView().object->GetUser()->Uid;

        const fs::path file = scratch_.Path() / "two.vcs";
        std::ofstream(file, std::ios::binary)
            << "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
               "BEGIN:VEVENT\r\nUID:own-1\r\nSUMMARY:One\r\nDTSTART:20270104T090000Z\r\nDTEND:20270104T100000Z\r\n"
               "END:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:own-2\r\nSUMMARY:Two\r\nDTSTART:20270105T090000Z\r\nDTEND:20270105T100000Z\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n";
        const std::vector<std::string> both{"One", "Two"};
        const struct {
            const char* round;
            const char* count;  // what the box opens with
        } rounds[] = {{"first import", "Imported: 2 events."},
                      {"same file again", "Imported: 0 new events, 2 replaced."}};
        for (const auto& [round, count] : rounds) {
            SCOPED_TRACE(round);
            const std::string said = ImportThroughTheMenu(window, file);
            EXPECT_EQ(said.rfind(count, 0), 0u) << said;
            EXPECT_EQ(said.find("refused"), std::string::npos) << said;
            EXPECT_EQ(AnnsTitles(server_->Url(), annUid), both);
        }

        const fs::path exported = scratch_.Path() / "own.vcs";
        gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
        gui::test::AnswerFileDialog(exported.string());
        window.Execute(UString(TwRootFrame::kScheduleExport));
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        const std::string text = ReadWhole(exported);
        EXPECT_NE(text.find("SUMMARY:Two"), std::string::npos) << text;
        EXPECT_EQ(text.find("ORGANIZER"), std::string::npos) << text;
        const std::string said = ImportThroughTheMenu(window, exported);
        EXPECT_EQ(said.rfind("Imported: 0 new events, 2 replaced.", 0), 0u) << said;
        EXPECT_EQ(said.find("refused"), std::string::npos) << said;
        EXPECT_EQ(AnnsTitles(server_->Url(), annUid), both);

        TwStandaloneWindow::DeleteAll();
        window_ = nullptr;
        ExitClientLibrary();
        TwClientSession::Release();
        EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        server_.reset();
        fs::remove_all(config());
        fs::remove_all(data());
    }
}

// Ann's event uid as a client of the server reads it.
TwObject::Ptr ReadAnnsEvent(const std::string& url, const UString& annUid, const char16_t* uid) {
    Reference<binding::XConnection> other = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (!other || !other->connect(binding::Wide(url), u"", u"")) return nullptr;
    Reference<XRemoteScheduleDataView> view;
    QueryXRemoteScheduleDataView(view, other->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    if (!view) return nullptr;
    view->login(u"ann", u"ann-secret");
    TwPropertyNameList names;
    for (const char16_t* name :
         {u"Uid", u"Title", u"Location", u"StartDate", u"EndDate", u"Recurrencies", u"Participants"})
        names.Append()->PropertyName = UString(name);
    TwPropertySetUpdateList found;
    view->query(found, UString(kEvents), annUid, TwPropertySetQuery(), names);
    for (uint16_t i = 0; i < found.Count(); ++i) {
        if (found.At(i)->Uid != UString(uid)) continue;
        TwObject::Ptr event = TwEvent::Class()->GetDefaultObject()->Clone();
        const TwPropertyValueList& values = found.At(i)->Values;
        for (uint16_t v = 0; v < values.Count(); ++v) {
            const TwPropertyValue* value = values.At(v);
            event->SetPropertyValueByPath(value->PropertyName, value->Value);
        }
        return event;
    }
    return nullptr;
}

// What a user types into the event form against the server is stored when
// the focus goes back to the view: a start time typed over the old one, and
// an end of recurrence typed as the date reads ("15 Feb 2027") left with
// Tab, the form staying on the event.
TEST_F(TidewellRemoteTest, TheFormStoresTheStartTimeAndRecurrenceEndAUserTypes) {
    ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
    test_support::ServerProcess& server = *server_;
    TwStandaloneWindow& window = *window_;
    const LocalDataViewRef& view = window.GetLocalDataView();
    const std::shared_ptr<const TwResource> ann = ann_;
    // Monday 4 January 2027, 16:30 to 17:30.
    TwPropertySetUpdateList changes = test_support::TitledInsert(u"e1", u"Review");
    TwValueHolder value;
    InsertDateTime(value, tools::DateTime(tools::Date(20270104), tools::Time(16, 30)));
    AppendPropertyValue(changes.At(0)->Values, UString(u"StartDate"), value);
    InsertDateTime(value, tools::DateTime(tools::Date(20270104), tools::Time(17, 30)));
    AppendPropertyValue(changes.At(0)->Values, UString(u"EndDate"), value);
    view.object->updateContainer(UString(kEvents), ann->Uid, changes);

    // The form beside the view, as the view's Edit opens it.
    UString url;
    MakeItemFormUrl(*view.object, url, UString(kEvents), UString(u"e1"), ann->Uid, 0);
    (void)DispatchCommand(&window.GetWindowProvider(), UString(TwStandardFrameSet::kOpenDetails));
    window.OpenComponent(url, UString(TwFrame::kBeamer), false);
    TwEventFormularContent* form = nullptr;
    const auto formShowsReview = [&] { return (form = tidewell_test::EventFormShowing(window, u"Review")) != nullptr; };
    ASSERT_TRUE(Settle(formShowsReview));
    TwFrame* main = window.FindFrame(UString(TwFrame::kMainFrame), TwFrame::kFindInChildren);
    ASSERT_NE(main, nullptr);
    auto* combined = dynamic_cast<TwCombinedView*>(main->GetComponent());
    ASSERT_NE(combined, nullptr);
    TwCalendarView* week = combined->GetEventComponent().GetDayView();
    ASSERT_NE(week, nullptr);
    const gui::Window viewWindow = week->GetWindow();

    // General: the start typed over 20 minutes earlier than the form shows
    // it (in the calendar's zone), a place typed, then a click into the view.
    const auto control = [&form](const char16_t* name) {
        FmxControl* found = form->FindControl(UString(name));
        return found != nullptr ? found->GetWindow(true) : gui::Window();
    };
    const gui::Window start = control(u"StartDate:Time");
    ASSERT_FALSE(start.IsEmpty());
    // As the other client reads them (its own zone): 20 minutes earlier after the edit.
    TwObject::Ptr stored = ReadAnnsEvent(server.Url(), ann->Uid, u"e1");
    const auto* event = dynamic_cast<const TwEvent*>(stored.get());
    ASSERT_NE(event, nullptr);
    tools::DateTime wantStart = event->StartDate;
    tools::DateTime wantEnd = event->EndDate;
    wantStart.AddSeconds(-20 * 60);
    wantEnd.AddSeconds(-20 * 60);
    const tools::Time shown = gui::TimeField::From(start).GetTime();
    ASSERT_GE(shown.GetHour(), 1);
    const int32_t earlier = shown.GetHour() * 60 + shown.GetMinute() - 20;
    gui::test::MoveFocus(start);
    gui::test::SendKey(start, gui::kKeyA | gui::kModControl);
    Type(start, std::to_string(earlier / 60));
    gui::test::SendKey(start, 0, U':');
    Type(start, (earlier % 60 < 10 ? "0" : "") + std::to_string(earlier % 60));
    const gui::Window location = control(u"Location");
    gui::test::MoveFocus(location);
    Type(location, "Room");
    gui::test::MoveFocus(start);
    gui::test::MoveFocus(viewWindow);
    EXPECT_TRUE(Settle([&] {
        stored = ReadAnnsEvent(server.Url(), ann->Uid, u"e1");
        event = dynamic_cast<const TwEvent*>(stored.get());
        return event != nullptr && event->Location == UString(u"Room");
    }));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->StartDate, wantStart);
    EXPECT_EQ(event->EndDate, wantEnd);

    // Recurrence: weekly, its end typed and left with Tab.
    ASSERT_EQ(gui::test::SetByName(form->GetWindow(), "!Chooser", "3"), "");
    auto* choice = dynamic_cast<FmxHTabControl*>(form->FindControl(UString(TwEventFormularContent::kRecurChoice)));
    ASSERT_NE(choice, nullptr);
    choice->SelectPage(2);
    FmxControl* weekly = choice->FindChild(UString(u"!Weekly"));
    ASSERT_NE(weekly, nullptr);
    FmxControl* end = weekly->FindChild(UString(TwEventFormularContent::kRecurEnd));
    ASSERT_NE(end, nullptr);
    const gui::Window endField = end->GetWindow(true);
    gui::test::MoveFocus(endField);
    Type(endField, "15 Feb 2027");
    gui::test::SendKey(endField, gui::kKeyTab);
    EXPECT_TRUE(formShowsReview()) << "the form closed";
    gui::test::MoveFocus(viewWindow);
    EXPECT_TRUE(Settle([&] {
        stored = ReadAnnsEvent(server.Url(), ann->Uid, u"e1");
        event = dynamic_cast<const TwEvent*>(stored.get());
        return event != nullptr && event->Recurrencies.Count() == 1 && event->Recurrencies.At(0)->EndDate.IsSet();
    }));
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->Recurrencies.Count(), 1);
    EXPECT_EQ(event->Recurrencies.At(0)->Type, 2);
    ASSERT_TRUE(event->Recurrencies.At(0)->EndDate.IsSet());
    EXPECT_EQ(*event->Recurrencies.At(0)->EndDate.Get(), tools::Date(20270215));
    EXPECT_TRUE(formShowsReview());
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

// An event imported from a file that names no organiser is ann's like one
// she made in the view: the title she types over in its form is stored once
// she clicks back into the view, and nothing is said.
TEST_F(TidewellRemoteTest, TheTitleTypedIntoAnImportedEventsFormIsStored) {
    ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
    test_support::ServerProcess& server = *server_;
    TwStandaloneWindow& window = *window_;
    const LocalDataViewRef& view = window.GetLocalDataView();
    const std::shared_ptr<const TwResource> ann = ann_;
    const fs::path file = scratch_.Path() / "one.vcs";
    std::ofstream(file, std::ios::binary) << "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:imported-1\r\n"
                                             "SUMMARY:Imported\r\nDTSTART:20270104T163000Z\r\n"
                                             "DTEND:20270104T173000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(file.string());
    window.Execute(UString(TwRootFrame::kScheduleImport));
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Imported: 1 ", 0), 0u) << boxes[0].text;

    UString url;
    MakeItemFormUrl(*view.object, url, UString(kEvents), UString(u"imported-1"), ann->Uid, 0);
    (void)DispatchCommand(&window.GetWindowProvider(), UString(TwStandardFrameSet::kOpenDetails));
    window.OpenComponent(url, UString(TwFrame::kBeamer), false);
    TwEventFormularContent* form = nullptr;
    ASSERT_TRUE(Settle([&] { return (form = tidewell_test::EventFormShowing(window, u"Imported")) != nullptr; }));
    TwFrame* main = window.FindFrame(UString(TwFrame::kMainFrame), TwFrame::kFindInChildren);
    ASSERT_NE(main, nullptr);
    auto* combined = dynamic_cast<TwCombinedView*>(main->GetComponent());
    ASSERT_NE(combined, nullptr);
    TwCalendarView* week = combined->GetEventComponent().GetDayView();
    ASSERT_NE(week, nullptr);

    FmxControl* titleControl = form->FindControl(UString(u"Title"));
    ASSERT_NE(titleControl, nullptr);
    const gui::Window title = titleControl->GetWindow(true);
    gui::test::MoveFocus(title);
    gui::test::SendKey(title, gui::kKeyA | gui::kModControl);
    Type(title, "Renamed");
    gui::test::MoveFocus(week->GetWindow());
    TwObject::Ptr stored;
    EXPECT_TRUE(Settle([&] {
        stored = ReadAnnsEvent(server.Url(), ann->Uid, u"imported-1");
        const auto* event = dynamic_cast<const TwEvent*>(stored.get());
        return event != nullptr && event->Title == UString(u"Renamed");
    })) << (stored ? binding::Narrow(dynamic_cast<const TwEvent&>(*stored).Title) : std::string("(not found)"));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

// Whether the window's File menu offers Print: some dispatcher on its chain
// answers the command enabled.
bool PrintOffered(TwStandaloneWindow& window) {
    TwCommandState state;
    state.URL = UString(u".rox:Print");
    TwCommandDispatcher* dispatcher = window.GetWindowProvider().QueryDispatch(TwDispatchRequest(state.URL));
    if (dispatcher == nullptr) return false;
    dispatcher->GetState(state);
    return state.Enabled;
}

// Print belongs to the view: once the focus is in a window, the view's
// command reaches the window's menu, in the first window and in a new one.
TEST_F(TidewellRemoteTest, PrintIsOfferedOnceTheFocusIsInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
    test_support::ServerProcess& server = *server_;
    TwStandaloneWindow& window = *window_;
    const auto weekOf = [](TwStandaloneWindow& w) {
        TwFrame* main = w.FindFrame(UString(TwFrame::kMainFrame), TwFrame::kFindInChildren);
        auto* combined = main != nullptr ? dynamic_cast<TwCombinedView*>(main->GetComponent()) : nullptr;
        TwCalendarView* week = combined != nullptr ? combined->GetEventComponent().GetDayView() : nullptr;
        return week != nullptr ? week->GetWindow() : gui::Window();
    };
    ASSERT_FALSE(weekOf(window).IsEmpty());
    gui::test::MoveFocus(weekOf(window));
    EXPECT_TRUE(PrintOffered(window));

    window.Execute(UString(TwStandaloneWindow::kNewWindow));
    const std::vector<TwStandaloneWindow*> open = TwStandaloneWindow::GetOpenWindows();
    ASSERT_GE(open.size(), 2u);
    TwStandaloneWindow& second = *open.back();
    ASSERT_FALSE(weekOf(second).IsEmpty());
    gui::test::MoveFocus(second.GetWindow());
    EXPECT_TRUE(PrintOffered(second));
    gui::test::MoveFocus(weekOf(second));
    EXPECT_TRUE(PrintOffered(second));

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

// Whether the window shows its Details pane.
bool DetailsShown(TwStandaloneWindow& window) {
    TwCommandState state;
    state.URL = UString(TwStandardFrameSet::kBeamerCommand);
    TwCommandDispatcher* dispatcher = window.GetWindowProvider().QueryDispatch(TwDispatchRequest(state.URL));
    if (dispatcher == nullptr) return false;
    dispatcher->GetState(state);
    bool shown = false;
    return ExtractBool(state.Value, shown) && shown;
}

// The reminder window's "Open" shows the event's form in the window, the
// Details pane shown for it when it was hidden.
TEST_F(TidewellRemoteTest, OpenInTheReminderShowsTheFormWhileTheDetailsPaneWasHidden) {
    ASSERT_TRUE(scratch_.IsValid());
    const tools::Date day(20260304);
    tidewell_test::ScopedFakeClock clock(tools::DateTime(day, tools::Time(9, 53)));
    ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
    test_support::ServerProcess& server = *server_;
    TwStandaloneWindow& window = *window_;
    const LocalDataViewRef& view = window.GetLocalDataView();
    const std::shared_ptr<const TwResource> ann = ann_;

    if (DetailsShown(window)) (void)DispatchCommand(&window.GetWindowProvider(), UString(TwStandardFrameSet::kBeamerCommand));
    ASSERT_FALSE(DetailsShown(window));

    // "Dentist" at 10:00 with a reminder window five minutes ahead.
    TwPropertySetUpdateList changes = test_support::TitledInsert(u"e1", u"Dentist");
    TwValueHolder value;
    InsertDateTime(value, tools::DateTime(day, tools::Time(10, 0)));
    AppendPropertyValue(changes.At(0)->Values, UString(u"StartDate"), value);
    InsertDateTime(value, tools::DateTime(day, tools::Time(11, 0)));
    AppendPropertyValue(changes.At(0)->Values, UString(u"EndDate"), value);
    TwReminderList list;
    TwReminder* reminder = list.Append();
    reminder->Type = TwReminderType::kWindow;
    reminder->Offset = TwDuration(-300);
    TwValueHolder reminders;
    InsertReminderList(reminders, list);
    AppendPropertyValue(changes.At(0)->Values, UString(u"Reminders"), reminders);
    view.object->updateContainer(UString(kEvents), ann->Uid, changes);

    TwReminderManager* manager = TwReminderManager::FindLive(view.object, ann->Uid);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(Settle([manager] { return manager->GetPending().size() == 1; }));
    clock.Set(tools::DateTime(day, tools::Time(9, 55)));
    manager->Fire();
    ASSERT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 1; }));
    ASSERT_TRUE(gui::test::PressByName(gui::test::GetOpenDialogs().front(), "!Open"));

    EXPECT_TRUE(Settle([&] { return tidewell_test::EventFormShowing(window, u"Dentist") != nullptr; }));
    EXPECT_TRUE(DetailsShown(window));
    EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

// The state of the participant at url in event; -1 without one.
int StateOf(const TwObject* event, const UString& url) {
    const auto* e = dynamic_cast<const TwEvent*>(event);
    for (uint16_t i = 0; e != nullptr && i < e->Participants.Count(); ++i) {
        const TwParticipant& p = *e->Participants.At(i);
        if (p.ResourceUid.IsSet() && *p.ResourceUid.Get() == url) return p.State;
    }
    return -1;
}

// ann and bob added to a new folder before the server ever started (the
// README's order turned round); ann invites bob to "Dentist" at 10:00. bob's
// week shows the invitation; its context menu's "Open" shows the form; on
// the participants page his own row's "State" is chosen from its list; back
// in the view the form stores it, and ann's copy shows him as accepted.
// The walk below, with bob an administrator or not.
class TidewellInvitationTest : public TidewellRemoteTest {
protected:
    void AnswerAnnsInvitation(bool bobAdministers);
};

void TidewellInvitationTest::AnswerAnnsInvitation(bool bobAdministers) {
    ASSERT_TRUE(scratch_.IsValid());
    const tools::Date day(20260304);
    tidewell_test::ScopedFakeClock clock(tools::DateTime(day, tools::Time(9, 30)));
    fs::create_directories(config());
    for (const char* login : {"ann", "bob"}) {
        std::vector<std::string> args = {"-c", config().string(), "-d", data().string(), "-adduser", login};
        if (bobAdministers && std::string(login) == "bob") args.push_back("-admin");
        const test_support::ProgramRun added = test_support::RunServerToEnd(args, std::string(login) + "-secret\n");
        ASSERT_EQ(added.code, 0) << added.out << added.err;
    }
    server_ = std::make_unique<test_support::ServerProcess>(config(), data());
    test_support::ServerProcess& server = *server_;
    ASSERT_TRUE(server.Ready()) << server.ReadAll();

    // ann's invitation, through a connection of her own.
    (void)binding::RemoteConnection::RegisterService();
    Reference<binding::XConnection> annLink = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    ASSERT_TRUE(annLink && annLink->connect(binding::Wide(server.Url()), u"", u""));
    Reference<XRemoteScheduleDataView> annView;
    QueryXRemoteScheduleDataView(annView, annLink->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    ASSERT_TRUE(annView);
    annView->login(u"ann", u"ann-secret");
    const auto uidAndUrl = [&](const char16_t* login, UString& uid, UString& url) {
        TwPropertySetQuery byLogin;
        TwPropertyQuery* term = byLogin.Query.Append();
        term->PropertyName = UString(u"Login");
        term->Operator = TwMatchOp::kEqual;
        InsertUString(term->Value, UString(login));
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"CalendarURL");
        TwPropertySetUpdateList found;
        annView->query(found, UString(u"Rights.Resources"), UString(), byLogin, names);
        ASSERT_EQ(found.Count(), 1u);
        uid = found.At(0)->Uid;
        const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"CalendarURL"));
        ASSERT_TRUE(held != nullptr && ExtractUString(*held, url));
    };
    UString annUid, annUrl, bobUid, bobUrl;
    ASSERT_NO_FATAL_FAILURE(uidAndUrl(u"ann", annUid, annUrl));
    ASSERT_NO_FATAL_FAILURE(uidAndUrl(u"bob", bobUid, bobUrl));
    TwPropertySetUpdateList invite = test_support::TitledInsert(u"e1", u"Dentist");
    TwValueHolder value;
    for (const auto& [name, at] : {std::pair{u"StartDate", tools::Time(10, 0)}, std::pair{u"EndDate", tools::Time(11, 0)}}) {
        InsertDateTime(value, tools::DateTime(day, at));
        AppendPropertyValue(invite.At(0)->Values, UString(name), value);
    }
    TwParticipantList invited;
    TwParticipant* bobEntry = invited.Append();
    bobEntry->Name = UString(u"bob");
    bobEntry->ResourceUid.Set(bobUrl);
    bobEntry->Role = TwParticipantRole::kAttendee;
    bobEntry->UpdateCalendar = 1;
    InsertParticipantList(value, invited);
    AppendPropertyValue(invite.At(0)->Values, UString(u"Participants"), value);
    annView->updateContainer(UString(kEvents), annUid, invite);
    annView.Clear();
    annLink.Clear();

    // bob's window: the invitation in his week.
    ApplyServerURL(server.Url());
    gui::test::ScriptDialog({"Login=bob", "Password=bob-secret", "!Ok"});
    window_ = OpenStandalone();
    ASSERT_NE(window_, nullptr);
    TwStandaloneWindow& window = *window_;
    TwDayView* week = tidewell_test::WeekOf(window);
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(Settle([&] { return tidewell_test::WeekShows(*week, UString(u"Dentist")); }))
        << "bob's week shows no invitation; the server said:\n"
        << (server.ReadUntil("\x01", std::chrono::milliseconds(300)), server.Output());

    // Its context menu's "Open".
    (void)tidewell_test::CellPoint(*week, day, tools::Time(10, 0));
    ASSERT_EQ(week->Layout().timedEventPieces.Count(), 1u);
    const gui::Rect piece = week->Layout().timedEventPieces.At(0)->Rect;
    const gui::Point at{(piece.left + piece.right) / 2, (piece.top + piece.bottom) / 2 + week->GetOriginY()};
    gui::test::MoveFocus(week->GetWindow());
    tidewell_test::Click(week->GetWindow(), at);
    ASSERT_NE(week->GetSelectedPiece(), nullptr);
    (void)gui::test::TakePopupLog();
    gui::test::AnswerPopup(1);
    gui::CommandEvent menu;
    menu.code = gui::kCommandContextMenu;
    menu.byMouse = true;
    menu.x = at.x;
    menu.y = at.y;
    (void)week->HandleCommand(menu);
    const std::vector<gui::test::PopupRecord> popups = gui::test::TakePopupLog();
    ASSERT_EQ(popups.size(), 1u);
    ASSERT_FALSE(popups[0].items.empty());
    EXPECT_EQ(popups[0].items[0].command, ".rox:tw/edit");
    EXPECT_EQ(popups[0].chosen, 1u) << "\"Open\" is not offered enabled";
    TwEventFormularContent* form = nullptr;
    ASSERT_TRUE(Settle([&] { return (form = tidewell_test::EventFormShowing(window, u"Dentist")) != nullptr; }))
        << "no form for the invitation";
    EXPECT_TRUE(DetailsShown(window)) << "the form opened into a hidden Details pane";

    // His own row's state, chosen from its list.
    ASSERT_TRUE(tidewell_test::ChoosePage(form->GetWindow(), "Participants"));
    ASSERT_NE(form->GetParticipantsWindow(), nullptr);
    TwParticipantBrowser& list = form->GetParticipantsWindow()->GetListWindow().GetBrowser();
    ASSERT_TRUE(Settle([&] { return list.GetParticipants().Count() == 1; }));
    uint16_t stateColumn = 0;
    const TwBrowserConfig& columns = *list.GetConfiguration();
    for (uint16_t i = 0; i < columns.Columns.Count(); ++i) {
        if (columns.Columns.At(i)->Field == UString(u"State")) stateColumn = static_cast<uint16_t>(i + 1);
    }
    ASSERT_NE(stateColumn, 0);
    gui::BrowseBox& box = list.GetBrowseBox();
    const gui::Rect cell = box.GetFieldRect(0, stateColumn);
    const gui::Window data = box.GetDataWindow();
    gui::test::MoveFocus(data);
    // A double click: its first press reaches the cell, its second whatever
    // the first left on top there.
    const gui::Point middle{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    tidewell_test::Click(data, middle);
    const gui::Window onTop = list.GetCellEditor().IsEmpty() ? data : list.GetCellEditor();
    const gui::Point inside = onTop == data ? middle : gui::Point{middle.x - cell.left, middle.y - cell.top};
    gui::test::SendMouse(onTop, gui::EventKind::kMouseButtonDown, inside, gui::kMouseLeft, 2);
    gui::test::SendMouse(onTop, gui::EventKind::kMouseButtonUp, inside, gui::kMouseLeft, 2);
    gui::ListBox states = gui::ListBox::From(list.GetCellEditor());
    ASSERT_FALSE(states.IsEmpty()) << "the state cell has no list";
    EXPECT_EQ(states.GetEntryCount(), 5);
    EXPECT_EQ(states.GetSelectEntry(), "Needs action");
    ASSERT_TRUE(states.Pick("Accepted"));
    EXPECT_EQ(list.GetParticipants().At(0)->State, TwParticipantState::kAccepted);

    // Back in the view, the form stores: ann's copy hears the answer.
    gui::test::MoveFocus(week->GetWindow());
    TwObject::Ptr annsCopy;
    EXPECT_TRUE(Settle(
        [&] {
            annsCopy = ReadAnnsEvent(server.Url(), annUid, u"e1");
            return StateOf(annsCopy.get(), bobUrl) == TwParticipantState::kAccepted;
        },
        20000))
        << "ann's copy: state " << StateOf(annsCopy.get(), bobUrl);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    if (bobAdministers) {
        TwStandaloneWindow::DeleteAll();
        ExitClientLibrary();
        EXPECT_EQ(server.Stop(), 0) << server.Output();
        return;
    }

    // The view's double click and the reminder window open it as well,
    // each time into a hidden Details pane with the form gone.
    const auto closeForm = [&] {
        window.OpenComponent(UString(TwItemController::kNoSelection), UString(TwFrame::kBeamer), false);
        if (DetailsShown(window)) {
            (void)DispatchCommand(&window.GetWindowProvider(), UString(TwStandardFrameSet::kBeamerCommand));
        }
        ASSERT_FALSE(DetailsShown(window));
        ASSERT_EQ(tidewell_test::EventFormShowing(window, u"Dentist"), nullptr);
    };
    const auto formShown = [&] {
        return tidewell_test::EventFormShowing(window, u"Dentist") != nullptr && DetailsShown(window);
    };
    ASSERT_NO_FATAL_FAILURE(closeForm());
    tidewell_test::Click(week->GetWindow(), at, 2);
    EXPECT_TRUE(Settle(formShown)) << "the view's double click";

    ASSERT_NO_FATAL_FAILURE(closeForm());
    // A reminder of bob's own on his copy, five minutes ahead of its start
    // as his week shows it.
    const LocalDataViewRef& view = window.GetLocalDataView();
    TwPropertySetUpdateList remind;
    TwPropertySetUpdate* change = remind.Append();
    change->Uid = UString(u"e1");
    change->Type = TwPropertySetUpdate::kUpdate;
    TwReminderList reminders;
    TwReminder* reminder = reminders.Append();
    reminder->Type = TwReminderType::kWindow;
    reminder->Offset = TwDuration(-300);
    InsertReminderList(value, reminders);
    AppendPropertyValue(change->Values, UString(u"Reminders"), value);
    view.object->updateContainer(UString(kEvents), bobUid, remind);
    TwReminderManager* manager = TwReminderManager::FindLive(view.object, bobUid);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(Settle([manager] { return manager->GetPending().size() == 1; }));
    const tools::Time start = week->Grid().TimeFromY(piece.top, false);
    clock.Set(tools::DateTime(day, tools::Time(start.GetHour() - 1, 55)));
    manager->Fire();
    ASSERT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 1; }));
    ASSERT_TRUE(gui::test::PressByName(gui::test::GetOpenDialogs().front(), "!Open"));
    EXPECT_TRUE(Settle(formShown)) << "the reminder window's Open";
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

TEST_F(TidewellInvitationTest, BobOpensAnnsInvitationAndHisAnswerReachesAnnsCopy) {
    AnswerAnnsInvitation(false);
}

// An administrator may change his copy as he likes; his answer as a
// participant still reaches the organiser's copy.
TEST_F(TidewellInvitationTest, AnAdministratorsAnswerReachesTheOrganisersCopy) {
    AnswerAnnsInvitation(true);
}

// One event a day of this week, 9:00 to 10:00, titled "Visit <day>", and
// others outside the week, written to ann's calendar.
void FillAnnsWeek(LocalDataView& view, const UString& ann, tools::Date monday, int32_t others) {
    const auto add = [&](const std::u16string& uid, const std::u16string& title, tools::Date on, int hour) {
        TwPropertySetUpdateList changes = test_support::TitledInsert(uid.c_str(), title.c_str());
        for (const auto& [name, at] : {std::pair{u"StartDate", hour}, std::pair{u"EndDate", hour + 1}}) {
            TwValueHolder value;
            InsertDateTime(value, tools::DateTime(on, tools::Time(at, 0)));
            AppendPropertyValue(changes.At(0)->Values, UString(name), value);
        }
        view.updateContainer(UString(kEvents), ann, changes);
    };
    for (int32_t n = 0; n < others; ++n) {
        std::u16string uid = u"x";
        for (const char digit : std::to_string(n)) uid += static_cast<char16_t>(digit);
        add(uid, u"Elsewhere", n % 2 == 0 ? monday - (n / 2 + 1) : monday + (7 + n / 2), 11);
    }
    for (int32_t day = 0; day < 7; ++day) {
        const char16_t digit = static_cast<char16_t>(u'0' + day);
        add(u"v" + std::u16string(1, digit), u"Visit " + std::u16string(1, digit), monday + day, 9);
    }
}

// View > Week with the form open: the week is painted again once its events
// have come from the server, not only when something else repaints it (a
// paint made while they were on their way showed an empty grid). Nothing
// here grabs or moves the mouse before the check: either would lay the
// events out itself.
TEST_F(TidewellRemoteTest, TheWeekChosenWithTheFormOpenIsPaintedOnceItsEventsArrive) {
    ASSERT_NO_FATAL_FAILURE(OpenAsAnn());
    TwStandaloneWindow& window = *window_;
    gui::Window(window.GetWindow()).SetPosSize(0, 0, 1600, 1000);
    TwDayView* day = nullptr;
    ASSERT_TRUE(Settle([&] { return (day = tidewell_test::WeekOf(window)) != nullptr; }));
    const tools::Date today = tools::Date::Today();
    const tools::Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    FillAnnsWeek(*window.GetLocalDataView().object, ann_->Uid, monday, 200);
    const std::u16string title = u"Visit " + std::u16string(1, static_cast<char16_t>(u'0' + (today - monday)));
    ASSERT_TRUE(Settle([&] { return tidewell_test::WeekShows(*day, UString(title)); }));
    const gui::Point at = tidewell_test::CellPoint(*day, today, tools::Time(9, 0));
    tidewell_test::Click(day->GetWindow(), at);
    tidewell_test::Click(day->GetWindow(), at, 2);
    ASSERT_TRUE(Settle([&] { return tidewell_test::EventFormShowing(window, title.c_str()) != nullptr; }));

    const TwDispatchRequest request{UString(u".rox:tw/week")};
    TwCommandDispatcher* dispatcher = window.GetWindowProvider().QueryDispatch(request);
    ASSERT_NE(dispatcher, nullptr);
    dispatcher->Execute(request.URL);
    TwDayView* week = nullptr;
    ASSERT_TRUE(Settle([&] {
        week = tidewell_test::WeekOf(window);
        return week != nullptr && week->Grid().GetFirstShownDate() == monday && week->IsDataLoaded() &&
               week->Layout().timedEventPieces.Count() == 7;
    }, 20000));
    // Events the window has not drawn since they came stay unplaced.
    EXPECT_TRUE(Settle([&] { return week->Layout().timedPiecesDirty == 0; })) << "not painted since loading";
    EXPECT_NE(tidewell_test::EventFormShowing(window, title.c_str()), nullptr);
    TwStandaloneWindow::DeleteAll();
}

}  // namespace
