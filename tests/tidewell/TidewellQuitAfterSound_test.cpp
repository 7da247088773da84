// A reminder that plays a sound, then File > Quit: the whole program, to
// the end of its process. ann types an event into her week and asks in its
// form for a reminder window with the standard sound; the alarm goes off,
// she snoozes it a minute, and when it comes back she opens the event or
// closes the reminder, then quits from the menu. The client runs in a
// process of its own (this program again, running the hidden case), so
// what its process does after main, when the statics go, is seen too: its
// exit code must be 0. Devices: none at all (the sound beeps), and one
// that takes the play and never reports its end, as a device that hangs
// does. The clock is the client's test clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/reminders/TwReminderAlarm.h"
#include "client/reminders/TwReminderManager.h"
#include "client/session/LocalDataView.h"
#include "platform/gui/application.h"
#include "platform/gui/menu.h"
#include "platform/tools/date_time.h"
#include "tests/support/program_run.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;
using tidewell_test::FakeClock;
using tidewell_test::Settle;

constexpr tools::Date kDay{20260304};
constexpr const char* kDeviceVariable = "TW_SOUND_DEVICE";
constexpr const char* kServerVariable = "TW_SOUND_SERVER";
constexpr const char* kClientCase = "TidewellQuitAfterSoundTest.DISABLED_OneClientQuitsAfterItsReminder";

struct DeviceCase {
    const char* name;
    gui::test::SoundDevice device;
    const char* lastButton;  // pressed when the snoozed reminder comes back
};
constexpr DeviceCase kDevices[] = {
    {"none, opened", gui::test::SoundDevice::kNone, "!Open"},
    {"never-ending, opened", gui::test::SoundDevice::kNeverEnds, "!Open"},
    {"never-ending, closed", gui::test::SoundDevice::kNeverEnds, "!Cancel"},
};

class TidewellQuitAfterSoundTest : public tidewell_test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(scratch_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, (scratch_.Path() / "Desktop").string());
        gui::PathSettingsTable::Get().SetPath(gui::kPathShare, (scratch_.Path() / "share").string());
        clock_.now = tools::DateTime(kDay, tools::Time(9, 45));
        tools::SetClock(&clock_);
    }
    void TearDown() override {
        tools::SetClock(nullptr);
        ProgramTest::TearDown();
    }

    // What ann does, up to File > Quit.
    void Walk(TwStandaloneWindow& window, const DeviceCase& device);

    test_support::TempFolder scratch_{"tw-quit-sound"};
    FakeClock clock_;
};

// Chooses the item of window's menu bar that runs command, as a user does.
bool ChooseFromMenu(TwStandaloneWindow& window, const char16_t* command) {
    gui::Menu* bar = window.GetWindow().GetMenuBar();
    const std::string wanted = binding::Narrow(UString(command));
    for (uint16_t pos = 0; bar != nullptr && pos < bar->GetItemCount(); ++pos) {
        const gui::Menu* popup = bar->GetPopupMenuAt(pos);
        for (uint16_t at = 0; popup != nullptr && at < popup->GetItemCount(); ++at) {
            const uint16_t id = popup->GetItemId(at);
            if (id == 0 || popup->GetItemCommand(id) != wanted) continue;
            gui::test::AnswerPopup(id);
            return gui::test::ClickMenuBar(window.GetWindow(), pos);
        }
    }
    return false;
}

void TidewellQuitAfterSoundTest::Walk(TwStandaloneWindow& window, const DeviceCase& device) {
    const LocalDataViewRef& ann = window.GetLocalDataView();
    ASSERT_NE(ann.object, nullptr);
    // "Dentist" at 10:00, with a reminder window and the standard sound
    // five minutes ahead.
    ASSERT_NO_FATAL_FAILURE(tidewell_test::MakeEventThroughForm(
        window, kDay, tools::Time(10, 0), u"Dentist",
        {{"!ShowDialog", "!PlaySound", "!UseStandardSound"}, "5 minutes", {"DontAsk=1", "!Cancel"}, "bob"}));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    TwReminderManager* reminders = TwReminderManager::FindLive(ann.object, ann.object->ResolveCalendarUid(UString()));
    ASSERT_NE(reminders, nullptr);
    ASSERT_TRUE(Settle([reminders] { return reminders->GetPending().size() == 1; }));

    // It goes off: the window, and the sound on the device of the case.
    const uint32_t beeps = gui::test::GetBeepCount();
    (void)gui::test::TakeSoundLog();
    clock_.now = tools::DateTime(kDay, tools::Time(9, 55));
    reminders->Fire();
    ASSERT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 1; }));
    EXPECT_EQ(gui::test::TakeSoundLog(), std::vector<std::string>{folder.In("alarm.wav")});
    if (device.device == gui::test::SoundDevice::kNone) {
        EXPECT_TRUE(Settle([beeps] { return gui::test::GetBeepCount() == beeps + 1; }));
    }

    // Snoozed a minute, it comes back (the window alone); then the case's
    // button.
    gui::Window shown = gui::test::GetOpenDialogs().front();
    EXPECT_EQ(shown.GetText(), "Reminder: Dentist");
    EXPECT_EQ(gui::test::SetByName(shown, "!ReminderDistance", "1"), "");
    ASSERT_TRUE(gui::test::PressByName(shown, "!Snooze"));
    ASSERT_TRUE(Settle([reminders] { return reminders->GetPending().size() == 1; }));
    clock_.now = tools::DateTime(kDay, tools::Time(9, 56));
    reminders->Fire();
    ASSERT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 1; }));
    shown = gui::test::GetOpenDialogs().front();
    ASSERT_TRUE(gui::test::PressByName(shown, device.lastButton));
    ASSERT_TRUE(Settle([] { return TwReminderAlarm::GetLiveCount() == 0 && gui::test::GetOpenDialogs().empty(); }));
    if (std::string(device.lastButton) == "!Open") {
        EXPECT_TRUE(Settle([&window] { return tidewell_test::EventFormShowing(window, u"Dentist") != nullptr; }));
    }

    // File > Quit.
    ASSERT_TRUE(ChooseFromMenu(window, TwApplicationDispatcher::kQuit));
    EXPECT_TRUE(Settle([] { return gui::Application::HasQuit(); }));
}

TEST_F(TidewellQuitAfterSoundTest, QuitAfterASoundingReminderEndsTheProcessCleanly) {
    for (const DeviceCase& device : kDevices) {
        SCOPED_TRACE(device.name);
        // A server of the case's own: each client makes the same event.
        const fs::path root = scratch_.Path() / ("case" + std::to_string(&device - kDevices));
        const fs::path config = root / "config";
        const fs::path data = root / "data";
        ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config, data, {"ann", "bob"}));
        test_support::ServerProcess server(config, data);
        ASSERT_TRUE(server.Ready()) << server.ReadAll();
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("GTEST_", 0) != 0) environment.push_back(text);
        }
        environment.push_back(std::string(kDeviceVariable) + "=" + device.name);
        environment.push_back(std::string(kServerVariable) + "=" + server.Url());
        const test_support::ProgramRun run = test_support::RunToEnd(
            fs::read_symlink("/proc/self/exe").string(),
            {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + kClientCase}, "", environment,
            std::chrono::seconds(240));
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out << run.err;
        EXPECT_EQ(server.Stop(), 0) << server.Output();
    }
}

// The client of the case above, in a process of its own.
TEST_F(TidewellQuitAfterSoundTest, DISABLED_OneClientQuitsAfterItsReminder) {
    const char* name = ::getenv(kDeviceVariable);
    const char* url = ::getenv(kServerVariable);
    ASSERT_TRUE(name != nullptr && url != nullptr) << "run by the case above only";
    const DeviceCase* device = nullptr;
    for (const DeviceCase& known : kDevices) device = std::string(known.name) == name ? &known : device;
    ASSERT_NE(device, nullptr) << name;
    gui::test::SetSoundDevice(device->device);
    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(url, "ann", [&](TwStandaloneWindow& window) { Walk(window, *device); },
                                           walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
}

}  // namespace
