// The standalone window: its size, menu bar and tool box bound 300 ms after
// the serving dispatchers changed (never while closing), its layout, the
// history behind back and forward, its end by a posted job, and its running
// options saved into the configuration as it goes.
#include "client/frame/TwStandaloneWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwFrameComponent.h"
#include "client/frame/TwProgressScope.h"
#include "client/frame/TwProgressStrip.h"
#include "client/frame/TwQuitGuard.h"
#include "client/frame/TwStandaloneLayout.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwRunningOptions.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box.h"
#include "platform/gui/split_window.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/gui/tool_box.h"
#include "standalone_window_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;

// Menu 304's items and tool box 305's buttons.
constexpr uint16_t kNewWindowItem = 10, kImportItem = 11, kCloseItem = 12, kQuitItem = 13;
constexpr uint16_t kBackItem = 20, kForwardItem = 21, kBeamerItem = 22;
constexpr uint16_t kBackButton = 1, kForwardButton = 2, kBeamerButton = 3;
// The text a paste shows while its events are stored.
constexpr uint16_t kImportingEventsText = 602;

// The menu of the bar that holds item id (the bar's items are popups).
gui::Menu& Holder(gui::Menu& bar, uint16_t id) {
    for (uint16_t pos = 0; pos < bar.GetItemCount(); ++pos) {
        gui::Menu* popup = bar.GetPopupMenuAt(pos);
        if (popup != nullptr && popup->GetItemPos(id) != gui::kMenuItemNotFound) return *popup;
    }
    return bar;
}
bool ItemEnabled(gui::Menu& bar, uint16_t id) { return Holder(bar, id).IsItemEnabled(id); }
bool ItemChecked(gui::Menu& bar, uint16_t id) { return Holder(bar, id).IsItemChecked(id); }

class TwStandaloneWindowTest : public frame_test::StandaloneWindowFixture {
protected:
    static std::vector<std::string> History(const TwStandaloneWindow& window) {
        std::vector<std::string> out;
        for (const UString& url : window.GetHistory()) out.push_back(Narrow(url));
        return out;
    }
    static bool Enabled(TwStandaloneWindow& window, const char16_t* command) {
        TwCommandDispatcher* d = window.GetWindowProvider().QueryDispatch(TwDispatchRequest(command));
        if (d == nullptr) return false;
        TwCommandState state;
        state.URL = command;
        d->GetState(state);
        return state.Enabled;
    }
    static UString MainUrl(TwStandaloneWindow& window) {
        TwFrame* main = window.FindFrame(TwFrame::kMainFrame, 3);
        return main != nullptr && main->GetComponent() != nullptr ? main->GetComponent()->GetURL() : UString(u"-");
    }
};

TEST_F(TwStandaloneWindowTest, WindowIs640By480AndBindsItsBarsAfter300ms) {
    events->RunningOptions.InspectorVisible = 1;
    TwStandaloneWindow& window = TwStandaloneWindow::Open(*events, nullptr);
    EXPECT_EQ(window.GetWindow().GetSize(), (gui::Size{640, 480}));
    EXPECT_EQ(window.GetWindow().GetStyle(), TwStandaloneWindow::kWindowStyle);
    EXPECT_EQ(window.GetName(), UString(u"task"));
    EXPECT_EQ(window.GetWindow().GetMenuBar(), &window.GetMenuBar().GetMenu());
    EXPECT_TRUE(window.IsTopLevel());
    EXPECT_EQ(window.GetToolBox().GetToolBox().GetAlign(), gui::kToolBoxAlignBlock);
    EXPECT_TRUE(window.IsStatusUpdatePending());

    gui::Menu& menu = window.GetMenuBar().GetMenu();
    EXPECT_TRUE(ItemEnabled(menu, kBackItem));  // as the record has it, until bound
    RunFor(350);
    EXPECT_FALSE(ItemEnabled(menu, kBackItem));
    EXPECT_FALSE(ItemEnabled(menu, kForwardItem));
    EXPECT_TRUE(ItemEnabled(menu, kBeamerItem));
    EXPECT_TRUE(ItemChecked(menu, kBeamerItem));
    EXPECT_TRUE(ItemEnabled(menu, kCloseItem));
    EXPECT_TRUE(ItemEnabled(menu, kImportItem));
    // The window answers newwindow, the application dispatcher quit.
    EXPECT_TRUE(ItemEnabled(menu, kNewWindowItem));
    EXPECT_TRUE(ItemEnabled(menu, kQuitItem));
    gui::ToolBox box = window.GetToolBox().GetToolBox();
    EXPECT_FALSE(box.IsItemEnabled(kBackButton));
    EXPECT_FALSE(box.IsItemEnabled(kForwardButton));
    EXPECT_TRUE(box.IsItemChecked(kBeamerButton));

    ASSERT_TRUE(menu.SelectItem(kBeamerItem));  // through the bar, as a user
    EXPECT_EQ(window.GetRunningOptionsState()->GetRunningOptions().InspectorVisible, 0);
    EXPECT_FALSE(ItemChecked(menu, kBeamerItem));
}

TEST_F(TwStandaloneWindowTest, BarsFollowNewDispatchers300msAfterAChange) {
    TwStandaloneWindow& window = TwStandaloneWindow::Open(*events, nullptr);
    gui::Menu& menu = window.GetMenuBar().GetMenu();
    RunFor(350);
    ASSERT_TRUE(ItemEnabled(menu, kBeamerItem));
    window.OpenComponent(u".component:tw/cmbview?n=1", TwRootFrame::kTaskName, false);  // no frame set now
    // Not yet: the bars wait for the status timer, fired here rather than
    // waited for, so no machine is too slow for the check.
    EXPECT_TRUE(ItemEnabled(menu, kBeamerItem));
    EXPECT_TRUE(window.IsStatusUpdatePending());
    EXPECT_EQ(window.GetStatusTimer().GetTimeout(), 300u);
    ASSERT_TRUE(gui::test::FireTimer(window.GetStatusTimer()));
    EXPECT_FALSE(ItemEnabled(menu, kBeamerItem));
    EXPECT_TRUE(ItemEnabled(menu, kBackItem));  // the frame set was left behind
}

TEST_F(TwStandaloneWindowTest, ToolBoxOnTopComponentBelow) {
    TwStandaloneWindow& window = TwStandaloneWindow::Open(*events, nullptr);
    gui::ToolBox box = window.GetToolBox().GetToolBox();
    const gui::Size inner = window.GetWindow().GetOutputSize();
    const int32_t boxHeight = box.CalcWindowSize(0xFFFF).height;
    EXPECT_GT(boxHeight, 0);
    EXPECT_EQ(box.GetPos(), (gui::Point{0, 0}));
    EXPECT_EQ(box.GetSize(), (gui::Size{640, boxHeight}));
    const gui::Window split = window.GetComponent()->GetWindow();
    EXPECT_EQ(split.GetPos(), (gui::Point{0, boxHeight}));
    EXPECT_EQ(split.GetSize(), (gui::Size{640, inner.height - boxHeight}));

    window.GetWindow().SetPosSize(0, 0, 800, 600, gui::kPosSizeSize);
    window.GetWindow().Show();
    EXPECT_EQ(split.GetSize(), (gui::Size{800, window.GetWindow().GetOutputSize().height - boxHeight}));
}

// A long command (a large paste, an import) shows its text and progress in a
// strip along the bottom of the window while it runs, as a desktop frame
// does; the component gives the room back once it ends.
TEST_F(TwStandaloneWindowTest, ALongCommandShowsItsProgressInAStripAlongTheBottom) {
    TwStandaloneWindow& window = TwStandaloneWindow::Open(*events, nullptr);
    const gui::Window component = window.GetComponent()->GetWindow();
    const int32_t fullHeight = component.GetSize().height;
    const TwProgressStrip* strip = window.GetProgressStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->IsShown());
    {
        binding::Reference<binding::XInterface> supplier;
        window.GetProgressIndicator(supplier);
        const TwProgressScope progress(supplier, kImportingEventsText);
        ASSERT_TRUE(progress.Get());
        progress.Get()->setValue(40);
        EXPECT_TRUE(strip->IsShown());
        EXPECT_EQ(strip->GetText(), Narrow(TwResId(kImportingEventsText).LoadUString()));
        EXPECT_FALSE(strip->GetText().empty());
        EXPECT_EQ(strip->GetProgressBar().GetValue(), 40);
        EXPECT_EQ(strip->GetProgressBar().GetRange(), TwProgressScope::kProgressRange);
        const int32_t height = strip->GetHeight();
        EXPECT_GT(height, 0);
        EXPECT_EQ(component.GetSize().height, fullHeight - height);
    }
    EXPECT_FALSE(strip->IsShown());
    EXPECT_EQ(component.GetSize().height, fullHeight);
}

// File > New Window opens a window that does not lie exactly over the first
// one, as it would with no window manager to place it.
TEST_F(TwStandaloneWindowTest, ANewWindowDoesNotOpenOverTheFirst) {
    TwStandaloneWindow& first = TwStandaloneWindow::Open(*events, nullptr);
    first.OpenComponent(u".component:tw/cmbview?m=1", UString(), false);  // into "mainframe"
    first.GetWindow().Show();
    RunFor(350);
    ASSERT_TRUE(first.GetMenuBar().GetMenu().SelectItem(kNewWindowItem));
    const std::vector<TwStandaloneWindow*> open = TwStandaloneWindow::GetOpenWindows();
    ASSERT_EQ(open.size(), 2u);
    const gui::Point a = first.GetWindow().GetPos();
    const gui::Point b = open[1]->GetWindow().GetPos();
    EXPECT_TRUE(open[1]->GetWindow().IsVisible());
    // The first one's title bar and left edge stay in sight.
    EXPECT_GE(b.x - a.x, kNewWindowStep);
    EXPECT_GE(b.y - a.y, kNewWindowStep);
}

TEST_F(TwStandaloneWindowTest, HistoryRecordsRootComponentsForBackAndForward) {
    TwStandaloneWindow& window = TwStandaloneWindow::Open(*events, nullptr);
    struct Step {
        const char* what;
        std::vector<std::string> history;
        int32_t index;
        bool back, forward;
    };
    auto check = [&](const Step& step) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(History(window), step.history);
        EXPECT_EQ(window.GetHistoryIndex(), step.index);
        EXPECT_EQ(Enabled(window, TwStandaloneWindow::kBack), step.back);
        EXPECT_EQ(Enabled(window, TwStandaloneWindow::kForward), step.forward);
    };
    const std::string frameSet = ".component:tw/frameset";
    check({"first root component", {}, 0, false, false});

    window.OpenComponent(u".component:tw/cmbview?n=2", TwRootFrame::kTaskName, false);
    window.OpenComponent(u".component:tw/frameset?n=3", TwRootFrame::kTaskName, false);
    check({"three in turn", {frameSet, ".component:tw/cmbview?n=2"}, 2, true, false});

    window.OpenComponent(u".component:tw/cmbview?m=1", UString(), false);  // into "mainframe"
    window.OpenComponent(u".component:tw/formular?uid=1", TwFrame::kBeamer, false);
    check({"children's components", {frameSet, ".component:tw/cmbview?n=2"}, 2, true, false});

    window.Execute(TwStandaloneWindow::kBack);
    check({"back", {frameSet, ".component:tw/cmbview?n=2", ".component:tw/cmbview?m=1"}, 1, true, true});
    EXPECT_EQ(Narrow(MainUrl(window)), ".component:tw/cmbview?n=2");  // entry 1, opened in "mainframe"

    window.Execute(TwStandaloneWindow::kForward);
    check({"forward", {frameSet, ".component:tw/cmbview?n=2", ".component:tw/cmbview?m=1"}, 2, true, false});
    EXPECT_EQ(Narrow(MainUrl(window)), ".component:tw/cmbview?m=1");

    window.Execute(TwStandaloneWindow::kBack);
    window.OpenComponent(u".component:tw/cmbview?n=4", TwRootFrame::kTaskName, false);
    check({"root change after back", {frameSet, frameSet}, 2, true, false});
}

TEST_F(TwStandaloneWindowTest, CloseDeletesByPostedJobAndStopsUpdates) {
    TwStandaloneWindow& first = TwStandaloneWindow::Open(*events, nullptr);
    TwStandaloneWindow& second = TwStandaloneWindow::Open(*other, nullptr);
    TwStandaloneWindow& third = TwStandaloneWindow::Open(*other, nullptr);  // so no close quits
    const size_t frames = TwFrame::GetFrames().size();
    RunFor(350);

    // Through the menu: the window goes after the command has returned.
    ASSERT_TRUE(first.GetMenuBar().GetMenu().SelectItem(kCloseItem));
    EXPECT_TRUE(first.IsClosing());
    EXPECT_FALSE(first.IsStatusUpdatePending());
    first.RequestStatusUpdate();
    EXPECT_FALSE(first.IsStatusUpdatePending());  // none once closing began
    EXPECT_EQ(TwFrame::GetFrames().size(), frames);  // still here
    EXPECT_EQ(TwStandaloneWindow::GetOpenWindows(), (std::vector<TwStandaloneWindow*>{&second, &third}));
    RunFor(50);
    const size_t left = TwFrame::GetFrames().size();
    EXPECT_LT(left, frames);
    EXPECT_FALSE(gui::Application::HasQuit());

    // The close box: handled by the window, which goes the same way.
    second.GetWindow().Show();
    (void)gui::test::RequestClose(second.GetWindow());
    EXPECT_FALSE(second.GetWindow().IsVisible());
    EXPECT_EQ(TwStandaloneWindow::GetOpenWindows(), std::vector<TwStandaloneWindow*>{&third});
    RunFor(50);
    EXPECT_LT(TwFrame::GetFrames().size(), left);
    EXPECT_FALSE(gui::Application::HasQuit());
}

// A component whose store before a close fails until it is let go of.
class UnstorableComponent final : public TwFrameComponent {
public:
    explicit UnstorableComponent(TwFrame& frame)
        : TwFrameComponent(frame), window_(gui::Window::Create(gui::WindowKind::kChild, frame.GetWindow(), 0)) {}
    ~UnstorableComponent() override { window_.Destroy(); }
    UString GetClassName() const override { return u"Unstorable"; }
    gui::Window GetWindow() const override { return window_; }
    StoreOutcome StoreBeforeQuit(std::string& reason) override {
        reason = "the server cannot be reached";
        return discarded_ ? StoreOutcome::kStored : StoreOutcome::kUnreachable;
    }
    void DiscardUnstored() override { discarded_ = true; }

private:
    gui::Window window_;
    bool discarded_ = false;
};

TEST_F(TwStandaloneWindowTest, AWindowWithAnEditThatCannotBeStoredClosesOnlyWhenTheUserLetsItGo) {
    TwStandaloneWindow& first = TwStandaloneWindow::Open(*events, nullptr);
    TwStandaloneWindow& second = TwStandaloneWindow::Open(*other, nullptr);  // so no close quits
    first.SetComponent(std::make_unique<UnstorableComponent>(first));
    (void)gui::test::TakeMessageBoxLog();
    const struct {
        int16_t answer;
        std::vector<TwStandaloneWindow*> left;
    } cases[] = {{gui::kAnswerYes, {&first, &second}}, {gui::kAnswerNo, {&second}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        gui::test::AnswerMessageBox(c.answer);
        first.Execute(TwStandaloneWindow::kClose);
        // Asked on a later turn; the window waits for the answer.
        EXPECT_FALSE(first.IsClosing());
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        RunFor(50);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("Keep the window open?"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(TwStandaloneWindow::GetOpenWindows(), c.left);
        EXPECT_FALSE(gui::Application::HasQuit());
    }
}

// The frame set a window drops leaves its command chain: a command looked up
// later (the status update after the component changed) never reaches it.
TEST_F(TwStandaloneWindowTest, ADroppedFrameSetLeavesTheWindowsCommandChain) {
    TwStandaloneWindow& window = TwStandaloneWindow::Open(*events, nullptr);
    window.SetComponent(std::make_unique<UnstorableComponent>(window));
    EXPECT_EQ(window.GetChain().QueryDispatch(TwDispatchRequest(UString(u".tw:NoSuchCommand"))), nullptr);
}

// A window that goes while its close waits for the question is not asked
// about.
TEST_F(TwStandaloneWindowTest, AWindowDeletedWhileItsCloseWaitsIsNotAskedAbout) {
    TwStandaloneWindow& first = TwStandaloneWindow::Open(*events, nullptr);
    TwStandaloneWindow& second = TwStandaloneWindow::Open(*other, nullptr);  // so no close quits
    first.SetComponent(std::make_unique<UnstorableComponent>(first));
    (void)gui::test::TakeMessageBoxLog();
    first.Execute(TwStandaloneWindow::kClose);
    EXPECT_TRUE(TwQuitGuard::IsAsking());
    TwStandaloneWindow::Delete(first);
    EXPECT_FALSE(TwQuitGuard::IsAsking());
    RunFor(50);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_EQ(TwStandaloneWindow::GetOpenWindows(), std::vector<TwStandaloneWindow*>{&second});
}

TEST_F(TwStandaloneWindowTest, TemporaryDefaultEnvironmentIsSavedIntoConfiguration) {
    TwStandaloneWindow& keep = TwStandaloneWindow::Open(*other, nullptr);  // so the close does not quit
    (void)keep;
    auto copy = std::make_unique<TwEnvironmentOptions>(true);
    copy->AssignByName(Options().DefaultEnvironment);
    copy->RunningOptions.InspectorVisible = 1;
    TwStandaloneWindow& window = TwStandaloneWindow::Open(std::move(copy), nullptr);
    auto* set = dynamic_cast<TwStandardFrameSet*>(window.GetComponent());
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(gui::test::MoveSplit(set->GetSplitWindow(), 0, -20));
    const uint16_t height = window.GetRunningOptionsState()->GetRunningOptions().InspectorHeight;

    window.Execute(TwStandaloneWindow::kClose);
    RunFor(50);  // the job ends the window, which commits
    EXPECT_EQ(Options().DefaultEnvironment.RunningOptions.InspectorHeight, height);
    TwStandaloneWindow::DeleteAll();
    const TwOptions& reread = Reread();
    EXPECT_EQ(reread.DefaultEnvironment.RunningOptions.InspectorHeight, height);
    EXPECT_EQ(reread.DefaultEnvironment.RunningOptions.InspectorVisible, 1);
}

TEST_F(TwStandaloneWindowTest, SwitchedEnvironmentOutlivesTheWindowUnheard) {
    TwStandaloneWindow& keep = TwStandaloneWindow::Open(*other, nullptr);
    (void)keep;
    TwStandaloneWindow& window = TwStandaloneWindow::Open(*events, nullptr);
    TwRunningOptionsState* state = window.GetRunningOptionsState();
    state->SwitchEnvironment(other->Uid);
    EXPECT_FALSE(events->GetListeners().Contains(state));
    TwCommandState title;
    title.URL = TwFrame::kTitle;
    window.GetState(title);
    UString name;
    ASSERT_TRUE(ExtractUString(title.Value, name));
    EXPECT_EQ(name, other->Name);  // the window's environment now

    window.Execute(TwStandaloneWindow::kClose);
    RunFor(50);
    events->NotifyChanged();  // a dead listener would show under ASan
    events->NotifyAllChanging();
    EXPECT_EQ(events->GetListeners().Count(), 0u);
    EXPECT_EQ(other->GetListeners().Count(), 1u);  // the kept window's
}

}  // namespace
