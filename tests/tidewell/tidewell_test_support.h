// What the program's tests share: the GUI offscreen, a configuration and
// storage folder of their own, a clock the test sets, and the GUI thread
// run until something holds, with keys and clicks as a user gives them.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwServerStatusLine.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwParticipantListWindow.h"
#include "client/library/InitClientLibrary.h"
#include "client/session/SystemTimeZone.h"
#include "client/session/TwClientSession.h"
#include "core/items/TwEvent.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/application.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/event.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"
#include "tidewell/TidewellProgram.h"

extern char** environ;

namespace tidewell_test {

class ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.Text());
        // A machine whose clock runs in UTC with TZ unset, as the clocks the
        // tests set read: their Now and NowUtc are one.
        tz_.emplace("TZ", nullptr);
        const std::string link = folder.In("localtime");
        ASSERT_EQ(::symlink("/usr/share/zoneinfo/Etc/UTC", link.c_str()), 0);
        SetLocalTimeLink(link);
    }
    void TearDown() override {
        ExitClientLibrary();
        TwClientSession::Release();
        (void)gui::test::TakeMessageBoxLog();
        gui::PathSettingsTable::Get().Reset();
        SetLocalTimeLink(std::string());
        tz_.reset();
    }

    test_support::TempFolder folder{"twtidewell"};
    std::optional<test_support::ScopedEnvironment> tz_;
};

class FakeClock final : public tools::Clock {
public:
    tools::DateTime Now() const override { return now; }
    tools::DateTime NowUtc() const override { return now; }
    tools::DateTime now;
};

// A fake clock that is the process's while it lives.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(const tools::DateTime& now) {
        clock_.now = now;
        tools::SetClock(&clock_);
    }
    ~ScopedFakeClock() { tools::SetClock(nullptr); }
    void Set(const tools::DateTime& now) { clock_.now = now; }
    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

private:
    FakeClock clock_;
};

// A walk through the program as a user makes it, in a scratch folder of its
// own (the server's configuration and data below it, the desktop folder
// too) with the clock set to now.
class WalkTest : public ProgramTest {
protected:
    WalkTest(const char* scratchName, const tools::DateTime& now) : scratch_(scratchName) { clock_.now = now; }
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(scratch_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, (scratch_.Path() / "Desktop").string());
        tools::SetClock(&clock_);
    }
    void TearDown() override {
        tools::SetClock(nullptr);
        ProgramTest::TearDown();
    }

    std::filesystem::path config() const { return scratch_.Path() / "config"; }
    std::filesystem::path data() const { return scratch_.Path() / "data"; }

    test_support::TempFolder scratch_;
    FakeClock clock_;
};

// Runs the hidden test walk (its full name, a DISABLED_ one) in a process of
// its own, this program again, with variable set to value in its
// environment (none when variable is empty): the walk's quit ends its GUI
// for good. Fails the calling test when the walk failed or a sanitizer
// reported, also where it let the walk go on.
inline void RunWalkInChild(const std::string& walk, const std::string& variable = {}, const std::string& value = {}) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (variable.empty() || std::string(*entry).rfind(variable + "=", 0) != 0) environment.emplace_back(*entry);
    }
    if (!variable.empty()) environment.push_back(variable + "=" + value);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const test_support::ProgramRun run = test_support::RunToEnd(
        self, {"--gtest_filter=" + walk, "--gtest_also_run_disabled_tests"}, "", environment, std::chrono::seconds(280));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    for (const char* report : {"Sanitizer", "runtime error:"}) {
        EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    }
}

// Runs the GUI thread's events until done, at most limit milliseconds.
inline bool Settle(const std::function<bool()>& done, uint32_t limit = test_support::kStateLimitMs) {
    return test_support::Settle(done, limit);
}

// Runs the GUI thread's events for a while (the client running on).
inline void RunOn(uint32_t milliseconds) { (void)Settle([] { return false; }, milliseconds); }

// The case of a walk's table with the name its parent handed the child, or
// null.
template <typename Case, size_t N>
const Case* FindCase(const Case (&cases)[N], const char* name) {
    for (const Case& c : cases) {
        if (name != nullptr && std::string_view(name) == c.name) return &c;
    }
    return nullptr;
}

// The status line says the server is gone and when it is tried again (and
// what mail waits for it, where some does).
inline bool SaysServerLost(const std::string& status) {
    return status.starts_with(TwStandaloneWindow::kServerLostText) &&
           (status.find(TwServerStatusLine::kRetryNowText) != std::string::npos ||
            status.find(" Trying again in ") != std::string::npos);
}
// The status line says the server is back, or said it and went.
inline bool SaysServerBack(const std::string& status) {
    return status.empty() || status == TwServerStatusLine::kServerBackText;
}

// Text typed into window key by key, as a user does.
inline void Type(const gui::Window& window, const std::string& text) {
    for (const char c : text) {
        uint16_t code = 0;
        if (c >= '0' && c <= '9') code = static_cast<uint16_t>(gui::kKey0 + (c - '0'));
        if (std::isalpha(static_cast<unsigned char>(c)))
            code = static_cast<uint16_t>(gui::kKeyA + (std::toupper(static_cast<unsigned char>(c)) - 'A'));
        if (c == ' ') code = gui::kKeySpace;
        gui::test::SendKey(window, code, static_cast<char32_t>(c));
    }
}

// A left click (clicks 2: a double click) at a point of window.
inline void Click(const gui::Window& window, gui::Point at, uint16_t clicks = 1) {
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft, clicks);
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft, clicks);
}

// The event form the window's side pane shows, when it has loaded the event
// titled title; null otherwise.
inline TwEventFormularContent* EventFormShowing(TwStandaloneWindow& window, const char16_t* title) {
    TwFrame* beamer = window.FindFrame(binding::UString(TwFrame::kBeamer), TwFrame::kFindInChildren);
    auto* formular = beamer != nullptr ? dynamic_cast<TwFormular*>(beamer->GetComponent()) : nullptr;
    const auto* item = formular != nullptr ? dynamic_cast<const TwEvent*>(formular->GetLoadedItem()) : nullptr;
    return item != nullptr && item->Title == binding::UString(title)
               ? dynamic_cast<TwEventFormularContent*>(formular->GetContent())
               : nullptr;
}

// Makes the tab titled title current as a click on it would; false when
// there is none.
inline bool ChoosePage(const gui::Window& root, const std::string& title) {
    const gui::TabControl tabs = gui::TabControl::From(root.FindChild("!Chooser"));
    for (uint16_t pos = 0; pos < tabs.GetPageCount(); ++pos) {
        const uint16_t id = tabs.GetPageId(pos);
        if (tabs.GetPageText(id) == title) return gui::test::SetByName(root, "!Chooser", std::to_string(id)).empty();
    }
    return false;
}

// What a user sets in an event form: on the reminder page each switch
// turned on and the distance chosen, then on the participants page one
// name invited. Leaving the reminder page may ask about the desktop
// shortcut: the answers script that box.
struct EventFormWalk {
    std::vector<const char*> reminderSwitches;
    const char* distance;
    std::vector<std::string> shortcutAnswers;
    const char* participant;
};

// Walks form as a user does: each switch is focused before it is set, as a
// click on it does. The participants page stays shown.
inline void WalkEventForm(TwEventFormularContent& form, const EventFormWalk& walk) {
    const gui::Window page = form.GetWindow();
    ASSERT_TRUE(ChoosePage(page, "Reminders"));
    for (const char* name : walk.reminderSwitches) {
        FmxControl* control = form.FindControl(binding::Wide(name));
        ASSERT_NE(control, nullptr) << name;
        gui::test::MoveFocus(control->GetWindow(true));
        EXPECT_EQ(gui::test::SetByName(page, name, "1"), "") << name;
    }
    EXPECT_EQ(gui::test::SetByName(page, "!ReminderDistance:Dialog", walk.distance), "");
    gui::test::ScriptDialog(walk.shortcutAnswers);

    ASSERT_TRUE(ChoosePage(page, "Participants"));
    ASSERT_NE(form.GetParticipantsWindow(), nullptr);
    TwParticipantListWindow& list = form.GetParticipantsWindow()->GetListWindow();
    gui::ComboBox name = list.GetNameField();
    gui::test::MoveFocus(name);
    name.SetText(walk.participant);
    gui::test::SendKey(name, gui::kKeyReturn);
    ASSERT_EQ(list.GetBrowser().GetParticipants().Count(), 1u);
}

// Runs tidewell --standalone --server url, logged in as login (password
// "<login>-secret"). Events run already inside the login dialog: walk gets
// the window once it is open and no modal loop runs. Then every dialog is
// closed and the program quits, unless walk ended it. Returns the program's
// exit code; walked says whether walk ran without a fatal failure.
// loginSteps run in the login dialog before the login is typed.
inline int RunStandalone(const std::string& url, const std::string& login,
                         const std::function<void(TwStandaloneWindow&)>& walk, bool& walked,
                         std::vector<std::string> loginSteps = {}) {
    int exitCode = -1;
    const char* argv[] = {"tidewell", "--standalone", "--server", url.c_str()};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 4, argv, exitCode);
    if (!arguments) {
        ADD_FAILURE() << "the command line does not read";
        return exitCode;
    }
    for (std::string step : {"Login=" + login, "Password=" + login + "-secret", std::string("!Ok")}) {
        loginSteps.push_back(std::move(step));
    }
    gui::test::ScriptDialog(std::move(loginSteps));
    walked = false;
    std::function<void(uint32_t)> step = [&walk, &walked, &step](uint32_t) {
        const std::vector<TwStandaloneWindow*> windows = TwStandaloneWindow::GetOpenWindows();
        if (windows.empty() || gui::Application::IsBusy()) {
            (void)gui::Application::PostUserEvent(step);
            return;
        }
        EXPECT_EQ(windows.size(), 1u);
        walk(*windows[0]);
        walked = !::testing::Test::HasFatalFailure();
        if (!gui::Application::HasQuit()) {
            for (const gui::Window& open : gui::test::GetOpenDialogs()) (void)gui::test::RequestClose(open);
            TwApplicationDispatcher::Get().Execute(binding::UString(TwApplicationDispatcher::kQuit));
        }
    };
    (void)gui::Application::PostUserEvent(step);
    return RunTidewell(*arguments);
}

}  // namespace tidewell_test
