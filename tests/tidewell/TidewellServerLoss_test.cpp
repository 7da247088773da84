// tidewell --standalone --server runs on when its twserver goes away: ann's
// week, an open event form (bob invited, his busy times shown) and a
// reminder are live when the server is stopped (SIGINT or SIGKILL) at one
// of several moments; the client says so once in its window, keeps what was
// typed into the form, and once the server is back on the same port it
// reconnects by itself, the week fills again and the typed text is stored.
// Then File > Quit ends the program. A quit while the server is gone and
// the form's text is not stored asks first: keep waiting, or quit without
// it. A second window closed while the server is gone asks the same for
// the form in it: kept open, it stores the text once the server is back and
// then closes without a question, the first window showing the week. A
// reminder that falls due while the server is gone comes once it is back,
// late and saying so.
//
// Each case runs in a process of its own (this program, one hidden case):
// the quit ends the GUI for good, and a fault of one case, such as the heap
// corruption the sanitizers catch, shows as that case's failure.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwServerStatusLine.h"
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
#include "platform/gui/message_box.h"
#include "platform/gui/screen_point.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"


namespace {

using binding::Reference;
using binding::UString;
using tidewell_test::Type;
using tidewell_test::Click;
using tidewell_test::SaysServerBack;
using tidewell_test::SaysServerLost;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr tools::Date kDay{20260304};  // a Wednesday
constexpr char kCaseVariable[] = "TW_SERVER_LOSS_CASE";

// What the client is doing when the server goes.
enum class Moment {
    kIdle,           // everything loaded, the form open
    kTyping,         // a new title typed into the form, the field not left
    kReminderShown,  // the reminder window open
    kLiveChange,     // another client's change on its way to the views
    kQuitAtOnce,     // File > Quit before any event ran after the stop
    kTwoRestarts,    // reminders snoozed and opened across two restarts
    kWeekTyping,     // a new event typed into the week while the server is gone
    kQuitWhileGone,  // the form's edit left and File > Quit while the server is gone: keep waiting
    kQuitWithout,    // the same, answered: quit without the edit
    kSecondWindow,   // a second window's form edited, the window closed while the server is gone
    kReminderDue,    // the reminder falls due while the server is gone
};

struct LossCase {
    const char* name;
    Moment moment;
    int signal;
};

constexpr LossCase kCases[] = {
    {"IdleInterrupted", Moment::kIdle, SIGINT},
    {"IdleKilled", Moment::kIdle, SIGKILL},
    {"TypingInterrupted", Moment::kTyping, SIGINT},
    {"TypingKilled", Moment::kTyping, SIGKILL},
    {"ReminderShownInterrupted", Moment::kReminderShown, SIGINT},
    {"ReminderShownKilled", Moment::kReminderShown, SIGKILL},
    {"LiveChangeInterrupted", Moment::kLiveChange, SIGINT},
    {"LiveChangeKilled", Moment::kLiveChange, SIGKILL},
    {"QuitAtOnceInterrupted", Moment::kQuitAtOnce, SIGINT},
    {"QuitAtOnceKilled", Moment::kQuitAtOnce, SIGKILL},
    {"TwoRestartsInterrupted", Moment::kTwoRestarts, SIGINT},
    {"TwoRestartsKilled", Moment::kTwoRestarts, SIGKILL},
    {"WeekTypingInterrupted", Moment::kWeekTyping, SIGINT},
    {"WeekTypingKilled", Moment::kWeekTyping, SIGKILL},
    {"QuitWhileGoneInterrupted", Moment::kQuitWhileGone, SIGINT},
    {"QuitWhileGoneKilled", Moment::kQuitWhileGone, SIGKILL},
    {"QuitWithoutKilled", Moment::kQuitWithout, SIGKILL},
    {"SecondWindowKilled", Moment::kSecondWindow, SIGKILL},
    {"ReminderDueKilled", Moment::kReminderDue, SIGKILL},
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

// Where window's top left corner lies on the screen.
gui::Point ScreenPosOf(const gui::Window& window) {
    const gui::Point origin = gui::MapFromScreen(window, {0, 0});
    return {-origin.x, -origin.y};
}

// Runs the GUI thread's events until done: a server coming back may take
// longer than a view's refill.
bool Settle(const std::function<bool()>& done, uint32_t limit = test_support::kStateLimitMs) {
    return tidewell_test::Settle(done, limit);
}

// One case's walk, inside the running program.
class TidewellServerLossWalk : public tidewell_test::WalkTest {
protected:
    TidewellServerLossWalk() : WalkTest("tw-loss", tools::DateTime(kDay, tools::Time(9, 53))) {}

    void StartServer() {
        server_ = std::make_unique<test_support::ServerProcess>(config(), data(), port_);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
    void StopServer(int signal) {
        ASSERT_TRUE(server_->Signal(signal));
        server_->ReadAll();
        (void)server_->Wait();
        server_.reset();
    }

    // ann's event titles as a second client reads them, sorted; empty
    // without an answer.
    std::vector<std::string> ServerTitles() {
        return tidewell_test::ServerTitles("rox://127.0.0.1:" + port_, "ann", annUid_);
    }
    // Another client renames the event.
    void RenameFromOutside(const std::u16string& title);

    // The week loaded, the event typed in, its form open with a reminder
    // window five minutes ahead.
    void Prepare(TwStandaloneWindow& window);
    void Walk(TwStandaloneWindow& window, const LossCase& c);
    // A second window with the event's form edited, closed while the server
    // is gone.
    void WalkSecondWindow(TwStandaloneWindow& window, const LossCase& c);
    // Fires ann's reminder and waits for its window.
    gui::Window FireReminder(const tools::Time& at);
    // The week shows the event again, titled title.
    bool WeekShows(const std::u16string& title) { return tidewell_test::WeekShows(*week_, UString(title)); }
    void TypeIntoWeek(const tools::Time& time, const std::string& title) {
        tidewell_test::TypeIntoWeek(*week_, kDay, time, title);
    }
    std::vector<std::string> WeekTitles() { return tidewell_test::WeekTitles(*week_); }

    std::string port_ = test_support::FreePort();
    std::unique_ptr<test_support::ServerProcess> server_;
    TwDayView* week_ = nullptr;
    gui::Window weekWindow_;
    TwEventFormularContent* form_ = nullptr;
    LocalDataView* ann_ = nullptr;
    UString annUid_;
};

void TidewellServerLossWalk::RenameFromOutside(const std::u16string& title) {
    Reference<binding::XConnection> link = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    ASSERT_TRUE(link && link->connect(binding::Wide("rox://127.0.0.1:" + port_), u"", u""));
    Reference<XRemoteScheduleDataView> view;
    QueryXRemoteScheduleDataView(view, link->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    ASSERT_TRUE(view);
    view->login(u"ann", u"ann-secret");
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Title");
    TwPropertySetUpdateList found;
    view->query(found, UString(kEvents), annUid_, TwPropertySetQuery(), names);
    ASSERT_EQ(found.Count(), 1);
    TwPropertySetUpdateList change;
    TwPropertySetUpdate* update = change.Append();
    update->Type = 3;
    update->Uid = found.At(0)->Uid;
    TwValueHolder value;
    InsertUString(value, UString(title));
    AppendPropertyValue(update->Values, UString(u"Title"), value);
    view->updateContainer(UString(kEvents), annUid_, change);
}

gui::Window TidewellServerLossWalk::FireReminder(const tools::Time& at) {
    TwReminderManager* reminders = TwReminderManager::FindLive(ann_, annUid_);
    if (reminders == nullptr) {
        ADD_FAILURE() << "no live reminder manager";
        return {};
    }
    if (!Settle([reminders, at] {
            for (const TwPendingReminder& pending : reminders->GetPending()) {
                if (pending.alarm.GetTime() == at) return true;
            }
            return false;
        })) {
        ADD_FAILURE() << "no reminder pending at " << at.GetHour() << ":" << at.GetMinute();
        return {};
    }
    clock_.now = tools::DateTime(kDay, at);
    reminders->Fire();
    if (!Settle([] { return gui::test::GetOpenDialogs().size() == 1; })) {
        ADD_FAILURE() << "the reminder window did not open";
        return {};
    }
    return gui::test::GetOpenDialogs().front();
}

void TidewellServerLossWalk::Prepare(TwStandaloneWindow& window) {
    const LocalDataViewRef& ann = window.GetLocalDataView();
    ASSERT_NE(ann.object, nullptr);
    ASSERT_TRUE(ann.object->IsLoggedIn());
    ann_ = ann.object;
    annUid_ = ann.object->ResolveCalendarUid(UString());

    week_ = tidewell_test::WeekOf(window);
    ASSERT_NE(week_, nullptr);
    ASSERT_TRUE(week_->Grid().IsDateShown(kDay));
    ASSERT_TRUE(Settle([this] { return week_->IsDataLoaded(); }));

    // "Dentist" typed into 10:00.
    weekWindow_ = week_->GetWindow();
    ASSERT_NO_FATAL_FAILURE(TypeIntoWeek(tools::Time(10, 0), "Dentist"));
    const gui::Point at = tidewell_test::CellPoint(*week_, kDay, tools::Time(10, 0));
    ASSERT_TRUE(Settle([this] { return !week_->IsNewPiece() && WeekShows(u"Dentist"); }));

    // Its form beside the week.
    Click(weekWindow_, at);
    Click(weekWindow_, at, 2);
    ASSERT_TRUE(Settle([&] { return (form_ = tidewell_test::EventFormShowing(window, u"Dentist")) != nullptr; }));

    // A reminder window five minutes ahead, stored when the page is left;
    // bob invited on the participants page, which stays shown with his
    // busy times.
    ASSERT_NO_FATAL_FAILURE(tidewell_test::WalkEventForm(
        *form_, {{"!ShowDialog"}, "5 minutes", {"DontAsk=1", "!Cancel"}, "bob"}));
    gui::test::MoveFocus(weekWindow_);
    EXPECT_TRUE(Settle([] { return gui::test::GetUnusedScripts() == 0; }));
    (void)gui::test::TakeDialogLog();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    TwReminderManager* reminders = TwReminderManager::FindLive(ann_, annUid_);
    ASSERT_NE(reminders, nullptr);
    ASSERT_TRUE(Settle([reminders] { return reminders->GetPending().size() == 1; }));
}

void TidewellServerLossWalk::WalkSecondWindow(TwStandaloneWindow& window, const LossCase& c) {
    // What the first window shows, in a second one; the event's form there.
    window.Execute(UString(TwStandaloneWindow::kNewWindow));
    const std::vector<TwStandaloneWindow*> opened = TwStandaloneWindow::GetOpenWindows();
    ASSERT_EQ(opened.size(), 2u);
    TwStandaloneWindow& second = *opened.back();
    TwDayView* week = tidewell_test::WeekOf(second);
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(Settle([week] { return week->IsDataLoaded() && week->Layout().timedEventPieces.Count() == 1; }));
    const gui::Point at = tidewell_test::CellPoint(*week, kDay, tools::Time(10, 0));
    gui::test::MoveFocus(week->GetWindow());
    Click(week->GetWindow(), at);
    Click(week->GetWindow(), at, 2);
    TwEventFormularContent* form = nullptr;
    ASSERT_TRUE(Settle([&] { return (form = tidewell_test::EventFormShowing(second, u"Dentist")) != nullptr; }));
    FmxControl* title = form->FindControl(UString(u"Title"));
    ASSERT_NE(title, nullptr);
    const gui::Window titleField = title->GetWindow(true);
    gui::test::MoveFocus(titleField);
    EXPECT_EQ(gui::test::SetByName(form->GetWindow(), "Title", "Dentist at noon"), "");
    (void)gui::test::TakeMessageBoxLog();

    // The server goes; the second window is closed with the text in its
    // field. The question names the window, and Yes keeps it.
    ASSERT_NO_FATAL_FAILURE(StopServer(c.signal));
    EXPECT_TRUE(Settle([&] { return SaysServerLost(second.GetStatusText()); }))
        << second.GetStatusText();
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    second.Execute(UString(TwStandaloneWindow::kClose));
    tidewell_test::RunOn(300);
    std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("could not be stored: the server cannot be reached"), std::string::npos)
        << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("Keep the window open?"), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(second.IsClosing());
    EXPECT_EQ(TwStandaloneWindow::GetOpenWindows(), (std::vector<TwStandaloneWindow*>{&window, &second}));
    EXPECT_EQ(titleField.GetText(), "Dentist at noon");

    // Back: the text is stored, and the window closes without a question.
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_TRUE(Settle([&] { return SaysServerBack(window.GetStatusText()) && SaysServerBack(second.GetStatusText()); }))
        << "still: " << window.GetStatusText();
    std::vector<std::string> titles;
    EXPECT_TRUE(Settle([&] {
        titles = ServerTitles();
        return titles == std::vector<std::string>{"Dentist at noon"};
    })) << (titles.empty() ? "(none)" : titles[0]);
    second.Execute(UString(TwStandaloneWindow::kClose));
    tidewell_test::RunOn(300);
    boxes = gui::test::TakeMessageBoxLog();
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_EQ(TwStandaloneWindow::GetOpenWindows(), std::vector<TwStandaloneWindow*>{&window});

    // The first window stays with the week.
    EXPECT_TRUE(Settle([&] { return WeekShows(u"Dentist at noon"); })) << "the week did not fill again";
    for (const gui::Window& open : gui::test::GetOpenDialogs()) (void)gui::test::RequestClose(open);
    TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
}

void TidewellServerLossWalk::Walk(TwStandaloneWindow& window, const LossCase& c) {
    ASSERT_NO_FATAL_FAILURE(Prepare(window));
    if (c.moment == Moment::kSecondWindow) {
        WalkSecondWindow(window, c);
        return;
    }
    const gui::Window page = form_->GetWindow();
    const gui::Point formAt = ScreenPosOf(page);
    FmxControl* titleControl = form_->FindControl(UString(u"Title"));
    ASSERT_NE(titleControl, nullptr);
    const gui::Window titleField = titleControl->GetWindow(true);
    std::u16string expected = u"Dentist";

    switch (c.moment) {
        case Moment::kIdle:
            break;
        case Moment::kTyping:
            gui::test::MoveFocus(titleField);
            EXPECT_EQ(gui::test::SetByName(page, "Title", "Dentist at noon"), "");
            expected = u"Dentist at noon";
            break;
        case Moment::kReminderShown:
        case Moment::kTwoRestarts:
            (void)FireReminder(tools::Time(9, 55));
            break;
        case Moment::kLiveChange:
            ASSERT_NO_FATAL_FAILURE(RenameFromOutside(u"Dentist moved"));
            expected = u"Dentist moved";
            break;
        case Moment::kQuitAtOnce:
        case Moment::kWeekTyping:
        case Moment::kSecondWindow:
        case Moment::kReminderDue:
            break;
        case Moment::kQuitWhileGone:
        case Moment::kQuitWithout:
            gui::test::MoveFocus(titleField);
            EXPECT_EQ(gui::test::SetByName(page, "Title", "Dentist at noon"), "");
            break;
    }

    ASSERT_NO_FATAL_FAILURE(StopServer(c.signal));
    if (c.moment == Moment::kQuitAtOnce) {
        // Nothing was typed, and what the form stored is no edit even
        // when its own version never came back: it quits at once, asking
        // nothing.
        TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
        EXPECT_TRUE(gui::Application::HasQuit());
        tidewell_test::RunOn(300);
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        return;
    }

    if (c.moment == Moment::kWeekTyping) {
        // Typed at once, before the client noticed: refused, kept in the
        // week and stored once the server is back.
        ASSERT_NO_FATAL_FAILURE(TypeIntoWeek(tools::Time(12, 0), "Lunch"));
    }
    // The client runs on without its server, and its window says so. The
    // line takes its room from the form's pane: the form stays where it
    // was under the pointer.
    EXPECT_TRUE(Settle([&] { return SaysServerLost(window.GetStatusText()); }))
        << window.GetStatusText();
    tidewell_test::RunOn(500);
    EXPECT_EQ(ScreenPosOf(page), formAt);
    if (c.moment == Moment::kTyping) {
        // The field is left: the store fails with its reason, the text
        // stays in the form.
        gui::test::MoveFocus(weekWindow_);
        tidewell_test::RunOn(300);
        EXPECT_EQ(titleField.GetText(), "Dentist at noon");
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("cannot be reached"), std::string::npos) << boxes[0].text;
    }
    if (c.moment == Moment::kWeekTyping) {
        EXPECT_EQ(WeekTitles(), (std::vector<std::string>{"Dentist", "Lunch"}));
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, TwDayView::kStoreFailedText);
    }
    if (c.moment == Moment::kQuitWhileGone || c.moment == Moment::kQuitWithout) {
        // The edit is left, and File > Quit asks before it lets the text go.
        gui::test::MoveFocus(weekWindow_);
        tidewell_test::RunOn(300);
        (void)gui::test::TakeMessageBoxLog();
        const bool without = c.moment == Moment::kQuitWithout;
        gui::test::AnswerMessageBox(without ? gui::kAnswerNo : gui::kAnswerYes);
        TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
        EXPECT_FALSE(gui::Application::HasQuit());
        tidewell_test::RunOn(300);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("could not be stored: the server cannot be reached"), std::string::npos)
            << boxes[0].text;
        if (without) {
            EXPECT_TRUE(gui::Application::HasQuit());
            return;
        }
        // Kept waiting: the window stays with the text, stored once the
        // server is back.
        EXPECT_FALSE(gui::Application::HasQuit());
        EXPECT_EQ(TwStandaloneWindow::GetOpenWindows().size(), 1u);
        EXPECT_EQ(titleField.GetText(), "Dentist at noon");
        expected = u"Dentist at noon";
    }
    if (c.moment == Moment::kReminderDue) {
        // Its time comes with no server to read the event from: nothing
        // shows yet, and nothing is lost.
        TwReminderManager* reminders = TwReminderManager::FindLive(ann_, annUid_);
        ASSERT_NE(reminders, nullptr);
        clock_.now = tools::DateTime(kDay, tools::Time(9, 55));
        reminders->Fire();
        tidewell_test::RunOn(500);
        EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
        clock_.now = tools::DateTime(kDay, tools::Time(9, 57));
    }
    if (c.moment == Moment::kReminderShown || c.moment == Moment::kTwoRestarts) {
        const std::vector<gui::Window> open = gui::test::GetOpenDialogs();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_TRUE(gui::test::PressByName(open.front(), "!Snooze"));
        tidewell_test::RunOn(300);
    }

    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The line says so at once, and goes a while later.
    EXPECT_TRUE(Settle([&] { return window.GetStatusText() == TwServerStatusLine::kServerBackText; }))
        << "still: " << window.GetStatusText();
    EXPECT_TRUE(Settle([&] { return WeekShows(expected); })) << "the week did not fill again";
    if (c.moment == Moment::kWeekTyping) {
        std::vector<std::string> titles;
        EXPECT_TRUE(Settle([&] {
            titles = ServerTitles();
            std::sort(titles.begin(), titles.end());
            return titles == std::vector<std::string>{"Dentist", "Lunch"};
        })) << titles.size();
        EXPECT_TRUE(Settle([&] { return WeekTitles() == std::vector<std::string>{"Dentist", "Lunch"}; }));
    }
    if (c.moment == Moment::kTyping || c.moment == Moment::kQuitWhileGone) {
        std::vector<std::string> titles;
        EXPECT_TRUE(Settle([&] {
            titles = ServerTitles();
            return titles == std::vector<std::string>{"Dentist at noon"};
        })) << (titles.empty() ? "(none)" : titles[0]);
    }

    if (c.moment == Moment::kReminderDue) {
        // Back: the reminder comes at once, saying it is late.
        ASSERT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 1; })) << "the reminder was lost";
        const std::string title = gui::test::GetOpenDialogs().front().GetText();
        EXPECT_NE(title.find("Dentist"), std::string::npos) << title;
        EXPECT_NE(title.find("late"), std::string::npos) << title;
        EXPECT_NE(title.find("9:55"), std::string::npos) << title;
    }
    if (c.moment == Moment::kTwoRestarts) {
        // The snoozed reminder comes again; Open shows the event's form.
        tidewell_test::RunOn(500);
        ASSERT_NO_FATAL_FAILURE(StopServer(c.signal));
        EXPECT_TRUE(Settle([&] { return SaysServerLost(window.GetStatusText()); }));
        tidewell_test::RunOn(500);
        ASSERT_NO_FATAL_FAILURE(StartServer());
        EXPECT_TRUE(Settle([&] { return SaysServerBack(window.GetStatusText()); }));
        EXPECT_TRUE(Settle([&] { return WeekShows(expected); })) << "the week did not fill again";
        TwReminderManager* reminders = TwReminderManager::FindLive(ann_, annUid_);
        ASSERT_NE(reminders, nullptr);
        ASSERT_FALSE(reminders->GetPending().empty()) << "the snooze was dropped";
        const gui::Window again = FireReminder(reminders->GetPending().front().alarm.GetTime());
        ASSERT_FALSE(again.IsEmpty());
        EXPECT_TRUE(gui::test::PressByName(again, "!Open"));
        tidewell_test::RunOn(500);
    }
    tidewell_test::RunOn(300);
    (void)gui::test::TakeMessageBoxLog();
    if (c.moment == Moment::kReminderShown) {
        // The snoozed reminder comes again and stays open at the quit.
        TwReminderManager* reminders = TwReminderManager::FindLive(ann_, annUid_);
        ASSERT_NE(reminders, nullptr);
        ASSERT_FALSE(reminders->GetPending().empty()) << "the snooze was dropped";
        ASSERT_FALSE(FireReminder(reminders->GetPending().front().alarm.GetTime()).IsEmpty());
    } else {
        for (const gui::Window& open : gui::test::GetOpenDialogs()) (void)gui::test::RequestClose(open);
    }
    TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
}

// Run only as the child of the case below, named by the variable.
TEST_F(TidewellServerLossWalk, DISABLED_Walk) {
    const char* name = std::getenv(kCaseVariable);
    const LossCase* c = tidewell_test::FindCase(kCases, name);
    ASSERT_NE(c, nullptr) << "no case named in " << kCaseVariable;
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann", "bob"}));
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string url = server_->Url();

    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(
                  url, "ann",
                  [this, c](TwStandaloneWindow& window) {
                      (void)gui::test::TakeDialogLog();
                      Walk(window, *c);
                  },
                  walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
    EXPECT_TRUE(TwStandaloneWindow::GetOpenWindows().empty());
}

class TidewellServerLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(TidewellServerLossTest, ClientRunsOnReconnectsAndQuits) {
    tidewell_test::RunWalkInChild("TidewellServerLossWalk.DISABLED_Walk", kCaseVariable, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Moments, TidewellServerLossTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

}  // namespace
