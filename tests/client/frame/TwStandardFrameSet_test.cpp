// The frame set in a root frame: its two child frames, the delayed empty
// form in the beamer, the beamer following InspectorVisible and
// InspectorHeight, its commands, a moved split, and the root's template
// commands and check marks on the window's running options.
#include "client/frame/TwStandardFrameSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwRunningOptions.h"
#include "core/values/TwValueHolder.h"
#include "frame_tree_support.h"
#include "platform/gui/application.h"
#include "platform/gui/split_window.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "running_options_fixture.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::Narrow;
using binding::UString;
using frame_test::ComponentLog;
using frame_test::FakeRoot;
using frame_test::RecordingOptionsListener;

// The function-local static runs the registration on the first call only, so SetUp can call this
// before each test without registering a factory twice in one program. The frame set is registered
// with its real Create, next to the fake components that fill its panes.
void RegisterFrameSet() {
    static const bool registered = [] {
        frame_test::RegisterFakeComponents();
        RegisterComponentFactory(TwStandardFrameSet::kPattern, &TwStandardFrameSet::Create);
        return true;
    }();
    (void)registered;
}

// Each test sets up the environment in events, calls Open, and then looks at the frame set inside
// root_. Settings that the frame set should find when it is made have to be written to events
// before Open.
class TwStandardFrameSetTest : public frame_test::RunningOptionsFixture {
protected:
    void SetUp() override {
        RunningOptionsFixture::SetUp();
        RegisterFrameSet();
        // The log outlives a single test, so it starts fresh here; otherwise the alive counts
        // would include components of earlier tests.
        ComponentLog::Get() = ComponentLog();
    }
    void TearDown() override {
        // The root goes before the base fixture is torn down, because it commits its running
        // options into the events environment while it is destroyed and so needs that environment
        // alive.
        root_.reset();
        RunningOptionsFixture::TearDown();
    }

    // A root over the events environment showing the frame set.
    TwStandardFrameSet& Open() {
        root_ = std::make_unique<FakeRoot>(*events, nullptr);
        root_->GetWindow().Show();
        // With kTaskName as the target the component lands in the root itself, not in a child
        // frame, which is why the next line can read it from root_.
        root_->OpenComponent(TwStandardFrameSet::kURL, TwRootFrame::kTaskName, false);
        auto* set = dynamic_cast<TwStandardFrameSet*>(root_->GetComponent());
        EXPECT_NE(set, nullptr);
        return *set;
    }
    // The window's working copy of the running options, not the environment's. A change made here
    // reaches events->RunningOptions only when the root commits.
    TwRunningOptions& Running() { return root_->GetRunningOptionsState()->GetRunningOptions(); }
    // Goes through the root's window provider, so the command takes the lookup path and not a
    // direct call on the frame set. A failed ASSERT leaves only this helper; the test itself goes
    // on.
    void Run(const char16_t* command) {
        ASSERT_NE(DispatchCommand(&root_->GetWindowProvider(), command), nullptr) << Narrow(command);
    }
    // False has three causes: no dispatcher answers, the state holds no bool, or the bool is
    // false. A test expecting false gains from also seeing true for the same command.
    bool Checked(const char16_t* command) {
        TwCommandDispatcher* dispatcher = root_->GetWindowProvider().QueryDispatch(TwDispatchRequest(command));
        if (dispatcher == nullptr) return false;
        TwCommandState state;
        state.URL = command;
        dispatcher->GetState(state);
        bool checked = false;
        return ExtractBool(state.Value, checked) && checked;
    }
    static void RunFor(uint32_t milliseconds) { test_support::RunGuiFor(milliseconds); }

    // Owned here so that a test can reset it early to see what the root does at its end; the reset
    // in TearDown then finds nothing to do.
    std::unique_ptr<FakeRoot> root_;
};

TEST_F(TwStandardFrameSetTest, MakesMainframeThenBeamerAndShowsEmptyFormLater) {
    TwStandardFrameSet& set = Open();
    std::vector<std::string> names;
    for (const TwFrame* child : root_->GetChildren()) names.push_back(Narrow(child->GetName()));
    EXPECT_EQ(names, (std::vector<std::string>{"mainframe", "beamer"}));
    EXPECT_EQ(root_->GetDefaultChild(), &set.GetMainFrame());
    EXPECT_EQ(set.GetBeamerFrame().GetKindFlags(), 1);
    EXPECT_EQ(set.GetClassName(), UString(u"StandardFrameSet"));
    EXPECT_EQ(set.GetURL(), UString(TwStandardFrameSet::kURL));
    EXPECT_TRUE(set.GetSplitWindow().IsVisible());
    // The hidden beamer is no item of the split, so only the main frame is counted; showing the
    // beamer makes it two.
    EXPECT_EQ(set.GetSplitWindow().GetItemCount(), 1);

    // Not yet: the form waits for the frame's open delay, fired here
    // rather than waited for, so no machine is too slow for the check.
    EXPECT_EQ(set.GetBeamerFrame().GetComponent(), nullptr);
    gui::Timer* delay = set.GetBeamerFrame().GetOpenTimer();
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->IsActive());
    EXPECT_EQ(delay->GetTimeout(), TwFrame::kOpenDelay);
    EXPECT_EQ(TwFrame::kOpenDelay, 500u);
    ASSERT_TRUE(gui::test::FireTimer(*delay));
    ASSERT_NE(set.GetBeamerFrame().GetComponent(), nullptr);
    EXPECT_EQ(set.GetBeamerFrame().GetComponent()->GetURL(), UString(TwStandardFrameSet::kNoSelection));
    EXPECT_FALSE(set.IsBeamerShown());  // a component alone does not show the beamer
}

TEST_F(TwStandardFrameSetTest, InspectorVisibleShowsBeamerAtInspectorHeight) {
    events->RunningOptions.InspectorVisible = 1;
    events->RunningOptions.InspectorHeight = 120;
    TwStandardFrameSet& set = Open();
    EXPECT_TRUE(set.IsBeamerShown());
    gui::SplitWindow split = set.GetSplitWindow();
    ASSERT_EQ(split.GetItemCount(), 2);
    EXPECT_EQ(split.GetItemSize(TwStandardFrameSet::kBeamerItem), 120);
    EXPECT_TRUE(set.GetBeamerFrame().GetWindow().IsVisible());
    EXPECT_TRUE(Checked(TwStandardFrameSet::kBeamerCommand));
}

// The toggle is followed in four places that have to agree: the split, the running options, the
// beamer window's visibility and the command's check mark.
TEST_F(TwStandardFrameSetTest, BeamerCommandTogglesAndOpenDetailsShows) {
    events->RunningOptions.InspectorVisible = 1;
    TwStandardFrameSet& set = Open();
    Run(TwStandardFrameSet::kBeamerCommand);
    EXPECT_FALSE(set.IsBeamerShown());
    EXPECT_EQ(Running().InspectorVisible, 0);
    EXPECT_FALSE(set.GetBeamerFrame().GetWindow().IsVisible());
    EXPECT_FALSE(Checked(TwStandardFrameSet::kBeamerCommand));
    Run(TwStandardFrameSet::kBeamerCommand);
    EXPECT_TRUE(set.IsBeamerShown());
    EXPECT_EQ(Running().InspectorVisible, 1);
    EXPECT_TRUE(Checked(TwStandardFrameSet::kBeamerCommand));

    const gui::Size before = set.GetBeamerFrame().GetWindow().GetSize();
    Run(TwStandardFrameSet::kOpenDetails);  // shown already: nothing visible changes
    EXPECT_TRUE(set.IsBeamerShown());
    EXPECT_EQ(set.GetSplitWindow().GetItemCount(), 2);
    EXPECT_EQ(set.GetBeamerFrame().GetWindow().GetSize(), before);

    // Hides the beamer first, so that the details command has something to show; above it ran with
    // the beamer already open.
    Run(TwStandardFrameSet::kBeamerCommand);
    Run(TwStandardFrameSet::kOpenDetails);  // hidden: shows it
    EXPECT_TRUE(set.IsBeamerShown());
    EXPECT_EQ(Running().InspectorVisible, 1);
    Run(TwStandardFrameSet::kAutoOpen);  // answered, does nothing
    EXPECT_TRUE(set.IsBeamerShown());
}

TEST_F(TwStandardFrameSetTest, MovedSplitStoresInspectorHeight) {
    events->RunningOptions.InspectorVisible = 1;
    events->RunningOptions.InspectorHeight = 100;
    TwStandardFrameSet& set = Open();
    set.GetSplitWindow().SetPosSize(0, 0, 400, 300);
    // The beamer lies below the split bar, so moving the bar up by 40 makes it taller: 100 + 40 =
    // 140. The fixed 400 by 300 size above leaves room for the whole move.
    ASSERT_TRUE(gui::test::MoveSplit(set.GetSplitWindow(), 0, -40));
    EXPECT_EQ(Running().InspectorHeight, 140);
    root_.reset();  // the root commits as it goes
    EXPECT_EQ(events->RunningOptions.InspectorHeight, 140);
}

// Writes to the environment itself and not to Running(), so the beamer can learn of the change
// only through NotifyChanged. Both directions are tried, shown and hidden.
TEST_F(TwStandardFrameSetTest, BeamerFollowsReloadedRunningOptions) {
    TwStandardFrameSet& set = Open();
    events->RunningOptions.InspectorVisible = 1;
    events->NotifyChanged();
    EXPECT_TRUE(set.IsBeamerShown());
    events->RunningOptions.InspectorVisible = 0;
    events->NotifyChanged();
    EXPECT_FALSE(set.IsBeamerShown());
}

TEST_F(TwStandardFrameSetTest, ReplacedFrameSetTakesItsFramesAlong) {
    Open();
    // 600 ms is past the 500 ms open delay, so the form exists and counts as the one component
    // alive. The frame set is no fake and is not counted.
    RunFor(600);  // the empty form is in the beamer
    EXPECT_EQ(ComponentLog::Get().alive, 1);
    root_->OpenComponent(u".component:tw/cmbview?x=1", TwRootFrame::kTaskName, false);
    EXPECT_TRUE(root_->GetChildren().empty());
    EXPECT_EQ(root_->FindFrame(TwFrame::kMainFrame, 3), nullptr);
    EXPECT_EQ(ComponentLog::Get().alive, 1);  // the beamer's form went, the new one came
}

TEST_F(TwStandardFrameSetTest, TemplateCommandsSelectAndCheck) {
    TwStandardFrameSet& set = Open();
    TwChildFrame& main = set.GetMainFrame();
    RecordingOptionsListener listener(root_->GetRunningOptionsState());
    const UString style = UString(u".rox:tw/templates/EventStyle/") + style2->Uid;
    // Never executed; it shows that the check mark compares the template's Uid and is not set for
    // just any style.
    const UString otherStyle = UString(u".rox:tw/templates/EventStyle/") + style1->Uid;

    main.Execute(style);
    EXPECT_EQ(Running().EventStyle, style2->Uid);
    // Selecting a template copies its options into the running options as well as its Uid; the 60
    // comes from style2.
    EXPECT_EQ(Running().EventStyleOptions.EventViewOptions.DeltaTime, 60);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"committing", "changing", "changed"}));

    // Asks the given frame directly, unlike Checked, which looks up a dispatcher from the root.
    // The answer can then depend on that frame's own options prefix.
    auto checked = [&](TwFrame& frame, const UString& url) {
        TwCommandState state;
        state.URL = url;
        frame.GetState(state);
        bool on = false;
        return ExtractBool(state.Value, on) && on;
    };
    EXPECT_FALSE(checked(main, style));  // no prefix: never checked
    main.SetOptionsPrefix(u"Event");
    EXPECT_TRUE(checked(main, style));
    EXPECT_FALSE(checked(main, otherStyle));

    main.Execute(UString(u".rox:tw/templates/EventFilter/") + filter->Uid);
    EXPECT_EQ(Running().EventFilterOptions.Categories, UString(u"Work"));
    // Emptied so that the list compared below holds only what the next command sends.
    listener.heard.clear();
    // The same URL without a Uid at its end deselects: it empties both the template's Uid and the
    // options that came with it.
    main.Execute(u".rox:tw/templates/EventFilter");
    EXPECT_TRUE(Running().EventFilter.IsEmpty());
    EXPECT_TRUE(Running().EventFilterOptions.Categories.IsEmpty());
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"committing", "changing", "changed"}));
    // The prefix is still set, so the missing check mark comes from the cleared selection.
    EXPECT_FALSE(checked(main, UString(u".rox:tw/templates/EventFilter/") + filter->Uid));
}

TEST_F(TwStandardFrameSetTest, PanesPassTheFocusToTheirComponent) {
    TwStandardFrameSet& set = Open();
    root_->GetWindow().Show();
    set.GetMainFrame().OpenComponent(u".component:tw/cmbview?n=1", TwFrame::kMainFrame, false);
    const TwFrameComponent* view = set.GetMainFrame().GetComponent();
    ASSERT_NE(view, nullptr);
    view->GetWindow().Show();  // as a real view shows itself
    // The focus goes to the frame's window, not to the view, so the view can have it only if the
    // frame passes it on.
    gui::test::MoveFocus(set.GetMainFrame().GetWindow());
    EXPECT_TRUE(view->GetWindow().HasFocus());
    EXPECT_EQ(view->GetWindow().GetSize(), set.GetMainFrame().GetWindow().GetOutputSize());
}

TEST_F(TwStandardFrameSetTest, FocusLeavingTheWindowCommits) {
    events->RunningOptions.InspectorVisible = 1;
    TwStandardFrameSet& set = Open();
    root_->GetWindow().Show();
    gui::Window mainEdit = gui::Window::Create(gui::WindowKind::kEdit, set.GetMainFrame().GetWindow(), 0);
    gui::Window beamerEdit = gui::Window::Create(gui::WindowKind::kEdit, set.GetBeamerFrame().GetWindow(), 0);
    gui::test::MoveFocus(mainEdit);
    // Changed directly, without a command, so the value stays uncommitted until the focus leaves
    // the window.
    Running().InspectorHeight = 199;
    gui::test::MoveFocus(beamerEdit);  // inside the window: nothing saved
    // Compared with 199 and not with a fixed height, so the test does not depend on what the
    // fixture stored.
    EXPECT_NE(events->RunningOptions.InspectorHeight, 199);

    gui::Window elsewhere = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::Window otherEdit = gui::Window::Create(gui::WindowKind::kEdit, elsewhere, 0);
    elsewhere.Show();
    gui::test::MoveFocus(otherEdit);
    EXPECT_EQ(events->RunningOptions.InspectorHeight, 199);
    // This window was created without a parent, so the root's end would not take it along as it
    // does the edits inside the panes.
    elsewhere.Destroy();
}

}  // namespace
