// The reminders journey through the program as a user takes it: ann starts
// tidewell --standalone --server against a real twserver holding ann and
// bob, logs in, types an event into the week, opens its form with a double
// click, asks for a reminder window with a sound five minutes before the
// start (two minutes from now) and invites bob. bob's own view then holds
// the invitation, and once the clock moved on and the alarm timer fired,
// ann's reminder window opens with the sound. Then she types a second
// event, prints the week to a PDF that names both, imports a vCalendar
// file of another program, exports her events to a vCalendar file and
// imports it back into her calendar. The clock is the
// test's; the timers' handlers run as they would. Alone: the no-desktop
// mode stays set for the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwFormular.h"
#include "client/reminders/TwReminderAlarm.h"
#include "client/reminders/TwReminderManager.h"
#include "client/session/LocalDataView.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/day/TwDayView.h"
#include "core/items/TwEvent.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/event.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using tidewell_test::FakeClock;
using tidewell_test::Settle;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr tools::Date kDay{20260304};  // a Wednesday

// The text pdftotext reads from a PDF file; empty when it cannot.
std::string PdfText(const std::string& path) {
    const std::string command = "pdftotext -q '" + path + "' - 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), read);
    ::pclose(pipe);
    return text;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TidewellReminderJourneyTest : public tidewell_test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(scratch_.IsValid());
        // No shortcut on the user's own desktop.
        gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, (scratch_.Path() / "Desktop").string());
        // The print templates are made in a share folder of the test's.
        gui::PathSettingsTable::Get().SetPath(gui::kPathShare, (scratch_.Path() / "share").string());
        clock_.now = tools::DateTime(kDay, tools::Time(9, 53));
        tools::SetClock(&clock_);
    }
    void TearDown() override {
        tools::SetClock(nullptr);
        ProgramTest::TearDown();
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    // The whole walk, inside the program's running window.
    void Journey(TwStandaloneWindow& window);
    // The second event typed, the week printed, the events exported and
    // imported back.
    void PrintExportImport(TwStandaloneWindow& window, TwCombinedView& combined);
    // A user's events on the server, as the user's own view reads them:
    // their titles, sorted.
    std::vector<std::string> TitlesOf(const std::string& login);

    test_support::TempFolder scratch_{"tw-journey"};
    FakeClock clock_;
    std::string serverUrl_;
};

std::vector<std::string> TidewellReminderJourneyTest::TitlesOf(const std::string& login) {
    Reference<binding::XConnection> link = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (!link || !link->connect(binding::Wide(serverUrl_), u"", u"")) return {"(no connection)"};
    Reference<XRemoteScheduleDataView> view;
    QueryXRemoteScheduleDataView(view, link->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    if (!view) return {"(no view)"};
    view->login(binding::Wide(login), binding::Wide(login + "-secret"));
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Login");
    TwPropertySetUpdateList users;
    view->query(users, UString(u"Client.Rights.Resources"), UString(), TwPropertySetQuery(), names);
    UString userUid;
    for (uint16_t i = 0; i < users.Count(); ++i) {
        const TwValueHolder* found = FindPropertyValueByName(users.At(i)->Values, UString(u"Login"));
        UString text;
        if (found != nullptr && ExtractUString(*found, text) && text == binding::Wide(login)) userUid = users.At(i)->Uid;
    }
    if (userUid.IsEmpty()) return {"(" + login + " not found)"};
    TwPropertyNameList title;
    title.Append()->PropertyName = UString(u"Title");
    TwPropertySetUpdateList found;
    view->query(found, UString(kEvents), userUid, TwPropertySetQuery(), title);
    std::vector<std::string> titles;
    for (uint16_t i = 0; i < found.Count(); ++i) {
        const TwValueHolder* value = FindPropertyValueByName(found.At(i)->Values, UString(u"Title"));
        UString text;
        titles.push_back(value != nullptr && ExtractUString(*value, text) ? binding::Narrow(text) : "(untitled)");
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

void TidewellReminderJourneyTest::Journey(TwStandaloneWindow& window) {
    // Logged in through the one dialog.
    const std::vector<gui::test::DialogRecord> login = gui::test::TakeDialogLog();
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].title, "Log in");
    const LocalDataViewRef& ann = window.GetLocalDataView();
    ASSERT_NE(ann.object, nullptr);
    ASSERT_TRUE(ann.object->IsLoggedIn());

    // The combined view.
    TwFrame* main = window.FindFrame(UString(u"mainframe"), TwFrame::kFindInChildren);
    ASSERT_NE(main, nullptr);
    auto* combined = dynamic_cast<TwCombinedView*>(main->GetComponent());
    ASSERT_NE(combined, nullptr);

    // "Dentist" typed into 10:00 of the day, its form opened with a double
    // click. The reminder page: a window and the standard sound, 5 minutes
    // ahead of 10:00. The first reminders ask once about the desktop
    // shortcut. Then the participants page: bob typed into the name field.
    // Back in the week, the form has stored what changed (the reminders
    // when their page was left, bob now), asking about the shortcut once.
    ASSERT_NO_FATAL_FAILURE(tidewell_test::MakeEventThroughForm(
        window, kDay, tools::Time(10, 0), u"Dentist",
        {{"!ShowDialog", "!PlaySound", "!UseStandardSound"}, "5 minutes", {"DontAsk=1", "!Cancel"}, "bob"}));
    const std::vector<gui::test::DialogRecord> asked = gui::test::TakeDialogLog();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Reminders");
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // bob's own view holds the invitation.
    std::vector<std::string> titles;
    ASSERT_TRUE(Settle([&] {
        titles = TitlesOf("bob");
        return titles == std::vector<std::string>{"Dentist"};
    })) << (titles.empty() ? "(none)" : titles[0]);

    // ann's reminders: the alarm at 9:55 is armed two minutes ahead.
    TwReminderManager* reminders = TwReminderManager::FindLive(ann.object, ann.object->ResolveCalendarUid(UString()));
    ASSERT_NE(reminders, nullptr);
    ASSERT_TRUE(Settle([reminders] { return reminders->GetPending().size() == 1; }));
    EXPECT_EQ(reminders->GetPending()[0].alarm, tools::DateTime(kDay, tools::Time(9, 55)));
    EXPECT_TRUE(reminders->GetAlarmTimer().IsActive());
    EXPECT_EQ(reminders->GetAlarmTimer().GetTimeout(), 120000u);

    // The clock moves on; the alarm timer fires.
    (void)gui::test::TakeSoundLog();
    clock_.now = tools::DateTime(kDay, tools::Time(9, 55));
    reminders->Fire();
    ASSERT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 1; }));
    EXPECT_EQ(gui::test::TakeSoundLog(), std::vector<std::string>{folder.In("alarm.wav")});
    const gui::Window reminder = gui::test::GetOpenDialogs().front();
    EXPECT_EQ(reminder.FindChild("Title").GetText(), "Dentist");
    EXPECT_TRUE(reminders->GetPending().empty());

    // Closed, the reminder window goes and nothing comes back.
    ASSERT_TRUE(gui::test::PressByName(reminder, "!Cancel"));
    EXPECT_TRUE(Settle([] { return TwReminderAlarm::GetLiveCount() == 0; }));
    EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
    EXPECT_TRUE(reminders->GetPending().empty());

    PrintExportImport(window, *combined);
}

void TidewellReminderJourneyTest::PrintExportImport(TwStandaloneWindow& window, TwCombinedView& combined) {
    // The week shown, "Standup" typed into its Thursday at 9:00.
    combined.GetEventComponent().Execute(UString(u".rox:tw/week"));
    auto* shown = dynamic_cast<TwDayView*>(combined.GetEventComponent().GetDayView());
    ASSERT_NE(shown, nullptr);
    TwDayView& week = *shown;
    ASSERT_TRUE(week.Grid().IsDateShown(kDay + 1));
    ASSERT_TRUE(Settle([&week] { return week.IsDataLoaded(); }));
    ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(week, kDay + 1, tools::Time(9, 0), "Standup"));
    ASSERT_TRUE(Settle([&] {
        for (uint16_t i = 0; i < week.Layout().timedEventPieces.Count(); ++i) {
            if (week.Layout().timedEventPieces.At(i)->Title == UString(u"Standup") && !week.IsNewPiece()) return true;
        }
        return false;
    }));
    (void)gui::test::TakeMessageBoxLog();

    // The week printed to a PDF file: each event under its day.
    const fs::path pdf = scratch_.Path() / "week.pdf";
    gui::test::AnswerFileDialog(pdf.string());
    combined.Execute(UString(u".rox:PrintDefault"));
    ASSERT_TRUE(Settle([&pdf] { return fs::exists(pdf); }));
    const std::string text = PdfText(pdf.string());
    EXPECT_NE(text.find("Week overview"), std::string::npos) << text;
    const size_t wednesday = text.find("Wednesday");
    const size_t thursday = text.find("Thursday");
    const size_t friday = text.find("Friday");
    ASSERT_NE(wednesday, std::string::npos) << text;
    ASSERT_NE(thursday, std::string::npos) << text;
    ASSERT_NE(friday, std::string::npos) << text;
    const size_t dentist = text.find("Dentist");
    const size_t standup = text.find("Standup");
    EXPECT_TRUE(dentist > wednesday && dentist < thursday) << text;
    EXPECT_TRUE(standup > thursday && standup < friday) << text;
    // The first print makes the standard templates, saying so; then it
    // tells where the file went.
    std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_FALSE(boxes.empty());
    EXPECT_LE(boxes.size(), 2u);
    EXPECT_NE(boxes.back().text.find(pdf.string()), std::string::npos) << boxes.back().text;

    // A vCalendar file of another program imported into the calendar.
    const std::string events = TwRootFrame::FilterName(635);
    const fs::path lunch = scratch_.Path() / "lunch.vcs";
    {
        std::ofstream out(lunch, std::ios::binary);
        out << "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Lunch\r\n"
               "DTSTART:20260306T120000Z\r\nDTEND:20260306T130000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    gui::test::ScriptFileDialog([events](gui::FileDialog& dialog) { dialog.ChooseFilter(events); });
    gui::test::AnswerFileDialog(lunch.string());
    window.Execute(UString(TwRootFrame::kScheduleImport));
    boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "(none)" : boxes.back().text);
    EXPECT_EQ(boxes[0].text.rfind("Imported: 1 event.", 0), 0u) << boxes[0].text;
    EXPECT_EQ(TitlesOf("ann"), (std::vector<std::string>{"Dentist", "Lunch", "Standup"}));

    // Exported to a vCalendar file, the three events; imported back, the
    // same three again, replacing themselves.
    const fs::path vcs = scratch_.Path() / "week.vcs";
    gui::test::ScriptFileDialog([events](gui::FileDialog& dialog) { dialog.ChooseFilter(events); });
    gui::test::AnswerFileDialog(vcs.string());
    window.Execute(UString(TwRootFrame::kScheduleExport));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const std::string exported = ReadWhole(vcs);
    EXPECT_NE(exported.find("SUMMARY:Dentist"), std::string::npos) << exported;
    EXPECT_NE(exported.find("SUMMARY:Standup"), std::string::npos) << exported;
    EXPECT_NE(exported.find("SUMMARY:Lunch"), std::string::npos) << exported;

    // Replaced, ann's invitation is sent to bob again: the import asks
    // first, naming him.
    gui::test::ScriptFileDialog([events](gui::FileDialog& dialog) { dialog.ChooseFilter(events); });
    gui::test::AnswerFileDialog(vcs.string());
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    window.Execute(UString(TwRootFrame::kScheduleImport));
    boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u) << (boxes.empty() ? "(none)" : boxes.back().text);
    EXPECT_EQ(boxes[0].text.rfind("Importing this file would act in your name.", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(".schedule://bob@"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[1].text.rfind("Imported: 0 new events, 3 replaced.", 0), 0u) << boxes[1].text << exported;
    EXPECT_EQ(TitlesOf("ann"), (std::vector<std::string>{"Dentist", "Lunch", "Standup"}));
}

TEST_F(TidewellReminderJourneyTest, AnnsReminderGoesOffAndBobHoldsTheInvitation) {
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann", "bob"}));
    test_support::ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    serverUrl_ = server.Url();

    bool walked = false;
    test_support::DiagnosticRecorder recorder;
    EXPECT_EQ(tidewell_test::RunStandalone(
                  serverUrl_, "ann",
                  [this](TwStandaloneWindow& window) {
                      Journey(window);
                      // Closed as a user closes them: its dialogs, then its window.
                      for (const gui::Window& open : gui::test::GetOpenDialogs()) (void)gui::test::RequestClose(open);
                      (void)gui::test::RequestClose(window.GetWindow());
                  },
                  walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
    // The form stored its last edit while the server was still connected.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    for (const std::string& line : recorder.Take()) EXPECT_EQ(line.find("not stored"), std::string::npos) << line;
    EXPECT_TRUE(TwStandaloneWindow::GetOpenWindows().empty());
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

}  // namespace
