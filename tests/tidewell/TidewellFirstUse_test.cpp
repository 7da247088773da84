// The README's first use, step by step as a reader takes it: the test reads
// the numbered steps of its "First use" section, runs the commands of their
// fenced blocks (twserver as built here, port 7117 moved to a free one, the
// checkout and $HOME to scratch folders)
// and checks what each step says the reader sees, taking the texts from
// the windows themselves: the server's lines, the login dialog, the menu
// to the week, the form's pages and fields, the question about the
// desktop, bob's invitation and ann's reminder window with its buttons.
// Each client runs in a process of its own, as in the reader's terminals:
// this program again, running the hidden case that drives one client's
// window. One client runs at a time, so ann's stays up through her reminder
// (step 8) before bob's starts (step 7). The clock is the test's.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/options/TwCalendarServerPath.h"
#include "client/session/TwServerConnection.h"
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
#include "platform/gui/application.h"
#include "platform/gui/event.h"
#include "platform/gui/menu.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;
using tidewell_test::FakeClock;
using tidewell_test::Settle;
using tidewell_test::Type;
using tidewell_test::Click;

constexpr const char* kReadmePort = "7117";
constexpr const char* kServerCommand = "build/release/bin/twserver";
constexpr const char* kClientCommand = "build/release/bin/tidewell";
constexpr const char* kRunCommand = "scripts/run";
constexpr tools::Date kToday{20260304};
// The README's example: at 9:45, the 10:00 cell.
constexpr tools::Time kNow{9, 45};
constexpr tools::Time kHour{10, 0};

// Who logs in at the steps that start a client.
struct Client {
    size_t step;
    const char* login;
};
constexpr Client kClients[] = {{3, "ann"}, {7, "bob"}};

// What the client's process is told by the test that starts it.
constexpr const char* kStepVariable = "TW_FIRST_USE_STEP";
constexpr const char* kServerVariable = "TW_FIRST_USE_SERVER";
constexpr const char* kClientCase = "TidewellFirstUseTest.DISABLED_OneClientOfTheFirstUse";

fs::path Readme() { return fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "README.md"; }

// One numbered step of the first use: its text with the lines joined (runs
// of blanks as one), and the lines of its fenced blocks.
struct Step {
    std::string text;
    std::vector<std::string> commands;
};

std::string Trim(const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// The steps of the section whose title starts with "## First use", in order.
std::vector<Step> ReadFirstUse(const fs::path& readme) {
    std::ifstream in(readme);
    std::vector<Step> steps;
    bool inSection = false;
    bool inFence = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = line.rfind("## First use", 0) == 0;
            continue;
        }
        if (!inSection) continue;
        const std::string trimmed = Trim(line);
        if (trimmed.rfind("```", 0) == 0) {
            inFence = !inFence;
            continue;
        }
        if (inFence) {
            if (!steps.empty() && !trimmed.empty()) steps.back().commands.push_back(trimmed);
            continue;
        }
        size_t digits = 0;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])) != 0) ++digits;
        if (digits > 0 && line.compare(digits, 2, ". ") == 0) {
            if (std::stoul(line.substr(0, digits)) != steps.size() + 1) return {};  // numbered out of order
            steps.push_back({line.substr(digits + 2), {}});
            continue;
        }
        if (!steps.empty() && !trimmed.empty()) steps.back().text += " " + trimmed;
    }
    return steps;
}

// A command line as a shell splits it: NAME=value words first, then the
// program and its arguments; "$HOME" stands for home.
struct Command {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string program;
    std::vector<std::string> args;
};

Command Split(const std::string& line, const std::string& home) {
    Command command;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        for (size_t at = word.find("$HOME"); at != std::string::npos; at = word.find("$HOME")) {
            word.replace(at, 5, home);
        }
        const size_t equals = word.find('=');
        if (command.program.empty() && equals != std::string::npos && equals > 0) {
            command.environment.emplace_back(word.substr(0, equals), word.substr(equals + 1));
        } else if (command.program.empty()) {
            command.program = word;
        } else {
            command.args.push_back(word);
        }
    }
    return command;
}

// A label as the reader sees it: without the mnemonic marks and a closing
// colon.
std::string Shown(std::string label) {
    std::string shown;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '~' && i + 1 < label.size()) ++i;
        shown += label[i];
    }
    if (!shown.empty() && shown.back() == ':') shown.pop_back();
    return shown;
}

// The letter a label marks for Alt, upper case; 0 when none.
char Mnemonic(const std::string& label) {
    const size_t at = label.find('~');
    return at != std::string::npos && at + 1 < label.size()
               ? static_cast<char>(std::toupper(static_cast<unsigned char>(label[at + 1])))
               : '\0';
}

// The timed event titled title in the view; null when there is none.
TwEventPiece* PieceTitled(TwDayView& view, const char16_t* title) {
    for (uint16_t i = 0; i < view.Layout().timedEventPieces.Count(); ++i) {
        if (view.Layout().timedEventPieces.At(i)->Title == UString(title)) return view.Layout().timedEventPieces.At(i);
    }
    return nullptr;
}

class TidewellFirstUseTest : public tidewell_test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(scratch_.IsValid());
        fs::create_directories(home());
        fs::create_directories(checkout());
        clock_.now = tools::DateTime(kToday, kNow);
        tools::SetClock(&clock_);
    }
    void TearDown() override {
        tools::SetClock(nullptr);
        ProgramTest::TearDown();
    }

    fs::path home() const { return scratch_.Path() / "home"; }
    fs::path checkout() const { return scratch_.Path() / "checkout"; }

    // Runs one line of the fenced block of step number.
    void Run(const std::string& line, size_t number);
    // scripts/run's server on ./config and ./data, until it says it is ready.
    void StartServer();
    // tidewell in this process on the server at url: login logs in, walk is
    // what the user does in the window.
    void RunClient(const Command& command, const std::string& url, const std::string& login,
                   const std::function<void(TwStandaloneWindow&)>& walk);

    // Steps 3 to 6 and 8 in ann's window; step 7 in bob's.
    void AnnsWalk(TwStandaloneWindow& window);
    void BobsWalk(TwStandaloneWindow& window);

    test_support::TempFolder scratch_{"tw-first-use"};
    FakeClock clock_;
    std::vector<Step> steps_;
    std::string port_;  // the server's, kept across its restarts
    std::optional<test_support::ServerProcess> server_;
};

void TidewellFirstUseTest::StartServer() {
    // What scripts/run does once it has built.
    fs::create_directories(checkout() / "config");
    fs::create_directories(checkout() / "data");
    server_.reset();
    if (port_.empty()) port_ = test_support::FreePort();
    server_.emplace(checkout() / "config", checkout() / "data", port_);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
}

void TidewellFirstUseTest::Run(const std::string& line, size_t number) {
    SCOPED_TRACE(line);
    const Step& step = steps_[number - 1];
    const Command command = Split(line, home().string());
    if (command.program == kRunCommand && command.args.empty()) {
        StartServer();
    } else if (command.program == kServerCommand) {
        // The paths are the checkout's; the password goes in as typed.
        std::vector<std::string> args = command.args;
        std::string added;
        for (size_t i = 0; i < args.size(); ++i) {
            if ((args[i] == "-c" || args[i] == "-d") && i + 1 < args.size()) args[i + 1] = (checkout() / args[i + 1]).string();
            if (args[i] == "-adduser" && i + 1 < args.size()) added = args[i + 1];
        }
        ASSERT_FALSE(added.empty()) << "the server command adds no user";
        const test_support::ProgramRun run = test_support::RunServerToEnd(args, added + "-secret\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        const bool admin = std::find(args.begin(), args.end(), "-admin") != args.end();
        const std::string said = "twserver: user " + added + " added" + (admin ? " as an administrator" : "");
        EXPECT_NE(run.out.find(said + "\n"), std::string::npos) << run.out;
        EXPECT_NE(step.text.find("`" + said + "`"), std::string::npos) << step.text;
    } else if (command.program == kClientCommand) {
        ASSERT_TRUE(server_ && server_->Ready());
        std::string login;
        for (const Client& client : kClients) login = client.step == number ? client.login : login;
        ASSERT_FALSE(login.empty()) << "no client is started at step " << number;
        EXPECT_NE(step.text.find("`" + login + "`"), std::string::npos) << step.text;
        ASSERT_EQ(command.environment.size(), 1u);
        ASSERT_EQ(command.environment[0].first, "QUORHOME");
        EXPECT_EQ(command.environment[0].second, (home() / ("tw-" + login)).string());
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("QUORHOME=", 0) != 0 && text.rfind("GTEST_", 0) != 0) environment.push_back(text);
        }
        environment.push_back("QUORHOME=" + command.environment[0].second);
        environment.push_back(std::string(kStepVariable) + "=" + std::to_string(number));
        environment.push_back(std::string(kServerVariable) + "=" + server_->Url());
        const test_support::ProgramRun run = test_support::RunToEnd(
            fs::read_symlink("/proc/self/exe").string(),
            {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + kClientCase}, "", environment,
            std::chrono::seconds(240));
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out << run.err;
    } else {
        ADD_FAILURE() << "the first use names a command the journey does not know";
    }
}

void TidewellFirstUseTest::RunClient(const Command& command, const std::string& url, const std::string& login,
                                     const std::function<void(TwStandaloneWindow&)>& walk) {
    // The folders of the account QUORHOME names, with nothing of the
    // machine's.
    gui::PathSettingsTable::Get().Reset();
    gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, (home() / "Desktop").string());
    gui::PathSettingsTable::Get().SetPath(gui::kPathShare, (scratch_.Path() / "share").string());

    std::vector<std::string> words{"tidewell"};
    for (std::string arg : command.args) {
        const std::string readmeHost = std::string("rox://127.0.0.1:") + kReadmePort;
        if (arg == readmeHost) arg = url;
        words.push_back(arg);
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    int exitCode = -1;
    const auto arguments =
        tools::ProgramArguments::Parse(DescribeTidewell(), static_cast<int>(argv.size()), argv.data(), exitCode);
    ASSERT_TRUE(arguments);
    ASSERT_TRUE(arguments->Has("standalone"));
    ASSERT_EQ(arguments->Get("server").value_or(""), url);

    gui::test::ScriptDialog({"Login=" + login, "Password=" + login + "-secret", "!Ok"});
    bool walked = false;
    // The login dialog runs events already: the walk waits for the window
    // and for no modal loop to run.
    std::function<void(uint32_t)> start = [&](uint32_t) {
        const std::vector<TwStandaloneWindow*> windows = TwStandaloneWindow::GetOpenWindows();
        if (windows.empty() || gui::Application::IsBusy()) {
            (void)gui::Application::PostUserEvent(start);
            return;
        }
        const std::vector<gui::test::DialogRecord> dialogs = gui::test::TakeDialogLog();
        EXPECT_EQ(dialogs.size(), 1u);
        if (!dialogs.empty()) EXPECT_EQ(dialogs[0].title, "Log in");
        walk(*windows[0]);
        walked = !HasFatalFailure();
        for (const gui::Window& open : gui::test::GetOpenDialogs()) (void)gui::test::RequestClose(open);
        for (TwStandaloneWindow* open : windows) (void)gui::test::RequestClose(open->GetWindow());
    };
    (void)gui::Application::PostUserEvent(start);
    EXPECT_EQ(RunTidewell(*arguments), tools::kExitSuccess);
    EXPECT_TRUE(walked);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_TRUE(TwStandaloneWindow::GetOpenWindows().empty());
}

void TidewellFirstUseTest::AnnsWalk(TwStandaloneWindow& window) {
    const std::string& three = steps_[2].text;
    EXPECT_NE(three.find("\"Log in\""), std::string::npos) << three;
    const LocalDataViewRef& ann = window.GetLocalDataView();
    ASSERT_NE(ann.object, nullptr);
    ASSERT_TRUE(ann.object->IsLoggedIn());
    // The title names her and the server, at the port the journey moved it to.
    TwCalendarServerPath path;
    window.GetServerConnection()->GetServerPath(path);
    std::string address = binding::Narrow(path.ServerURL).substr(std::string("rox://").size());
    EXPECT_NE(three.find(std::string("titled \"ann on 127.0.0.1:") + kReadmePort + " - Tidewell\""), std::string::npos)
        << three;
    EXPECT_EQ(window.GetWindow().GetText(), "ann on " + address + " - Tidewell");

    // The day view of today, with the small calendar and the task list.
    TwCombinedView* combined = tidewell_test::CombinedOf(window);
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->GetShownDates(), std::vector<tools::Date>{kToday});
    EXPECT_NE(three.find("day view of today"), std::string::npos) << three;
    ASSERT_NE(combined->GetCalendarControl(), nullptr);
    ASSERT_NE(combined->GetTaskBrowser(), nullptr);
    EXPECT_TRUE(combined->GetCalendarFrame().GetWindow().IsVisible());
    EXPECT_TRUE(combined->GetTaskFrame().GetWindow().IsVisible());
    EXPECT_NE(three.find("small calendar and the task list"), std::string::npos) << three;

    // View > Week through the menu bar, named as its labels read, once the
    // bar is bound to the view (it shows the day checked).
    gui::Menu* bar = window.GetWindow().GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const bool bound = Settle([bar] {
        for (uint16_t pos = 0; pos < bar->GetItemCount(); ++pos) {
            const gui::Menu* popup = bar->GetPopupMenuAt(pos);
            for (uint16_t at = 0; popup != nullptr && at < popup->GetItemCount(); ++at) {
                const uint16_t id = popup->GetItemId(at);
                if (id != 0 && popup->GetItemCommand(id) == ".rox:tw/day") return popup->IsItemChecked(id);
            }
        }
        return false;
    });
    ASSERT_TRUE(bound);
    bool weekShown = false;
    for (uint16_t pos = 0; pos < bar->GetItemCount() && !weekShown; ++pos) {
        const gui::Menu* popup = bar->GetPopupMenuAt(pos);
        for (uint16_t at = 0; popup != nullptr && at < popup->GetItemCount(); ++at) {
            const uint16_t id = popup->GetItemId(at);
            if (id == 0 || popup->GetItemCommand(id) != ".rox:tw/week") continue;
            const std::string view = bar->GetItemText(bar->GetItemId(pos));
            const std::string week = popup->GetItemText(id);
            const std::string said = Shown(view) + " > " + Shown(week) + " (Alt+" + Mnemonic(view) + ", then " +
                                     Mnemonic(week) + ")";
            EXPECT_NE(three.find(said), std::string::npos) << said << " in: " << three;
            gui::test::AnswerPopup(id);
            ASSERT_TRUE(gui::test::ClickMenuBar(window.GetWindow(), pos));
            weekShown = true;
            break;
        }
    }
    ASSERT_TRUE(weekShown) << "no menu of the window shows the week";
    const std::vector<gui::test::PopupRecord> popups = gui::test::TakePopupLog();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].chosen, 0u);
    ASSERT_TRUE(Settle([combined] { return combined->GetShownDates().size() == 7; }))
        << combined->GetShownDates().size();
    TwDayView* week = dynamic_cast<TwDayView*>(combined->GetEventComponent().GetDayView());
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(week->Grid().IsDateShown(kToday));
    ASSERT_TRUE(Settle([week] { return week->IsDataLoaded(); }));

    // Step 4: a click on the 10:00 cell of today, "Dentist" typed, Return.
    const std::string& four = steps_[3].text;
    const std::string example = "at " + std::to_string(kNow.GetHour()) + ":" + std::to_string(kNow.GetMinute()) +
                                ", take " + std::to_string(kHour.GetHour()) + ":00";
    EXPECT_NE(four.find(example), std::string::npos) << four;
    EXPECT_NE(four.find("`Dentist`"), std::string::npos) << four;
    ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(*week, kToday, kHour, "Dentist"));
    const gui::Point at = tidewell_test::CellPoint(*week, kToday, kHour);
    const gui::Window weekWindow = week->GetWindow();
    TwEventPiece* piece = nullptr;
    ASSERT_TRUE(Settle([&] {
        piece = PieceTitled(*week, u"Dentist");
        return piece != nullptr && !week->IsNewPiece();
    }));
    EXPECT_EQ(piece->GetStart(), tools::DateTime(kToday, kHour));

    // Step 5: a double click opens the form below the view; its reminder
    // page as the README names its fields.
    const std::string& five = steps_[4].text;
    Click(weekWindow, at);
    Click(weekWindow, at, 2);
    TwEventFormularContent* form = nullptr;
    ASSERT_TRUE(Settle([&] { return (form = tidewell_test::EventFormShowing(window, u"Dentist")) != nullptr; }));
    EXPECT_NE(five.find("its form opens below the view"), std::string::npos) << five;
    TwFrame* beamer = window.FindFrame(UString(TwFrame::kBeamer), TwFrame::kFindInChildren);
    ASSERT_NE(beamer, nullptr);
    EXPECT_GT(beamer->GetWindow().GetPos().y, 0);
    const gui::Window page = form->GetWindow();
    const std::vector<const char*> kReminderSwitches = {"!ShowDialog", "!PlaySound", "!UseStandardSound"};
    constexpr const char* kDistance = "5 minutes";
    EXPECT_NE(five.find("\"Reminders\" page"), std::string::npos) << five;
    for (const char* name : kReminderSwitches) {
        const gui::Window control = page.FindChild(name);
        ASSERT_FALSE(control.IsEmpty()) << name;
        const std::string label = Shown(control.GetText());
        EXPECT_NE(five.find("\"" + label + "\""), std::string::npos) << label << " in: " << five;
    }
    EXPECT_NE(five.find(std::string("\"") + kDistance + "\""), std::string::npos) << five;

    // Step 6: bob on the participants page; back in the view the form
    // stores, and the first reminder asks once about the desktop.
    const std::string& six = steps_[5].text;
    EXPECT_NE(six.find("\"Participants\" page"), std::string::npos) << six;
    EXPECT_NE(six.find("`bob`"), std::string::npos) << six;
    ASSERT_NO_FATAL_FAILURE(
        tidewell_test::WalkEventForm(*form, {kReminderSwitches, kDistance, {"!Cancel"}, "bob"}));
    gui::test::MoveFocus(weekWindow);
    Click(weekWindow, at);
    EXPECT_TRUE(Settle([] { return gui::test::GetUnusedScripts() == 0; }));
    const std::vector<gui::test::DialogRecord> asked = gui::test::TakeDialogLog();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(six.find("A \"" + asked[0].title + "\" box"), std::string::npos) << asked[0].title << " in: " << six;

    // Step 8: the alarm five minutes ahead of the hour; when it fires, the
    // sound in ann's folder and the reminder window.
    const std::string& eight = steps_[7].text;
    TwReminderManager* reminders = TwReminderManager::FindLive(ann.object, ann.object->ResolveCalendarUid(UString()));
    ASSERT_NE(reminders, nullptr);
    ASSERT_TRUE(Settle([reminders] { return reminders->GetPending().size() == 1; }));
    tools::DateTime alarm(kToday, kHour);
    alarm.AddSeconds(-5 * 60);
    EXPECT_EQ(reminders->GetPending()[0].alarm, alarm);
    EXPECT_NE(eight.find("Five minutes before the hour"), std::string::npos) << eight;
    (void)gui::test::TakeSoundLog();
    clock_.now = alarm;
    reminders->Fire();
    ASSERT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 1; }));
    const std::string quorhome = ::getenv("QUORHOME");
    EXPECT_EQ(gui::test::TakeSoundLog(), std::vector<std::string>{quorhome + "/alarm.wav"});
    EXPECT_NE(eight.find("`alarm.wav` in `$HOME/tw-ann`"), std::string::npos) << eight;
    gui::Window reminder = gui::test::GetOpenDialogs().front();
    EXPECT_EQ(reminder.FindChild("Title").GetText(), "Dentist");
    for (const char* button : {"!Snooze", "!Open", "!Cancel"}) {
        const gui::Window shown = reminder.FindChild(button);
        ASSERT_FALSE(shown.IsEmpty()) << button;
        const std::string label = Shown(shown.GetText());
        EXPECT_NE(eight.find("\"" + label + "\""), std::string::npos) << label << " in: " << eight;
    }

    // "Snooze" brings it back after the minutes given; "Close" ends it.
    EXPECT_EQ(gui::test::SetByName(reminder, "!ReminderDistance", "5"), "");
    ASSERT_TRUE(gui::test::PressByName(reminder, "!Snooze"));
    ASSERT_TRUE(Settle([reminders] { return reminders->GetPending().size() == 1; }));
    EXPECT_EQ(reminders->GetPending()[0].alarm, tools::DateTime(kToday, kHour));
    clock_.now = tools::DateTime(kToday, kHour);
    reminders->Fire();
    ASSERT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 1; }));
    reminder = gui::test::GetOpenDialogs().front();
    EXPECT_EQ(reminder.FindChild("Title").GetText(), "Dentist");
    ASSERT_TRUE(gui::test::PressByName(reminder, "!Cancel"));
    EXPECT_TRUE(Settle([] { return TwReminderAlarm::GetLiveCount() == 0; }));
    EXPECT_TRUE(reminders->GetPending().empty());
}

void TidewellFirstUseTest::BobsWalk(TwStandaloneWindow& window) {
    // Step 7: his day view of today holds "Dentist" at the same hour.
    const std::string& seven = steps_[6].text;
    EXPECT_NE(seven.find("day view of today holds \"Dentist\" at the same hour"), std::string::npos) << seven;
    TwCombinedView* combined = tidewell_test::CombinedOf(window);
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->GetShownDates(), std::vector<tools::Date>{kToday});
    TwDayView* day = dynamic_cast<TwDayView*>(combined->GetEventComponent().GetDayView());
    ASSERT_NE(day, nullptr);
    TwEventPiece* piece = nullptr;
    ASSERT_TRUE(Settle([&] {
        piece = day->IsDataLoaded() ? PieceTitled(*day, u"Dentist") : nullptr;
        return piece != nullptr;
    }));
    EXPECT_EQ(piece->GetStart(), tools::DateTime(kToday, kHour));
}

// The first use has its eight steps, and every command in them is one the
// journey below runs.
TEST_F(TidewellFirstUseTest, TheReadmeFirstUseHasEightStepsOfKnownCommands) {
    steps_ = ReadFirstUse(Readme());
    ASSERT_EQ(steps_.size(), 8u);
    EXPECT_NE(steps_[0].text.find(std::string("`") + kRunCommand + "`"), std::string::npos) << steps_[0].text;
    const std::vector<std::vector<std::string>> programs = {
        {}, {kServerCommand, kServerCommand, kRunCommand}, {kClientCommand}, {}, {}, {}, {kClientCommand}, {}};
    for (size_t i = 0; i < steps_.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        std::vector<std::string> named;
        for (const std::string& line : steps_[i].commands) named.push_back(Split(line, home().string()).program);
        EXPECT_EQ(named, programs[i]);
    }
}

TEST_F(TidewellFirstUseTest, TwoPeopleSeeOneInvitationAndOneReminderAsTheReadmeSays) {
    steps_ = ReadFirstUse(Readme());
    ASSERT_EQ(steps_.size(), 8u);

    // Step 1: the server on a new, empty data folder, stopped with Ctrl-C.
    const std::string ready = std::string(test_support::ServerProcess::kReadyLine) + kReadmePort;
    EXPECT_NE(steps_[0].text.find("`" + ready + "`"), std::string::npos) << steps_[0].text;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_TRUE(server_->Signal(SIGINT));
    server_->ReadAll();
    EXPECT_EQ(server_->Wait(), 0) << server_->Output();
    EXPECT_NE(steps_[0].text.find("Ctrl-C"), std::string::npos) << steps_[0].text;

    // The users added, the server again; ann's client through her
    // reminder, then bob's.
    for (const size_t number : {2, 3, 7}) {
        for (const std::string& line : steps_[number - 1].commands) ASSERT_NO_FATAL_FAILURE(Run(line, number));
    }
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// One client of the journey above, in a process of its own: the command of
// the step it is told, on the server it is told, with QUORHOME as given.
TEST_F(TidewellFirstUseTest, DISABLED_OneClientOfTheFirstUse) {
    const char* number = ::getenv(kStepVariable);
    const char* url = ::getenv(kServerVariable);
    ASSERT_TRUE(number != nullptr && url != nullptr) << "run by the journey only";
    steps_ = ReadFirstUse(Readme());
    ASSERT_EQ(steps_.size(), 8u);
    const size_t step = std::stoul(number);
    ASSERT_TRUE(step >= 1 && step <= steps_.size());
    ASSERT_EQ(steps_[step - 1].commands.size(), 1u);
    const Command command = Split(steps_[step - 1].commands[0], home().string());
    if (step == kClients[0].step) {
        RunClient(command, url, kClients[0].login, [this](TwStandaloneWindow& w) { AnnsWalk(w); });
    } else if (step == kClients[1].step) {
        RunClient(command, url, kClients[1].login, [this](TwStandaloneWindow& w) { BobsWalk(w); });
    } else {
        FAIL() << "no client is started at step " << step;
    }
}

}  // namespace
