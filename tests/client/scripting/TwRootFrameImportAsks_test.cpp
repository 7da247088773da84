// bob's window imports files into his calendar on a real twserver with ann
// and carol: a file whose items would have the server invite or tell others
// in his name, or that removes items, says whom and what and asks first (a
// no stores nothing, and ann's and carol's calendars stay as they were);
// every replacement and removal a file makes is counted in its box. Both
// import commands: File > Import Events... and File > Import...
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/frame/TwRootFrame.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwImportReport.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwScheduleUrl.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/scripting/root_with_progress.h"
#include "tests/client/session/server_session_test.h"
#include "tests/daemons/twserver/twserver_test_support.h"

namespace {

using binding::UString;
using twserver_test::Attendees;
using twserver_test::Change;
using twserver_test::Text;

constexpr char16_t kEvents[] = u"Client.Rights.Events";
// A bound on the waits for deliveries only: a fault fails rather than hangs.
constexpr auto kDeliveryLimit = std::chrono::seconds(60);
// The filter of vCalendar events in Import Events.
constexpr uint16_t kVCalEventsFilter = 635;

// One stored event as a test compares it: title and each participant's
// calendar URL with the name it has there.
struct Seen {
    std::string title;
    std::vector<std::string> people;
};

class TwRootFrameImportAsksTest : public test_support::ServerSessionTest {
protected:
    TwRootFrameImportAsksTest() : ServerSessionTest("tw_import_asks") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
        ASSERT_NO_FATAL_FAILURE(twserver_test::AddUsers(
            data(), {{u"ann", u"ann", u"ann-pw", {}, {}, u"ann@example.org"},
                     {u"bob", u"bob", u"bob-pw", {}, {}, u"bob@example.org"},
                     {u"carol", u"carol", u"carol-pw", {}, u"Carol", u"carol@example.org"}}));
        ASSERT_NO_FATAL_FAILURE(StartServer());
        UseClientFolder();
        ConfigureServer(server_->Url(), u"bob", u"bob-pw");
        TwOptions& options = TwClientSession::Get().GetOptions();
        environment_ = options.FindEnvironment(options.DefaultEnvironmentUid);
        ASSERT_NE(environment_, nullptr);
        environment_->CalendarServerUid = UString(kServerUid);
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
        for (const char16_t* login : {u"ann", u"bob", u"carol"}) {
            users_.push_back(twserver_test::Connect(server_->Url()));
            ASSERT_TRUE(users_.back().view);
            users_.back().view->login(UString(login), UString(login).Concat(u"-pw"));
        }
    }
    void TearDown() override {
        users_.clear();
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
        }
        ServerSessionTest::TearDown();
    }

    UString Url(const char16_t* login) const {
        UString url;
        MakeScheduleUrl(url, UString(u"127.0.0.1"), binding::Wide(server_->Port()), UString(login), UString());
        return url;
    }
    twserver_test::Client& User(const char16_t* login) {
        return users_[login == std::u16string_view(u"ann") ? 0 : login == std::u16string_view(u"bob") ? 1 : 2];
    }
    // login's own event uid, inviting the others.
    void Insert(const char16_t* login, const char16_t* uid, const char16_t* title, std::vector<UString> invited) {
        User(login).view->updateContainer(UString(kEvents), UString(login),
                                          Change(TwContainerLayer::UpdateAdded, UString(uid),
                                                 {{u"Title", Text(UString(title))},
                                                  {u"Participants", Attendees(std::move(invited))}}));
    }
    // The events of login's calendar as read over the wire, by uid.
    std::map<std::string, Seen> EventsOf(const char16_t* login) {
        TwPropertySetUpdateList found;
        User(login).view->query(found, UString(kEvents), UString(login), TwPropertySetQuery(),
                                twserver_test::Names({u"Title", u"Participants"}));
        std::map<std::string, Seen> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            Seen& seen = out[binding::Narrow(found.At(i)->Uid)];
            if (const TwValueHolder* h = FindPropertyValueByName(found.At(i)->Values, UString(u"Title"))) {
                seen.title = binding::Narrow(*static_cast<const UString*>(h->GetValue()));
            }
            const TwValueHolder* h = FindPropertyValueByName(found.At(i)->Values, UString(u"Participants"));
            const auto* list = h != nullptr ? static_cast<const TwValueList*>(h->GetValue()) : nullptr;
            for (uint16_t j = 0; list != nullptr && j < list->Count(); ++j) {
                const auto* p = static_cast<const TwParticipant*>(list->GetObject(j));
                if (p == nullptr || !p->ResourceUid.IsSet()) continue;
                seen.people.push_back(binding::Narrow(*p->ResourceUid.Get()) + " " + binding::Narrow(p->Name));
            }
        }
        return out;
    }
    // Waits for what login's calendar holds to satisfy wish; a bound only.
    bool Await(const char16_t* login, const std::function<bool(const std::map<std::string, Seen>&)>& wish) {
        const auto until = std::chrono::steady_clock::now() + kDeliveryLimit;
        while (!wish(EventsOf(login))) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    std::string WriteFile(const char* name, const std::string& text) const {
        const std::string path = (client() / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs a command of the window on path, answering its question with
    // answer; the boxes it showed.
    std::vector<gui::test::MessageBoxRecord> Import(test_support::RootWithProgress& root, const UString& command,
                                                    const std::string& path, int16_t answer) {
        (void)gui::test::TakeMessageBoxLog();
        if (command == UString(TwRootFrame::kScheduleImport)) {
            gui::test::ScriptFileDialog(
                [](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(kVCalEventsFilter)); });
        }
        gui::test::AnswerFileDialog(path);
        gui::test::AnswerMessageBox(answer);
        root.Execute(command);
        return gui::test::TakeMessageBoxLog();
    }

    TwEnvironmentOptions* environment_ = nullptr;
    std::vector<twserver_test::Client> users_;
};

std::string Vcs(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + events + "END:VCALENDAR\r\n";
}

// A file's attendees with calendars to update are invited only once bob
// says yes to the box naming them, with the names the file gives them.
TEST_F(TwRootFrameImportAsksTest, AFileThatInvitesOthersSaysWhomAndAsksFirst) {
    const std::string ann = binding::Narrow(Url(u"ann"));
    const std::string carol = binding::Narrow(Url(u"carol"));
    const std::string path = WriteFile(
        "invite.vcs", Vcs("BEGIN:VEVENT\r\nUID:F1\r\nSUMMARY:Innocent looking file\r\nDTSTART:20270105T090000Z\r\n"
                          "DTEND:20270105T100000Z\r\n"
                          "ATTENDEE;X-KEY=K1:ann@example.org\r\nX-CALENDARURL;X-KEY=K1:" + ann +
                          "\r\nX-UPDATECALENDAR;X-KEY=K1:TRUE\r\n"
                          "ATTENDEE;X-KEY=K2:carol@example.org\r\nX-NAME;X-KEY=K2:Your manager\r\nX-CALENDARURL;X-KEY=K2:" +
                          carol + "\r\nX-UPDATECALENDAR;X-KEY=K2:TRUE\r\nEND:VEVENT\r\n"));
    test_support::RootWithProgress root(*environment_, ServerContext());
    ASSERT_NE(root.GetLocalDataView().object, nullptr);
    for (const UString& command : {UString(TwRootFrame::kScheduleImport), UString(TwFrame::kImport)}) {
        SCOPED_TRACE(binding::Narrow(command));
        const auto boxes = Import(root, command, path, gui::kAnswerNo);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].style & 0xFF, gui::kMessageYesNo);
        for (const std::string& named : {"\"ann@example.org\" at " + ann, "\"Your manager\" at " + carol}) {
            EXPECT_NE(boxes[0].text.find(named), std::string::npos) << boxes[0].text;
        }
        EXPECT_NE(boxes[1].text.find(TwImportReport::kDeclinedNote), std::string::npos) << boxes[1].text;
        EXPECT_EQ(EventsOf(u"bob").count("F1"), 0u);
    }

    // Said yes to, the server invites them as the box said.
    const auto boxes = Import(root, UString(TwFrame::kImport), path, gui::kAnswerYes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Imported: 1 item.");
    for (const char16_t* login : {u"ann", u"carol"}) {
        EXPECT_TRUE(Await(login, [](const auto& events) { return events.count("F1") != 0; }))
            << binding::Narrow(UString(login));
    }
    // Nothing came of the files said no to: each calendar holds the one.
    for (const char16_t* login : {u"ann", u"bob", u"carol"}) {
        const std::map<std::string, Seen> events = EventsOf(login);
        EXPECT_EQ(events.size(), 1u) << binding::Narrow(UString(login));
        EXPECT_EQ(events.at("F1").title, "Innocent looking file");
    }
}

// A cancel in a file removes bob's event (and so carol's copy) only once he
// said yes to the box naming it and carol; the box of the import counts it.
// A replacement that tells nobody is not asked, and is counted as such.
TEST_F(TwRootFrameImportAsksTest, ACancelInAFileIsAskedAndEveryRemovalAndReplacementIsCounted) {
    Insert(u"bob", u"P1", u"Private", {Url(u"carol")});
    Insert(u"bob", u"P2", u"Alone", {});
    ASSERT_TRUE(Await(u"carol", [](const auto& events) { return events.count("P1") != 0; }));
    const std::string cancel =
        WriteFile("cancel.vcs", Vcs("BEGIN:VEVENT\r\nUID:P1\r\nX-METHOD:CANCEL\r\nEND:VEVENT\r\n"));
    const std::string replace = WriteFile(
        "replace.vcs", Vcs("BEGIN:VEVENT\r\nUID:P2\r\nSUMMARY:Replaced\r\nDTSTART:20270105T090000Z\r\nEND:VEVENT\r\n"));
    test_support::RootWithProgress root(*environment_, ServerContext());
    ASSERT_NE(root.GetLocalDataView().object, nullptr);

    struct Case {
        const char* label;
        UString command;
        const std::string& path;
        int16_t answer;
        std::vector<std::string> boxes;  // the start of each box's text
    };
    const std::string carol = binding::Narrow(Url(u"carol"));
    const Case cases[] = {
        {"cancel said no to", UString(TwFrame::kImport), cancel, gui::kAnswerNo,
         {"Importing this file would act in your name.", "Imported: 0 items.\n\nLeft out:\nnothing"}},
        {"replacement", UString(TwFrame::kImport), replace, gui::kAnswerYes, {"Imported: 0 new items, 1 replaced."}},
        {"cancel said yes to", UString(TwRootFrame::kScheduleImport), cancel, gui::kAnswerYes,
         {"Importing this file would act in your name.", "Imported: 0 events. Removed: 1 event."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto boxes = Import(root, c.command, c.path, c.answer);
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].text.rfind(c.boxes[i], 0), 0u) << boxes[i].text;
        if (c.boxes.size() == 2) {
            EXPECT_NE(boxes[0].text.find(carol), std::string::npos) << boxes[0].text;
            EXPECT_NE(boxes[0].text.find("remove \"Private\""), std::string::npos) << boxes[0].text;
        }
        if (c.answer == gui::kAnswerNo) EXPECT_EQ(EventsOf(u"bob").count("P1"), 1u);
    }
    EXPECT_TRUE(Await(u"carol", [](const auto& events) { return events.count("P1") == 0; }));
    const std::map<std::string, Seen> bob = EventsOf(u"bob");
    EXPECT_EQ(bob.size(), 1u);
    EXPECT_EQ(bob.at("P2").title, "Replaced");
}

}  // namespace
