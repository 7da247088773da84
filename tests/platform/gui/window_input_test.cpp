// What a window's handler hears: forced focus moves, mouse, wheel and close
// requests, given through the test hooks offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/event.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace {

// Close requests are counted apart from the events, so a test can ask for an empty event list even
// after closing. mayClose is the answer given to the next request.
class Recorder : public gui::WindowHandler {
public:
    bool OnEvent(const gui::Event& event) override {
        events.push_back(event);
        return true;
    }
    bool OnCloseRequest() override {
        ++closeRequests;
        return mayClose;
    }
    std::vector<gui::Event> events;
    int closeRequests = 0;
    bool mayClose = true;
};

class WindowInputTest : public ::testing::Test {
protected:
    // The window is not shown here: mouse and wheel input from the hooks arrives without it, and
    // tests about focus or visibility call Show() themselves.
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 200, 100);
        top_.SetHandler(&recorder_);
    }
    // Runs before the members are destroyed, so the window is gone while recorder_ can still be
    // called.
    void TearDown() override { top_.Destroy(); }

    gui::Window top_;
    Recorder recorder_;
};

TEST_F(WindowInputTest, ForcedFocusMovesTellBothWindows) {
    gui::Window first = gui::Window::Create(gui::WindowKind::kEdit, top_, 0);
    gui::Window second = gui::Window::Create(gui::WindowKind::kEdit, top_, 0);
    Recorder firstRecorder;
    Recorder secondRecorder;
    first.SetHandler(&firstRecorder);
    second.SetHandler(&secondRecorder);
    top_.Show();

    gui::test::MoveFocus(first);
    EXPECT_TRUE(first.HasFocus());
    gui::test::MoveFocus(second);
    EXPECT_TRUE(second.HasFocus());
    EXPECT_FALSE(first.HasFocus());
    // Grabbing a focus the window already has must not send a second kFocusIn; the exact list for
    // secondRecorder below would show it.
    second.GrabFocus();  // already there: nothing more

    // Reduces the events to their kinds, so one comparison checks number and order together.
    const auto kinds = [](const Recorder& r) {
        std::vector<gui::EventKind> k;
        for (const gui::Event& e : r.events) k.push_back(e.kind);
        return k;
    };
    EXPECT_EQ(kinds(firstRecorder), (std::vector{gui::EventKind::kFocusIn, gui::EventKind::kFocusOut}));
    EXPECT_EQ(kinds(secondRecorder), (std::vector{gui::EventKind::kFocusIn}));
    // Both edits live on as children of top_ until TearDown(), but their recorders end with this
    // test. Without the handlers taken off, later events would reach destroyed objects.
    first.SetHandler(nullptr);
    second.SetHandler(nullptr);
}

TEST_F(WindowInputTest, FocusMovesInsideReachEveryAncestorWithTheirSource) {
    gui::Window area = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    gui::Window inner = gui::Window::Create(gui::WindowKind::kEdit, area, 0);
    gui::Window other = gui::Window::Create(gui::WindowKind::kEdit, top_, 0);
    Recorder areaRecorder;
    area.SetHandler(&areaRecorder);  // inner has no handler of its own
    top_.Show();
    gui::test::MoveFocus(other);  // activating the window moves the focus about
    // The focus now rests on other, and both lists start empty, so the sequences below have a
    // known beginning.
    recorder_.events.clear();
    areaRecorder.events.clear();

    gui::test::MoveFocus(inner);
    EXPECT_EQ(gui::Window::GetFocused(), inner);
    // ContainsFocus() counts the windows below as well, while HasFocus() asks for the window
    // itself.
    EXPECT_TRUE(area.ContainsFocus());
    EXPECT_FALSE(area.HasFocus());
    gui::test::MoveFocus(other);
    EXPECT_FALSE(area.ContainsFocus());
    EXPECT_TRUE(top_.ContainsFocus());

    // Pairs each kind with its source, since an ancestor hears of moves that are not its own and
    // can tell them apart only by the source.
    const auto seen = [](const Recorder& r) {
        std::vector<std::pair<gui::EventKind, gui::Window>> out;
        for (const gui::Event& e : r.events) out.emplace_back(e.kind, e.source);
        return out;
    };
    using K = gui::EventKind;
    // Area hears just the two moves of inner: other lies beside it, not below.
    EXPECT_EQ(seen(areaRecorder), (std::vector<std::pair<K, gui::Window>>{{K::kFocusIn, inner}, {K::kFocusOut, inner}}));
    // top_ is above both edits and hears all four steps. For each move the window losing the focus
    // reports first: other out, inner in, then inner out, other in.
    EXPECT_EQ(seen(recorder_),
              (std::vector<std::pair<K, gui::Window>>{
                  {K::kFocusOut, other}, {K::kFocusIn, inner}, {K::kFocusOut, inner}, {K::kFocusIn, other}}));
    // areaRecorder ends before area does, so it is detached here.
    area.SetHandler(nullptr);
}

TEST_F(WindowInputTest, BusyWhileHeld) {
    EXPECT_FALSE(gui::Application::IsBusy());
    gui::test::HoldBusy(true);
    EXPECT_TRUE(gui::Application::IsBusy());
    gui::test::HoldBusy(false);
    {
        // Busy lasts as long as this object, so the closing brace is what ends it. The check after
        // the block needs both the scope and the earlier hold to be gone.
        const gui::BusyScope modal;
        EXPECT_TRUE(gui::Application::IsBusy());
    }
    EXPECT_FALSE(gui::Application::IsBusy());
}

TEST_F(WindowInputTest, FileDialogsAnswerWhatTheTestScripted) {
    // One scripted answer serves one dialog. The second Execute() finds none left and behaves as
    // if cancelled, returning false with an empty path.
    gui::test::AnswerFileDialog("/tmp/a.txt");
    gui::FileDialog open(top_, gui::kFileDialogOpen);
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.GetPath(), "/tmp/a.txt");
    gui::FileDialog unscripted(top_, 0);  // cancelled
    EXPECT_FALSE(unscripted.Execute());
    EXPECT_TRUE(unscripted.GetPath().empty());
    // Dialogs are logged in the order they ran, the cancelled one too, with an empty path.
    const auto log = gui::test::TakeFileDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].style, gui::kFileDialogOpen);
    EXPECT_EQ(log[1].path, "");
}

TEST_F(WindowInputTest, MouseEventsCarryPositionButtonsAndModifiers) {
    using gui::EventKind;
    // The wanted codes are written as numbers, so a change to a constant's value fails here.
    // Buttons and modifiers share one code: right with Shift is 4 | 0x1000, which is 0x1004. The
    // point {199, 99} is the last one inside a window of 200 by 100.
    const struct {
        EventKind kind;
        gui::Point at;
        uint16_t code;
        uint16_t clicks;
        uint16_t wantCode;  // as the handler sees it
        uint16_t wantClicks;
    } kCases[] = {
        {EventKind::kMouseMove, {5, 6}, 0, 1, 0, 1},
        {EventKind::kMouseButtonDown, {10, 20}, gui::kMouseLeft, 1, 1, 1},
        {EventKind::kMouseMove, {11, 21}, gui::kMouseLeft, 1, 1, 1},
        {EventKind::kMouseButtonUp, {12, 22}, gui::kMouseLeft, 1, 1, 1},
        {EventKind::kMouseButtonDown, {0, 0}, gui::kMouseLeft, 2, 1, 2},
        {EventKind::kMouseButtonDown, {199, 99}, gui::kMouseRight | gui::kModShift, 1, 4 | 0x1000, 1},
        {EventKind::kMouseButtonDown, {50, 50}, gui::kMouseMiddle | gui::kModControl | gui::kModAlt, 1, 2 | 0x6000, 1},
        {EventKind::kMouseButtonUp, {50, 50}, gui::kMouseMiddle | gui::kMouseRight, 1, 2 | 4, 1},
    };
    for (const auto& c : kCases) gui::test::SendMouse(top_, c.kind, c.at, c.code, c.clicks);
    // The middle press also asks the window whether to auto-scroll from there.
    const auto asks = std::find_if(recorder_.events.begin(), recorder_.events.end(),
                                   [](const gui::Event& e) { return e.kind == EventKind::kCommand; });
    // The iterator is read below, so the test has to stop if no command came.
    ASSERT_NE(asks, recorder_.events.end());
    EXPECT_EQ(asks->command.code, gui::kCommandStartAutoScroll);
    EXPECT_EQ(asks->command.x, 50);
    EXPECT_EQ(asks->command.y, 50);
    // With the extra command out of the list, event i again belongs to case i. The size check that
    // follows also catches any second command, and keeps the indexing in range.
    recorder_.events.erase(asks);
    ASSERT_EQ(recorder_.events.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        const gui::Event& e = recorder_.events[i];
        EXPECT_EQ(e.kind, kCases[i].kind);
        EXPECT_EQ(e.mouse.x, kCases[i].at.x);
        EXPECT_EQ(e.mouse.y, kCases[i].at.y);
        EXPECT_EQ(e.mouse.code, kCases[i].wantCode);
        EXPECT_EQ(e.mouse.clicks, kCases[i].wantClicks);
    }
}

TEST_F(WindowInputTest, LeavingIsAMoveFlaggedAtTheLastPointSeen) {
    using gui::EventKind;
    gui::test::SendMouse(top_, EventKind::kMouseMove, {40, 95}, 0);
    // The hook is given no position, so the event has to repeat the one from the last move.
    gui::test::SendMouseLeave(top_);
    ASSERT_EQ(recorder_.events.size(), 2u);
    EXPECT_EQ(recorder_.events[0].mouse.mode, 0);
    const gui::Event& left = recorder_.events[1];
    EXPECT_EQ(left.kind, EventKind::kMouseMove);
    // Only the mode tells leaving from a real move, whose mode is 0; a handler that doesn't look
    // at it would take this for the mouse still being at {40, 95}.
    EXPECT_EQ(left.mouse.mode, gui::kMouseLeftWindow);
    EXPECT_EQ(left.mouse.x, 40);
    EXPECT_EQ(left.mouse.y, 95);
}

TEST_F(WindowInputTest, WheelArrivesAsACommandWithSignedStepsAndMode) {
    gui::test::SendWheel(top_, {30, 40}, 1);
    // Two steps the other way come as one event with delta -2, not as two events.
    gui::test::SendWheel(top_, {31, 41}, -2, gui::kModControl);
    ASSERT_EQ(recorder_.events.size(), 2u);
    const gui::CommandEvent& up = recorder_.events[0].command;
    EXPECT_EQ(recorder_.events[0].kind, gui::EventKind::kCommand);
    EXPECT_EQ(up.code, gui::kCommandWheel);
    EXPECT_EQ(up.x, 30);
    EXPECT_EQ(up.y, 40);
    EXPECT_EQ(up.delta, 1);
    // Modes are compared as numbers here, so the values behind the names are held fixed too.
    EXPECT_EQ(up.mode, 1);  // scroll
    const gui::CommandEvent& zoom = recorder_.events[1].command;
    EXPECT_EQ(zoom.delta, -2);
    EXPECT_EQ(zoom.mode, 2);  // with control: zoom
}

TEST_F(WindowInputTest, ARefusedCloseRequestKeepsTheWindow) {
    top_.Show();
    recorder_.mayClose = false;
    // The handler's refusal comes back as the result, and the window stays as it was.
    EXPECT_FALSE(gui::test::RequestClose(top_));
    EXPECT_TRUE(top_.IsVisible());
    recorder_.mayClose = true;
    EXPECT_TRUE(gui::test::RequestClose(top_));
    EXPECT_FALSE(top_.IsVisible());
    EXPECT_FALSE(top_.IsEmpty());  // closed is hidden, not deleted
    EXPECT_EQ(recorder_.closeRequests, 2);

    // The handle outlives its window. Each hook called with it must do nothing, and RequestClose()
    // answers false.
    gui::Window gone = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    gone.Destroy();
    EXPECT_FALSE(gui::test::RequestClose(gone));
    gui::test::SendMouse(gone, gui::EventKind::kMouseButtonDown, {1, 1}, gui::kMouseLeft);
    gui::test::SendWheel(gone, {1, 1}, 1);
    gui::test::MoveFocus(gone);
    // Nothing meant for the destroyed child may end up at its parent. The list covers the whole
    // test, so Show() and the close requests must have sent no event to OnEvent() either.
    EXPECT_EQ(recorder_.events.size(), 0u);
}

}  // namespace
