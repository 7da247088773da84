// The monitor and its dialog offscreen against a real qdaemon and fake
// daemons: the list and title, the buttons by state, commands whose result
// shows at a later tick (a refusal in a box), changes made by others, and
// the monitor mode of a user without the right to administrate.
#include "daemons/manager/AdministrationRight.h"
#include "daemons/qdadmin/AdministrationProgram.h"
#include "daemons/qdadmin/DaemonMonitor.h"
#include "daemons/qdadmin/DaemonMonitorDialog.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "platform/gui/application.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/resource_manager.h"
#include "tests/daemons/manager_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Dialog = DaemonMonitorDialog;

const std::string kBin = TW_QDAEMON_BIN;

// Runs the GUI thread's events until done holds (checked after each event;
// the monitor's timer brings one every 750 ms), at most 30 seconds.
bool Await(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool reached = false;
    gui::Application::RunUntil([&] {
        // The condition is asked before the clock, so a change that shows at the very last event
        // still counts. The clock is looked at only when an event arrives, which the monitor's
        // timer provides for.
        reached = done();
        return reached || std::chrono::steady_clock::now() > deadline;
    });
    return reached;
}

// Each test has its own qdaemon with four fake daemons. registry_ plays somebody else who sends
// commands past the dialog, while the monitor notices changes at its timer ticks; that is why
// tests wait with Await after a command.
class MonitorTest : public ::testing::Test {
protected:
    // Runs once per suite, and again for MonitorLayoutTest, which inherits it, so these calls have
    // to bear being repeated.
    static void SetUpTestSuite() {
        gui::test::Enable();
        gui::Application::Start();
        tools::SetResourceFolder(TW_RES_DIR);
    }

    void SetUp() override {
        ASSERT_TRUE(manager_.IsValid());
        // The dialog gets this same table, and the expected texts are read from it, so a changed
        // wording in the resource does not break the tests.
        strings_ = tools::ResourceManager::Create("qda517", AdministrationProgram::kDefaultLanguage);
        ASSERT_NE(strings_, nullptr);
        // alpha runs, beta is stopped, gamma paused; delta never started.
        manager_.WriteProfile({{"alpha", ""}, {"beta", ""}, {"gamma", ""}, {"delta", ""}});
        ASSERT_TRUE(manager_.Start());
        ASSERT_TRUE(manager_.StartFake("alpha", "running"));
        ASSERT_TRUE(manager_.StartFake("beta", "normal"));
        // gamma has to run first: Pause applies to a running daemon.
        ASSERT_TRUE(manager_.StartFake("gamma", "running"));
        ASSERT_EQ(registry_.Pause("gamma"), kResultDone);
    }
    void TearDown() override {
        // The dialog was built on a reference to the monitor and has to go before it.
        dialog_.reset();
        monitor_.reset();
        // The forced right is held outside the test object and would otherwise carry over into the
        // next test.
        AdministrationRight::ForceForTesting(std::nullopt);
    }

    // Called by the test and not by SetUp, so that a test can force the right or prepare a log
    // before the dialog is built.
    void Open() {
        monitor_ = std::make_unique<DaemonMonitor>();
        dialog_ = std::make_unique<Dialog>(*monitor_, strings_.get());
    }
    std::string Text(uint16_t id) const { return strings_->LoadString(id).str(); }
    gui::ListBox List() const { return gui::ListBox::From(dialog_->GetControl(Dialog::kList)); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        // Entries stand in the order of the profile: 0 is alpha, 1 beta, 2 gamma and 3 delta.
        // Tests rely on these positions.
        for (uint16_t i = 0; i < List().GetEntryCount(); ++i) entries.push_back(List().GetEntry(i));
        return entries;
    }
    // The ids of the enabled buttons among 30 and 40 to 43.
    std::vector<uint16_t> Enabled() const {
        std::vector<uint16_t> enabled;
        // The fixed order here is the order in which the tests have to write their expected lists.
        for (uint16_t id : {Dialog::kProperties, Dialog::kStart, Dialog::kStop, Dialog::kPause, Dialog::kContinue}) {
            if (dialog_->GetControl(id).IsEnabled()) enabled.push_back(id);
        }
        return enabled;
    }
    // The boxes shown once the first has come (the GUI loop runs meanwhile).
    static std::vector<gui::test::MessageBoxRecord> AwaitBoxes() {
        std::vector<gui::test::MessageBoxRecord> boxes;
        EXPECT_TRUE(Await([&] {
            // Taking the log also empties it, so the records are gathered in boxes. Those that
            // arrive together are all kept, which lets a test check that there was exactly one.
            for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
            return !boxes.empty();
        }));
        return boxes;
    }
    std::string StateLine() const { return dialog_->GetControl(Dialog::kStateLine).GetText(); }
    static std::string HostName() {
        // One byte less is offered than the zeroed array has, so the name ends in a zero even if
        // it had to be cut.
        char host[256] = {};
        (void)::gethostname(host, sizeof host - 1);
        return host;
    }

    process_test::ManagerProcess manager_{kBin};
    const DaemonRegistry registry_;
    // Declared before dialog_, which holds a plain pointer to it, and thus destroyed later.
    std::unique_ptr<tools::ResourceManager> strings_;
    std::unique_ptr<DaemonMonitor> monitor_;
    std::unique_ptr<Dialog> dialog_;
};

TEST_F(MonitorTest, ListsTheDaemonsWithTheirStatesAndOffersWhatEachStateAllows) {
    Open();
    const std::string title = dialog_->GetWindow().GetText();
    // Only the end of the title is compared here; ProgramRunsTheDialogUntilItIsClosed checks it as
    // a whole.
    const std::string ending = " (" + HostName() + ") - Administration";
    ASSERT_GE(title.size(), ending.size());
    EXPECT_EQ(title.substr(title.size() - ending.size()), ending);
    // Running and paused daemons carry their state in brackets. beta, which is stopped, and delta,
    // which never ran, show the bare name.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"alpha daemon (" + Text(201) + ")", "beta daemon",
                                                   "gamma daemon (" + Text(202) + ")", "delta daemon"}));
    // Nothing is selected yet, so there is no daemon a button could act on.
    EXPECT_EQ(Enabled(), std::vector<uint16_t>{});
    EXPECT_EQ(StateLine(), "");

    // Picked as a user would, inside the dialog's modal loop.
    gui::test::ScriptDialog({"Daemons=gamma daemon (" + Text(202) + ")", "!Ok"});
    // Execute blocks in the modal loop until the script given above presses Ok, so the script has
    // to be set first. The selection can still be read after the loop has ended.
    EXPECT_EQ(dialog_->Execute(), 1);
    EXPECT_EQ(Enabled(), std::vector<uint16_t>{Dialog::kContinue});
    EXPECT_EQ(StateLine(), Text(100) + Text(202));

    const struct {
        std::string entry;
        std::vector<uint16_t> enabled;
        uint16_t text;
    } kCases[] = {
        {"alpha daemon (" + Text(201) + ")", {Dialog::kStop, Dialog::kPause}, 201},
        {"beta daemon", {Dialog::kStart}, 200},
        {"delta daemon", {Dialog::kStart}, 200},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        // Buttons and state line are checked without waiting: picking an entry updates them at
        // once, not at the next tick.
        ASSERT_TRUE(List().Pick(c.entry));
        EXPECT_EQ(Enabled(), c.enabled);
        EXPECT_EQ(StateLine(), Text(100) + Text(c.text));
    }
}

TEST_F(MonitorTest, CommandsAndChangesByOthersShowAtALaterTick) {
    Open();
    ASSERT_TRUE(List().Pick("beta daemon"));
    dialog_->GetControl(Dialog::kStart).Click();
    const std::string running = "beta daemon (" + Text(201) + ")";
    // Click only hands the command over; the new state reaches the list at a later tick.
    EXPECT_TRUE(Await([&] { return List().GetEntry(1) == running; }));
    // The selection stays, and the buttons follow the new state.
    EXPECT_EQ(List().GetSelectEntryPos(), 1u);
    // The buttons have changed although no entry was picked again: the selected daemon's new state
    // is enough.
    EXPECT_EQ(Enabled(), (std::vector<uint16_t>{Dialog::kStop, Dialog::kPause}));
    EXPECT_EQ(StateLine(), Text(100) + Text(201));

    // Stopped through the pipe by someone else.
    ASSERT_EQ(registry_.Stop("alpha"), kResultDone);
    EXPECT_TRUE(Await([&] { return List().GetEntry(0) == "alpha daemon"; }));
    // Rewriting another entry leaves the selection and its buttons alone.
    EXPECT_EQ(List().GetSelectEntryPos(), 1u);
    EXPECT_EQ(Enabled(), (std::vector<uint16_t>{Dialog::kStop, Dialog::kPause}));
    // An entry is exchanged in its place; a leftover or doubled one would change the count.
    EXPECT_EQ(Entries().size(), 4u);

    dialog_->GetControl(Dialog::kPause).Click();
    // Waits for the buttons and then checks the list without a further wait, so both have to be
    // updated in the same tick.
    EXPECT_TRUE(Await([&] { return Enabled() == std::vector<uint16_t>{Dialog::kContinue}; }));
    EXPECT_EQ(List().GetEntry(1), "beta daemon (" + Text(202) + ")");
}

// A daemon that does not reach its new state has said why in the manager's
// log (a port it cannot listen on, say): the box tells that too.
TEST_F(MonitorTest, AFailedStartTellsTheDaemonsOwnReason) {
    // The fake is there but will not complete a start, so the command runs out of time.
    ASSERT_TRUE(manager_.StartFake("delta", "stuck"));
    // The log lies in the runtime folder of this test's manager, which the variable has to name by
    // now.
    const std::string log = std::string(::getenv("XDG_RUNTIME_DIR")) + "/quorvel/qdaemon.log";
    {
        // Opening replaces what the log held. The inner block closes the stream, and so writes the
        // text out, before the dialog can read it.
        std::ofstream out(log);
        // alpha's line comes last on purpose: the box has to pick the last line of delta, not the
        // last line of the file.
        out << "delta: error: cannot listen on 127.0.0.1:8120: Address already in use\n"
               "alpha: started\n";
    }
    Open();
    // Drops boxes recorded earlier, so that the count of 1 below belongs to this start.
    gui::test::TakeMessageBoxLog();
    ASSERT_TRUE(List().Pick("delta daemon"));
    dialog_->GetControl(Dialog::kStart).Click();
    const std::vector<gui::test::MessageBoxRecord> boxes = AwaitBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Starting delta daemon failed: it did not reach its new state in time.\n"
              "Its last message: delta: error: cannot listen on 127.0.0.1:8120: Address already in use");
}

// A command the daemon or its manager refuses is told in a box, with the
// reason; one that worked tells nothing.
TEST_F(MonitorTest, ARefusedCommandIsToldWithItsReason) {
    Open();
    gui::test::TakeMessageBoxLog();
    ASSERT_TRUE(List().Pick("gamma daemon (" + Text(202) + ")"));
    ASSERT_TRUE(dialog_->GetControl(Dialog::kContinue).IsEnabled());
    // Someone else continues gamma before the next tick shows it.
    ASSERT_EQ(registry_.Continue("gamma"), kResultDone);
    // No event has run since the entry was picked, so the button is still enabled for a paused
    // gamma, while the daemon is already running and refuses.
    dialog_->GetControl(Dialog::kContinue).Click();
    const std::vector<gui::test::MessageBoxRecord> boxes = AwaitBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Continuing gamma daemon failed: it is not paused.");
    // The refusal does not stop the monitor: the state set by somebody else still shows up.
    EXPECT_TRUE(Await([&] { return List().GetEntry(2) == "gamma daemon (" + Text(201) + ")"; }));

    ASSERT_TRUE(List().Pick("beta daemon"));
    dialog_->GetControl(Dialog::kStart).Click();
    // Waiting for the new state makes sure that the command is through before the empty box log is
    // taken as proof.
    EXPECT_TRUE(Await([&] { return List().GetEntry(1) == "beta daemon (" + Text(201) + ")"; }));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(MonitorTest, WithoutTheRightTheDialogOnlyMonitors) {
    // Forced before Open, so monitor and dialog are both created without the right.
    AdministrationRight::ForceForTesting(false);
    Open();
    const std::string title = dialog_->GetWindow().GetText();
    EXPECT_EQ(title.substr(title.size() - std::string(" - Monitor").size()), " - Monitor");
    // Picking an entry normally enables buttons and fills the state line; here neither happens,
    // whether the daemon runs or is stopped.
    for (const std::string& entry : {"alpha daemon (" + Text(201) + ")", std::string("beta daemon")}) {
        ASSERT_TRUE(List().Pick(entry));
        EXPECT_EQ(Enabled(), std::vector<uint16_t>{});
        EXPECT_EQ(StateLine(), "");
    }
    // Neither the disabled button nor the monitor itself acts.
    dialog_->GetControl(Dialog::kStart).Click();
    // Goes past the dialog and tries all four commands on each daemon, so at least one would be
    // valid for its state if the right were there.
    for (uint32_t i = 0; i < monitor_->GetCount(); ++i) {
        monitor_->StartDaemon(i);
        monitor_->StopDaemon(i);
        monitor_->PauseDaemon(i);
        monitor_->ContinueDaemon(i);
    }
    // No command was even begun. Asking the manager for the state of beta confirms it from
    // outside.
    EXPECT_EQ(monitor_->GetCommandCount(), 0u);
    uint32_t state = 0;
    ASSERT_EQ(registry_.GetState("beta", state), kResultDone);
    EXPECT_EQ(state, kStateStopped);
}

TEST_F(MonitorTest, CommandsPastTheEndDoNothingAndCommandThreadsEndBeforeTheMonitor) {
    // No dialog is opened: the monitor can be used without one.
    monitor_ = std::make_unique<DaemonMonitor>();
    ASSERT_EQ(monitor_->GetCount(), 4u);
    EXPECT_EQ(monitor_->GetName(1), "beta daemon");
    // With four daemons the last index is 3, so 4 is the first one past the end. Reading it gives
    // an empty name and the unknown state, and a command on it is dropped.
    EXPECT_EQ(monitor_->GetName(4), "");
    EXPECT_EQ(monitor_->GetState(4), DaemonMonitor::kDisplayUnknown);
    monitor_->StartDaemon(4);
    EXPECT_EQ(monitor_->GetCommandCount(), 0u);
    monitor_->StartDaemon(1);
    // A command still under way counts here; no event has run since it was given.
    EXPECT_EQ(monitor_->GetCommandCount(), 1u);
    // Gone at once: its command has run to its end before.
    monitor_.reset();
    uint32_t state = 0;
    ASSERT_EQ(registry_.GetState("beta", state), kResultDone);
    // Asked without polling: the monitor's destructor has waited for the command, so beta must be
    // running by now.
    EXPECT_EQ(state, kStateRunning);
}

TEST_F(MonitorTest, ProgramRunsTheDialogUntilItIsClosed) {
    // Removes records of dialogs that earlier tests ran, since exactly one is expected below.
    gui::test::TakeDialogLog();
    gui::test::ScriptDialog({"Daemons=beta daemon", "!Ok"});
    // Run builds its own monitor and dialog, so Open is not used. It returns 0 as the program's
    // exit code, while the dialog itself ended with 1.
    EXPECT_EQ(AdministrationProgram::Run(), 0);
    const std::vector<gui::test::DialogRecord> log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Quorvel Daemons (" + HostName() + ") - Administration");
    EXPECT_EQ(log[0].outcome, "ended 1");
}

// Keeps the index of each reported change in the order of the calls, so a report that comes twice
// is seen as well.
struct RecordingObserver : DaemonMonitorObserver {
    void DaemonChanged(uint32_t index) override { changed.push_back(index); }
    std::vector<uint32_t> changed;
};

TEST_F(MonitorTest, SixteenObserversHearOfEachChange) {
    monitor_ = std::make_unique<DaemonMonitor>();
    // Created at full size before the first AddObserver, because the monitor is given addresses
    // and a growing vector would move its elements.
    std::vector<RecordingObserver> observers(DaemonMonitor::kObserverSlots + 2);
    for (RecordingObserver& observer : observers) monitor_->AddObserver(&observer);  // the last two find no slot
    // With 16 slots, observers 0 to 15 get in, and 16 and 17 do not. Removing 3 frees a slot that
    // 16 then takes, so 3 and 17 are the two that hear nothing.
    monitor_->RemoveObserver(&observers[3]);
    monitor_->AddObserver(&observers[DaemonMonitor::kObserverSlots]);  // takes the freed slot
    ASSERT_EQ(registry_.Stop("alpha"), kResultDone);
    // Waits for the first observer only. The others are checked right after it, so all have to be
    // told in the same tick.
    ASSERT_TRUE(Await([&] { return !observers[0].changed.empty(); }));
    for (size_t i = 0; i < observers.size(); ++i) {
        SCOPED_TRACE(i);
        const bool listening = i != 3 && i != DaemonMonitor::kObserverSlots + 1;
        // Exactly one report with index 0: a single change of alpha must not be told twice.
        EXPECT_EQ(observers[i].changed, listening ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
    }
    EXPECT_EQ(monitor_->GetState(0), DaemonMonitor::kDisplayStopped);
}

// Each row goes from the daemon's state to its display state and text, and from the display state
// back to the same text. The values 6 and 0xFF are no known states and end at display 0 with text
// 207.
TEST(DaemonMonitorStateTest, EachDaemonStateHasItsDisplayStateTextAndListSuffix) {
    const struct {
        uint32_t state;
        uint8_t display;
        uint16_t text;
        bool inList;
    } kCases[] = {
        {kStateStartPending, 1, 203, true}, {kStateStopPending, 5, 204, false}, {kStatePausePending, 3, 205, true},
        {kStateRunning, 2, 201, true},      {kStateStopped, 6, 200, false},     {kStatePaused, 4, 202, true},
        {6, 0, 207, false},                 {0xFF, 0, 207, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        const DaemonMonitor::StateView view = DaemonMonitor::ViewOf(c.state);
        EXPECT_EQ(view.display, c.display);
        EXPECT_EQ(view.textId, c.text);
        EXPECT_EQ(view.inList, c.inList);
        EXPECT_EQ(DaemonMonitor::ViewOfDisplay(c.display).textId, c.text);
    }
}

// The dialog takes the room its texts need at the layer's font: a name far
// longer than the list's smallest width, with any state, the state line
// with any state, and every button's label.
class MonitorLayoutTest : public MonitorTest {
protected:
    // Replaces the SetUp of MonitorTest and does not call it, as this suite needs its own profile
    // with a long name. TearDown is inherited.
    void SetUp() override {
        ASSERT_TRUE(manager_.IsValid());
        strings_ = tools::ResourceManager::Create("qda517", AdministrationProgram::kDefaultLanguage);
        ASSERT_NE(strings_, nullptr);
        manager_.WriteProfile({{"alpha", ""}, {"an-administration-daemon-with-a-long-name", ""}});
        ASSERT_TRUE(manager_.Start());
        ASSERT_TRUE(manager_.StartFake("alpha", "running"));
    }
};

TEST_F(MonitorLayoutTest, EveryTextFitsItsControl) {
    Open();
    const gui::Window window = dialog_->GetWindow();
    // Made from the dialog's window, so that texts are measured with the font they are shown in.
    const gui::OutputDevice device(window);
    const auto right = [](const gui::Window& w) { return w.GetPos().x + w.GetSize().width; };
    const auto bottom = [](const gui::Window& w) { return w.GetPos().y + w.GetSize().height; };
    const gui::Window list = dialog_->GetControl(Dialog::kList);
    const gui::Window line = dialog_->GetControl(Dialog::kStateLine);
    int32_t widest = 0;
    // Takes each daemon with each state text, also those it does not have now, because the width
    // must still be enough when the state changes.
    for (uint16_t id = Dialog::kFirstStateText; id <= Dialog::kLastStateText; ++id) {
        SCOPED_TRACE(Text(id));
        for (uint32_t i = 0; i < monitor_->GetCount(); ++i) {
            const int32_t entry = device.GetTextSize(monitor_->GetName(i) + " (" + Text(id) + ")").width;
            widest = std::max(widest, entry);
            // The list's frame, margins and scroll bar take some 30 pixels.
            EXPECT_LE(entry + 30, list.GetSize().width);
        }
        // The state line holds the prefix and the state text together, so their joined width is
        // what counts.
        EXPECT_LE(device.GetTextSize(Text(Dialog::kStatePrefixText) + Text(id)).width, line.GetSize().width);
    }
    // Guards the test itself: if the long name fitted the smallest list, the checks above would
    // pass without the dialog having grown.
    EXPECT_GT(widest, 240) << "the long name needs more than the smallest list";
    for (uint16_t id : {Dialog::kProperties, Dialog::kStart, Dialog::kStop, Dialog::kPause, Dialog::kContinue,
                        Dialog::kClose}) {
        const gui::Window button = dialog_->GetControl(id);
        SCOPED_TRACE(button.GetText());
        // Asks for 16 pixels beyond the label, so a label 60 pixels wide needs a button of at
        // least 76.
        EXPECT_LE(device.GetCtrlTextSize(button.GetText()).width + 16, button.GetSize().width);
        EXPECT_GE(button.GetPos().x, right(list) + 4) << "the buttons stand right of the list";
        EXPECT_LE(right(button), window.GetOutputSize().width);
        EXPECT_LE(bottom(button), window.GetOutputSize().height);
    }
    // The state line has to begin below the list and end inside the window, even after the list
    // has been made larger.
    EXPECT_GE(line.GetPos().y, bottom(list));
    EXPECT_LE(bottom(line), window.GetOutputSize().height);
}

}  // namespace
