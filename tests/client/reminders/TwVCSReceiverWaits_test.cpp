// Schedule mail that the calendar cannot take yet waits in new/ and goes in
// once it can, without a restart: bob's client over a real twserver, his
// in-tray read by the real receiver. At a start without a saved password
// the client asks for the login once (the window's own connect) and the
// mail asks nothing; cancelled, the mail stays in new/ with a word in the
// status line, and bob's later login takes it. Mail that meets the server
// gone or its disk full waits likewise and goes in once the server takes
// it again.
#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/frame/TwServerStatusLine.h"
#include "client/options/TwOptions.h"
#include "client/options/TwReceiveProtocolOptions.h"
#include "client/reminders/RegisterReminders.h"
#include "client/reminders/TwVCSReceiver.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/tools/date_time.h"
#include "rox/binding/remote_connection.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/server_with_users.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;

constexpr char16_t kEvents[] = u"Client.Rights.Events";

std::string Request(const std::string& uid) {
    return "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: <!> Planning\r\n"
           "Date: Tue, 05 Mar 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n--sep\r\nContent-Type: text/plain\r\n\r\n"
           "A schedule notice.\r\n\r\n--sep\r\nContent-Type: text/x-vCalendar\r\n\r\n"
           "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:" +
           uid +
           "\r\nX-METHOD:REQUEST\r\nSUMMARY:Planning\r\nDTSTART:20240306T100000Z\r\nDTEND:20240306T110000Z\r\n"
           "ATTENDEE;ROLE=ORGANIZER:ann@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n\r\n--sep--\r\n";
}

class ReceiverWaitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
        (void)binding::RemoteConnection::RegisterService();
    }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(maildir() / sub);
        fs::create_directories(client());
        std::ofstream(client() / "tidewell.ini") << "[Client]\nMailInTrays=" << maildir().string() << "\n";
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, client().string());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, (client() / "data").string());
        (void)CreateFormatManager(binding::Wide((client() / "format.cal").string()));
        RegisterReminders();
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
        ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"bob"}));
        StartServer(test_support::FreePort());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }

    void TearDown() override {
        connection_.reset();
        TwClientSession::Release();
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
        }
        UnregisterReminders();
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
        if (server_) EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    }

    // A server whose writes past the file size limit fail as on a full disk
    // (test_support::FileSizeLimit) rather than end it.
    void StartServer(const std::string& port) {
        const auto before = std::signal(SIGXFSZ, SIG_IGN);
        server_ = std::make_unique<test_support::ServerProcess>(config(), data(), port);
        std::signal(SIGXFSZ, before);
    }

    // Saves bob's settings (the default server is the twserver, with the
    // password given; his in-tray receiving) and starts his client anew,
    // as a start does: the window connects (asking for the login when the
    // saved one is not enough), the receiver reads what waits.
    void StartClient(const char16_t* password) {
        {
            TwOptions& options = TwClientSession::Get().GetOptions();
            TwCalendarServerPath* path = options.FindCalendarServer(UString());
            ASSERT_NE(path, nullptr);
            path->ServerURL = binding::Wide(server_->Url());
            path->Login = u"bob";
            path->Password = password;
            TwReceiveProtocolOptions receive;
            receive.Enable = 1;
            const UString url = binding::Wide("file://" + maildir().string());
            receive.Intrays.Insert(0, &url);
            options.EMailReceiveOptions = receive;
            ASSERT_TRUE(TwClientSession::Get().SaveOptions());
            TwClientSession::Release();
        }
        connection_ = TwClientSession::Get().GetDefaultServerConnection();
        ASSERT_TRUE(connection_);
        (void)connection_->GetDataView(false);
    }

    TwVCSReceiver& Receiver() {
        auto* receiver = dynamic_cast<TwVCSReceiver*>(TwClientSession::Get().GetServices().receiver.get());
        EXPECT_NE(receiver, nullptr);
        return *receiver;
    }

    void Deliver(const std::string& name, const std::string& bytes) {
        std::ofstream(maildir() / "tmp" / name, std::ios::binary) << bytes;
        fs::rename(maildir() / "tmp" / name, maildir() / "new" / name);
    }
    std::set<std::string> Names(const char* folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(maildir() / folder)) {
            const std::string name = entry.path().filename().string();
            names.insert(name.substr(0, name.find(':')));
        }
        return names;
    }
    // The uids of bob's events, through his client's view.
    std::set<std::string> StoredUids() {
        std::set<std::string> uids;
        const LocalDataViewRef view = connection_->GetConnectedDataView();
        UString bob;
        const TwCalendarServerPath* path = TwClientSession::Get().GetOptions().FindCalendarServer(UString());
        if (view.object == nullptr || path == nullptr || !GetServerUserUid(*path, bob)) return uids;
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Title");
        TwPropertySetUpdateList found;
        // The day of the mails' events.
        TwPropertySetQuery day;
        day.Type = 2;
        const std::pair<const char16_t*, std::pair<uint16_t, tools::DateTime>> terms[] = {
            {u"EndDate", {1, tools::DateTime(tools::Date(20240306), tools::Time(0))}},
            {u"StartDate", {0x4010, tools::DateTime(tools::Date(20240307), tools::Time(0))}}};
        for (const auto& [name, term] : terms) {
            TwPropertyQuery* entry = day.Query.Append();
            entry->PropertyName = UString(name);
            entry->Operator = term.first;
            InsertDateTime(entry->Value, term.second);
        }
        view.object->query(found, UString(kEvents), bob, day, names);
        for (uint16_t i = 0; i < found.Count(); ++i) uids.insert(binding::Narrow(found.At(i)->Uid));
        return uids;
    }
    // Until every mail named is filed as read and its event stored.
    bool AllTaken(const std::set<std::string>& mails) {
        return test_support::Settle([&] {
            return Names("cur") == mails && Names("new").empty() && Receiver().GetQueueLength() == 0 &&
                   !Receiver().IsImporting();
        }) && StoredUids() == mails;
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }
    fs::path client() const { return scratch_.Path() / "client"; }
    fs::path maildir() const { return scratch_.Path() / "bob-mail"; }

    test_support::TempFolder scratch_{"tw-receiver-waits"};
    std::unique_ptr<test_support::ServerProcess> server_;
    std::shared_ptr<TwServerConnection> connection_;
};

TEST_F(ReceiverWaitsTest, MailWaitingAtAStartWithoutAPasswordAsksNothingAndGoesInAtTheLogin) {
    const std::set<std::string> mails = {"m1", "m2", "m3"};
    for (const std::string& name : mails) Deliver(name, Request(name));
    // Bob cancels the one Log in box; meanwhile the receiver's reads run.
    gui::test::ScriptDialog({"!Pause=300", "!Cancel"});
    ASSERT_NO_FATAL_FAILURE(StartClient(u""));
    EXPECT_FALSE(connection_->HasDataView());
    ASSERT_TRUE(test_support::Settle([&] { return Receiver().IsWaiting() && Receiver().GetReadsUnderWay() == 0; }))
        << ::testing::PrintToString(Receiver().GetMissedMail());
    const std::vector<gui::test::DialogRecord> asked = gui::test::TakeDialogLog();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Log in");
    EXPECT_EQ(Names("new"), mails);
    EXPECT_TRUE(Names("cur").empty());
    const std::string note = TwClientSession::Get().GetInTrayNote();
    EXPECT_NE(note.find("3 messages of your in-trays wait"), std::string::npos) << note;
    EXPECT_NE(note.find("not logged in"), std::string::npos) << note;
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // Bob logs in as the window lets him: the mail goes in, no restart.
    gui::test::ScriptDialog({"Password=bob-secret", "!Ok"});
    ASSERT_NE(connection_->GetDataView(true).object, nullptr);
    EXPECT_TRUE(AllTaken(mails)) << ::testing::PrintToString(Names("new")) << ::testing::PrintToString(Names("cur"))
                                 << ::testing::PrintToString(StoredUids())
                                 << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_EQ(gui::test::TakeDialogLog().size(), 1u) << "the login only";
    EXPECT_EQ(TwClientSession::Get().GetInTrayNote(), "");
    // Read while they waited, they went in together: one question for all.
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("3 mails in your in-tray would change your calendar:", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("From ann@example.org (\"<!> Planning\"):\n- add \"Planning\""), std::string::npos)
        << boxes[0].text;
}

// The server gone, or its disk full: the mail stays in new/, the status
// line says it waits, and it goes in once the server takes it again.
TEST_F(ReceiverWaitsTest, MailTheServerCannotTakeWaitsAndGoesInOnceItCan) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "its disk full" : "the server stopped");
        const std::string name = full ? "full" : "away";
        ASSERT_NO_FATAL_FAILURE(StartClient(u"bob-secret"));
        ASSERT_TRUE(connection_->HasDataView());
        gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        auto line = std::make_unique<TwServerStatusLine>(top, connection_, [] {});
        const std::string port = server_->Port();
        std::unique_ptr<test_support::FileSizeLimit> limit;
        if (full) {
            limit = std::make_unique<test_support::FileSizeLimit>(server_->Pid(), 1);
            ASSERT_TRUE(limit->IsSet());
        } else {
            ASSERT_EQ(server_->Stop(), 0) << server_->Output();
        }
        Deliver(name, Request(name));
        ASSERT_TRUE(test_support::Settle([&] { return Receiver().IsWaiting(); }))
            << ::testing::PrintToString(Receiver().GetMissedMail());
        EXPECT_EQ(Names("new"), std::set<std::string>{name});
        EXPECT_TRUE(Names("cur").empty());
        EXPECT_FALSE(fs::exists(maildir() / "refused" / name));
        const std::string note = TwClientSession::Get().GetInTrayNote();
        EXPECT_NE(note.find("1 message of your in-trays waits"), std::string::npos) << note;
        if (!full) {
            // The status line says both: the server is gone, and mail waits for it.
            EXPECT_TRUE(test_support::Settle([&] {
                const std::string text = line->GetText();
                return text.rfind(TwServerStatusLine::kServerLostText, 0) == 0 &&
                       text.find("1 message of your in-trays waits: the server ") != std::string::npos &&
                       text.find(" cannot be reached.") != std::string::npos;
            })) << line->GetText();
        }

        if (full) {
            limit.reset();
        } else {
            StartServer(port);
            ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        }
        EXPECT_TRUE(AllTaken({name})) << ::testing::PrintToString(Names("new")) << ::testing::PrintToString(Names("cur"))
                                      << ::testing::PrintToString(StoredUids())
                                      << ::testing::PrintToString(Receiver().GetMissedMail());
        EXPECT_EQ(TwClientSession::Get().GetInTrayNote(), "");
        line.reset();
        top.Destroy();
        // The next case starts from an empty in-tray and calendar.
        connection_.reset();
        TwClientSession::Release();
        fs::remove_all(maildir() / "cur");
        fs::create_directories(maildir() / "cur");
        ASSERT_EQ(server_->Stop(), 0) << server_->Output();
        fs::remove_all(data());
        fs::remove_all(config());
        ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"bob"}));
        StartServer(port);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
}

// A long in-tray is asked about in full batches: the mails read while one
// batch is planned and asked join the next, so the mails of the tray bring
// one box per kBatchMails and no small box between them.
TEST_F(ReceiverWaitsTest, ALongInTrayIsAskedAboutInFullBatches) {
    constexpr size_t kMails = TwVCSReceiver::kBatchMails + TwVCSReceiver::kBatchMails / 2;
    std::set<std::string> mails;
    for (size_t i = 0; i < kMails; ++i) mails.insert("b" + std::to_string(10000 + i));
    for (const std::string& name : mails) Deliver(name, Request(name));
    ASSERT_NO_FATAL_FAILURE(StartClient(u"bob-secret"));
    EXPECT_TRUE(AllTaken(mails)) << Names("new").size() << " in new/, " << Names("cur").size() << " in cur/; "
                                 << ::testing::PrintToString(Receiver().GetMissedMail());
    std::vector<std::string> asked;
    for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) {
        asked.push_back(box.text.substr(0, box.text.find(':')));
    }
    const std::vector<std::string> expected = {
        std::to_string(TwVCSReceiver::kBatchMails) + " mails in your in-tray would change your calendar",
        std::to_string(kMails - TwVCSReceiver::kBatchMails) + " mails in your in-tray would change your calendar"};
    EXPECT_EQ(asked, expected);
}

// A long in-tray is counted in the status line while it is taken, and
// every mail ends imported or set aside with its reason.
TEST_F(ReceiverWaitsTest, ALongInTrayIsCountedInTheStatusLineUntilEveryMailIsTakenOrSetAside) {
    std::set<std::string> requests;
    for (int i = 0; i < 20; ++i) requests.insert("r" + std::to_string(100 + i));
    for (const std::string& name : requests) Deliver(name, Request(name));
    // Without a From nobody may change an item: set aside, and named.
    const std::string unsigned_ = Request("nobody");
    Deliver("nobody", unsigned_.substr(unsigned_.find("To: ")));
    // Amid them, a mail whose title is no schedule mail's: read and left.
    std::string plain = Request("r110-plain");
    plain.replace(plain.find("<!> "), 4, "");
    Deliver("r110-plain", plain);
    ASSERT_NO_FATAL_FAILURE(StartClient(u"bob-secret"));
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    std::set<std::string> shown;
    {
        TwServerStatusLine line(top, connection_, {});
        EXPECT_TRUE(test_support::Settle([&] {
            shown.insert(line.GetText());
            return Names("cur") == requests && Names("new") == std::set<std::string>{"r110-plain"} &&
                   Receiver().GetQueueLength() == 0;
        })) << ::testing::PrintToString(Names("new")) << ::testing::PrintToString(Receiver().GetMissedMail());
        EXPECT_EQ(line.GetText(), "") << "nothing left to count";
    }
    top.Destroy();
    EXPECT_EQ(StoredUids(), requests);
    EXPECT_TRUE(fs::exists(maildir() / "refused" / "nobody"));
    EXPECT_NE(::testing::PrintToString(Receiver().GetMissedMail()).find("it names no sender"), std::string::npos);
    const std::string counted = std::string(TwVCSReceiver::kTakingText);
    bool sawCount = false;
    for (const std::string& text : shown) sawCount = sawCount || text.find(counted) != std::string::npos;
    EXPECT_TRUE(sawCount) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown.count(counted + "0 of 22 messages."), 1u) << ::testing::PrintToString(shown);
}

}  // namespace
