// The reminders journey through the program as a user takes it: ann starts
// tidewell --standalone --server against a real twserver holding ann and
// bob, logs in, types an event into the week, opens its form with a double
// click, asks for a reminder window with a sound five minutes before the
// start (two minutes from now) and invites bob. bob's own view then holds
// the invitation, and once the clock moved on and the alarm timer fired,
// ann's reminder window opens with the sound; File's export then writes
// the event from the server into a file. The clock is the test's;
// the timers' handlers run as they would. Alone: the no-desktop mode stays
// set for the process.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "client/frame/TwRootFrame.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/forms/FmxControl.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwParticipantListWindow.h"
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
#include "platform/gui/combo_box.h"
#include "platform/gui/event.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr tools::Date kDay{20260304};  // a Wednesday

class FakeClock final : public tools::Clock {
public:
    tools::DateTime Now() const override { return now; }
    tools::DateTime NowUtc() const override { return now; }
    tools::DateTime now;
};

// Runs the GUI thread's events until done, at most ten seconds.
bool Settle(const std::function<bool()>& done) {
    bool late = false;
    gui::Timer guard;
    guard.SetTimeout(10000);
    guard.SetHandler([&late] { late = true; });
    guard.Start();
    gui::Application::RunUntil([&] { return late || done(); });
    return done();
}

// Letters and blanks as typed on the keyboard.
void Type(const gui::Window& window, const std::string& text) {
    for (const char c : text) {
        const uint16_t code = c == ' ' ? gui::kKeySpace
                                       : static_cast<uint16_t>(gui::kKeyA + (std::toupper(static_cast<unsigned char>(c)) - 'A'));
        gui::test::SendKey(window, code, static_cast<char32_t>(c));
    }
}

void Click(const gui::Window& window, gui::Point at, uint16_t clicks = 1) {
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft, clicks);
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft, clicks);
}

class TidewellReminderJourneyTest : public tidewell_test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(scratch_.IsValid());
        // No shortcut on the user's own desktop.
        gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, (scratch_.Path() / "Desktop").string());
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
    // File's export of the week's calendar from the server: the file holds
    // the event the walk typed.
    void ExportTheCalendar(TwStandaloneWindow& window);
    // bob's events on the server, as bob's own view reads them: their titles.
    std::vector<std::string> BobsTitles();

    test_support::TempFolder scratch_{"tw-journey"};
    FakeClock clock_;
    std::string serverUrl_;
};

std::vector<std::string> TidewellReminderJourneyTest::BobsTitles() {
    Reference<binding::XConnection> link = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (!link || !link->connect(binding::Wide(serverUrl_), u"", u"")) return {"(no connection)"};
    Reference<XRemoteScheduleDataView> bob;
    QueryXRemoteScheduleDataView(bob, link->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    if (!bob) return {"(no view)"};
    bob->login(u"bob", u"bob-secret");
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Login");
    TwPropertySetUpdateList users;
    bob->query(users, UString(u"Client.Rights.Resources"), UString(), TwPropertySetQuery(), names);
    UString bobUid;
    for (uint16_t i = 0; i < users.Count(); ++i) {
        const TwValueHolder* login = FindPropertyValueByName(users.At(i)->Values, UString(u"Login"));
        UString text;
        if (login != nullptr && ExtractUString(*login, text) && text == UString(u"bob")) bobUid = users.At(i)->Uid;
    }
    if (bobUid.IsEmpty()) return {"(bob not found)"};
    TwPropertyNameList title;
    title.Append()->PropertyName = UString(u"Title");
    TwPropertySetUpdateList found;
    bob->query(found, UString(kEvents), bobUid, TwPropertySetQuery(), title);
    std::vector<std::string> titles;
    for (uint16_t i = 0; i < found.Count(); ++i) {
        const TwValueHolder* value = FindPropertyValueByName(found.At(i)->Values, UString(u"Title"));
        UString text;
        titles.push_back(value != nullptr && ExtractUString(*value, text) ? binding::Narrow(text) : "(untitled)");
    }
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

    // The week of the combined view, loaded.
    TwFrame* main = window.FindFrame(UString(u"mainframe"), TwFrame::kFindInChildren);
    ASSERT_NE(main, nullptr);
    auto* combined = dynamic_cast<TwCombinedView*>(main->GetComponent());
    ASSERT_NE(combined, nullptr);
    auto* week = dynamic_cast<TwDayView*>(combined->GetEventComponent().GetDayView());
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(week->grid.IsDateShown(kDay));
    ASSERT_TRUE(Settle([week] { return week->IsDataLoaded(); }));

    // A click on 10:00 of the day, then the title typed and confirmed.
    const TwDayGrid::Cell cell{week->grid.ColumnOfDate(kDay), week->grid.SlotOfTime(tools::Time(10, 0))};
    if (week->IsCellRowVisible(cell) != 0) week->ScrollToTime(tools::Time(9, 0));
    ASSERT_EQ(week->IsCellRowVisible(cell), 0);
    const gui::Rect box = week->grid.CellRect(cell.column, cell.row);
    const gui::Point at{(box.left + box.right) / 2, (box.top + box.bottom) / 2 + week->GetOriginY()};
    const gui::Window weekWindow = week->GetWindow();
    gui::test::MoveFocus(weekWindow);
    Click(weekWindow, at);
    ASSERT_TRUE(week->grid.timeSelectionActive);
    Type(weekWindow, "D");
    ASSERT_TRUE(week->IsEditingTitle());
    Type(week->titleEditWindow.GetWindow(), "entist");
    gui::test::SendKey(week->titleEditWindow.GetWindow(), gui::kKeyReturn);
    TwEventPiece* piece = nullptr;
    ASSERT_TRUE(Settle([&] {
        piece = week->layout.timedEventPieces.Count() == 1 ? week->layout.timedEventPieces.At(0) : nullptr;
        return piece != nullptr && week->isNewPiece == 0 && piece->Title == UString(u"Dentist");
    }));
    EXPECT_EQ(piece->GetStart(), tools::DateTime(kDay, tools::Time(10, 0)));

    // A double click opens its form beside the week.
    Click(weekWindow, at);
    Click(weekWindow, at, 2);
    TwFrame* beamer = window.FindFrame(UString(TwFrame::kBeamer), TwFrame::kFindInChildren);
    ASSERT_NE(beamer, nullptr);
    TwEventFormularContent* form = nullptr;
    ASSERT_TRUE(Settle([&] {
        auto* formular = dynamic_cast<TwFormular*>(beamer->GetComponent());
        const auto* item = formular != nullptr ? dynamic_cast<const TwEvent*>(formular->GetLoadedItem()) : nullptr;
        form = item != nullptr && item->Title == UString(u"Dentist")
                   ? dynamic_cast<TwEventFormularContent*>(formular->GetContent())
                   : nullptr;
        return form != nullptr;
    }));
    const gui::Window page = form->GetWindow();
    auto control = [form](const char16_t* name) {
        FmxControl* found = form->FindControl(UString(name));
        return found != nullptr ? found->GetWindow(true) : gui::Window();
    };

    // The reminder page: a window and the standard sound, 5 minutes ahead of
    // 10:00. The first reminders ask once about the desktop shortcut.
    EXPECT_EQ(gui::test::SetByName(page, "!Chooser", "4"), "");
    gui::test::MoveFocus(control(u"!ShowDialog"));
    EXPECT_EQ(gui::test::SetByName(page, "!ShowDialog", "1"), "");
    EXPECT_EQ(gui::test::SetByName(page, "!ReminderDistance:Dialog", "5 minutes"), "");
    EXPECT_EQ(gui::test::SetByName(page, "!PlaySound", "1"), "");
    EXPECT_EQ(gui::test::SetByName(page, "!UseStandardSound", "1"), "");
    gui::test::ScriptDialog({"DontAsk=1", "!Cancel"});

    // The participants page: bob typed into the name field.
    EXPECT_EQ(gui::test::SetByName(page, "!Chooser", "5"), "");
    ASSERT_NE(form->GetParticipantsWindow(), nullptr);
    TwParticipantListWindow& list = form->GetParticipantsWindow()->GetListWindow();
    gui::ComboBox name = list.GetNameField();
    gui::test::MoveFocus(name);
    name.SetText("bob");
    gui::test::SendKey(name, gui::kKeyReturn);
    ASSERT_EQ(list.GetBrowser().GetParticipants().Count(), 1u);

    // Back to the week: the form has stored what changed (the reminders
    // when their page was left, bob now), asking about the shortcut once.
    gui::test::MoveFocus(weekWindow);
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    const std::vector<gui::test::DialogRecord> asked = gui::test::TakeDialogLog();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Reminders");
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // bob's own view holds the invitation.
    std::vector<std::string> titles;
    ASSERT_TRUE(Settle([&] {
        titles = BobsTitles();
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
}

void TidewellReminderJourneyTest::ExportTheCalendar(TwStandaloneWindow& window) {
    const fs::path exported = scratch_.Path() / "calendar.vcs";
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(exported.string());
    window.Execute(UString(TwRootFrame::kScheduleExport));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    std::ifstream in(exported, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("BEGIN:VEVENT"), std::string::npos) << text;
    EXPECT_NE(text.find("SUMMARY:Dentist"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART:20260304T"), std::string::npos) << text;
}

TEST_F(TidewellReminderJourneyTest, AnnsReminderGoesOffAndBobHoldsTheInvitation) {
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann", "bob"}));
    test_support::ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    serverUrl_ = server.Url();

    int exitCode = -1;
    const char* argv[] = {"tidewell", "--standalone", "--server", serverUrl_.c_str()};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 4, argv, exitCode);
    ASSERT_TRUE(arguments);
    gui::test::ScriptDialog({"Login=ann", "Password=ann-secret", "!Ok"});
    bool walked = false;
    // Events run already inside the login dialog: the walk waits for the
    // window and for no modal loop to run.
    std::function<void(uint32_t)> walk = [this, &walked, &walk](uint32_t) {
        const std::vector<TwStandaloneWindow*> windows = TwStandaloneWindow::GetOpenWindows();
        if (windows.empty() || gui::Application::IsBusy()) {
            (void)gui::Application::PostUserEvent(walk);
            return;
        }
        EXPECT_EQ(windows.size(), 1u);
        Journey(*windows[0]);
        if (!HasFatalFailure()) ExportTheCalendar(*windows[0]);
        walked = !HasFatalFailure();
        for (const gui::Window& open : gui::test::GetOpenDialogs()) (void)gui::test::RequestClose(open);
        for (TwStandaloneWindow* open : windows) (void)gui::test::RequestClose(open->GetWindow());
    };
    (void)gui::Application::PostUserEvent(walk);
    test_support::DiagnosticRecorder recorder;
    EXPECT_EQ(RunTidewell(*arguments), tools::kExitSuccess);
    EXPECT_TRUE(walked);
    // The form stored its last edit while the server was still connected.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    for (const std::string& line : recorder.Take()) EXPECT_EQ(line.find("not stored"), std::string::npos) << line;
    EXPECT_TRUE(TwStandaloneWindow::GetOpenWindows().empty());
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

}  // namespace
