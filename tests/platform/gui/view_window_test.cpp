// What the calendar views ask of windows: tracking with its final call,
// Shift and the wheel as the view-mode gesture, help requests and logged
// help boxes, pointer shapes, repainting switched off, and a client window
// that follows its host's size.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/event.h"
#include "platform/gui/help_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/tracking.h"
#include "platform/gui/window.h"
#include "platform/gui/window_follow.h"
#include "platform/gui/window_handler.h"

namespace {

// Keeps a copy of each event in arrival order, so a test can drive the window first and compare
// afterwards. Paints are only counted, since their number and not their content is what the tests
// ask about.
class Recorder : public gui::WindowHandler {
public:
    bool OnEvent(const gui::Event& event) override {
        events.push_back(event);
        return answer;
    }
    void OnPaint(gui::OutputDevice&, const gui::Rect&) override { ++paints; }
    // Picks out one kind without changing the order. The result holds copies, so it stays as it
    // was when more events arrive or events is cleared.
    std::vector<gui::Event> Of(gui::EventKind kind) const {
        std::vector<gui::Event> found;
        for (const gui::Event& e : events) {
            if (e.kind == kind) found.push_back(e);
        }
        return found;
    }
    std::vector<gui::Event> events;
    bool answer = true;
    int paints = 0;
};

class ViewWindowTest : public ::testing::Test {
protected:
    // The handler goes in before Show(), so whatever showing the window causes is recorded too;
    // tests that count events therefore filter by kind or clear the list first.
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 200, 100);
        top_.SetHandler(&recorder_);
        top_.Show();
    }
    // Tracking is ended first: only one can run at a time, so one left over from a test that
    // stopped early would make the next StartTracking() fail. The window goes while recorder_, its
    // handler, still exists. Taking the help box log empties it for the next test.
    void TearDown() override {
        gui::EndTracking();
        top_.Destroy();
        (void)gui::test::TakeHelpBoxLog();
    }

    // Runs what is queued now.
    static void Settle() {
        bool done = false;
        // The lambda writes to a local by reference, so Settle() must not return before it has
        // run. An answer of 0 means nothing was queued; waiting for done would then never end.
        if (gui::Application::PostUserEvent([&](uint32_t) { done = true; }) == 0) return;
        gui::Application::RunUntil([&] { return done; });
    }

    gui::Window top_;
    Recorder recorder_;
};

TEST_F(ViewWindowTest, TrackingReportsEveryMoveThenAFinalCall) {
    // The press comes before StartTracking(), so it is delivered as a plain button event and isn't
    // among the tracked ones.
    gui::test::SendMouse(top_, gui::EventKind::kMouseButtonDown, {10, 10}, gui::kMouseLeft);
    ASSERT_TRUE(gui::StartTracking(top_));
    EXPECT_FALSE(gui::StartTracking(top_));  // one at a time
    gui::test::SendMouse(top_, gui::EventKind::kMouseMove, {20, 15}, gui::kMouseLeft);
    gui::test::SendMouse(top_, gui::EventKind::kMouseMove, {30, 25}, gui::kMouseLeft | gui::kModShift);
    // The release does two things, in this order: it ends the tracking with a last kTracking event
    // at its own point, then reaches the handler as a normal kMouseButtonUp. Two moves and this
    // end make the three tracked events.
    gui::test::SendMouse(top_, gui::EventKind::kMouseButtonUp, {35, 30}, gui::kMouseLeft);
    EXPECT_FALSE(gui::IsTracking());

    const std::vector<gui::Event> tracked = recorder_.Of(gui::EventKind::kTracking);
    ASSERT_EQ(tracked.size(), 3u);
    EXPECT_EQ(tracked[0].tracking.x, 20);
    EXPECT_EQ(tracked[0].tracking.flags, 0);
    // The code carries held buttons and modifiers together, and is taken anew for each move: Shift
    // was down only for the second one.
    EXPECT_EQ(tracked[1].tracking.code, gui::kMouseLeft | gui::kModShift);
    EXPECT_EQ(tracked[2].tracking.flags, gui::kTrackingEnd);
    EXPECT_EQ(tracked[2].tracking.x, 35);
    EXPECT_TRUE(recorder_.Of(gui::EventKind::kMouseMove).empty());  // moves went to the tracking
    EXPECT_EQ(recorder_.Of(gui::EventKind::kMouseButtonUp).size(), 1u);  // the release follows

    // Cleared so that the counts below cover only the move made after the end, which must arrive
    // as a plain kMouseMove again.
    recorder_.events.clear();
    gui::test::SendMouse(top_, gui::EventKind::kMouseMove, {40, 40}, 0);
    EXPECT_TRUE(recorder_.Of(gui::EventKind::kTracking).empty());
    EXPECT_EQ(recorder_.Of(gui::EventKind::kMouseMove).size(), 1u);
}

TEST_F(ViewWindowTest, EscapeOrALostGrabCancelsTracking) {
    struct Case {
        const char* name;
        bool escape;
    };
    // Both cases use the same window, so the second pass also shows that a cancelled tracking
    // leaves the way free for a new one.
    for (const Case c : {Case{"escape", true}, Case{"lost grab", false}}) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        ASSERT_TRUE(gui::StartTracking(top_));
        gui::test::SendMouse(top_, gui::EventKind::kMouseMove, {20, 15}, gui::kMouseLeft);
        if (c.escape) {
            gui::test::SendKey(top_, gui::kKeyEscape);
        } else {
            gui::test::LoseTrackingGrab(top_);
        }
        EXPECT_FALSE(gui::IsTracking());
        const std::vector<gui::Event> tracked = recorder_.Of(gui::EventKind::kTracking);
        ASSERT_EQ(tracked.size(), 2u);
        // A cancel is still an end: both flags are set, so a handler that waits only for
        // kTrackingEnd hears it as well.
        EXPECT_EQ(tracked[1].tracking.flags, gui::kTrackingEnd | gui::kTrackingCancel);
        // Neither a key nor a lost grab brings a position, so the final call repeats that of the
        // last move, x 20.
        EXPECT_EQ(tracked[1].tracking.x, 20);
    }
}

TEST_F(ViewWindowTest, ShiftAndTheWheelStepTheViewMode) {
    // With Shift a wheel step turns into the view-step mode with the gesture flag, and the sign of
    // the delta is kept. The second call passes no modifier and must come out as ordinary
    // scrolling with no flags.
    gui::test::SendWheel(top_, {30, 40}, -1, gui::kModShift);
    gui::test::SendWheel(top_, {30, 40}, 1);
    const std::vector<gui::Event> wheels = recorder_.Of(gui::EventKind::kCommand);
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].command.code, gui::kCommandWheel);
    EXPECT_EQ(wheels[0].command.mode, gui::kWheelViewStep);
    EXPECT_EQ(wheels[0].command.flags, gui::kWheelGesture);
    EXPECT_EQ(wheels[0].command.delta, -1);
    EXPECT_EQ(wheels[1].command.mode, gui::kWheelScroll);
    EXPECT_EQ(wheels[1].command.flags, 0);
}

TEST_F(ViewWindowTest, HelpRequestsReachTheHandlerAndBoxesAreLogged) {
    gui::test::RequestHelp(top_, {12, 14}, gui::kHelpQuick);
    gui::test::RequestHelp(top_, {12, 14}, gui::kHelpBalloon);
    const std::vector<gui::Event> requests = recorder_.Of(gui::EventKind::kHelpRequest);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].help.mode, gui::kHelpQuick);
    EXPECT_EQ(requests[1].help.mode, gui::kHelpBalloon);

    // The spaces around the text are deliberate: the log has to hold it untrimmed.
    gui::ShowHelpBox(top_, gui::Rect{1, 2, 30, 40}, " Lunch ", gui::kHelpBoxTip);
    gui::ShowHelpBox(top_, gui::Rect{5, 6, 7, 8}, "zone", gui::kHelpBoxBottom);
    // A box without an owner window is not logged, so three calls leave two records.
    gui::ShowHelpBox(gui::Window(), gui::Rect{}, "nowhere", gui::kHelpBoxTop);
    EXPECT_EQ(gui::test::TakeHelpBoxLog(),
              (std::vector<gui::test::HelpBoxRecord>{{" Lunch ", gui::Rect{1, 2, 30, 40}, gui::kHelpBoxTip},
                                                     {"zone", gui::Rect{5, 6, 7, 8}, gui::kHelpBoxBottom}}));
    // Taking the log also empties it, so a second take finds nothing.
    EXPECT_TRUE(gui::test::TakeHelpBoxLog().empty());
}

TEST_F(ViewWindowTest, PointerShapesKeepTheirNumbers) {
    for (uint16_t shape : {gui::kPointerArrow, gui::kPointerText, gui::kPointerMove, gui::kPointerMovePiece,
                           gui::kPointerTopEdge, gui::kPointerBottomEdge, gui::kPointerLeftEnd, gui::kPointerRightEnd,
                           gui::kPointerSplitter, gui::kPointerMonthTopEdge, gui::kPointerMonthBottomEdge}) {
        top_.SetPointer(shape);
        EXPECT_EQ(top_.GetPointer(), shape);
    }
    // The loop left the last shape in its list set, so reading the arrow here shows that an
    // unknown number resets the pointer and is not merely ignored.
    top_.SetPointer(999);  // unknown: the arrow
    EXPECT_EQ(top_.GetPointer(), gui::kPointerArrow);
}

TEST_F(ViewWindowTest, NoPaintWhileRepaintingIsOff) {
    gui::Window child = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    Recorder painted;
    child.SetHandler(&painted);
    child.SetPosSize(0, 0, 50, 50);
    child.Show();
    Settle();  // shown offscreen once its window is exposed
    child.Invalidate();
    child.Update();
    ASSERT_GT(painted.paints, 0);

    // Paints made up to here would hide the result, so the count starts again from 0 before
    // repainting is switched off.
    painted.paints = 0;
    gui::SetRepaint(child, false);
    EXPECT_FALSE(gui::IsRepaintOn(child));
    child.Invalidate();
    child.Update();
    // Invalidate() and Update() ask for the paint directly; running the queue as well catches one
    // that was only put off.
    Settle();
    EXPECT_EQ(painted.paints, 0);
    gui::SetRepaint(child, true);
    child.Invalidate();
    child.Update();
    // Only more than 0 is asked, as the number of paints for one invalidation is not fixed.
    EXPECT_GT(painted.paints, 0);
}

TEST_F(ViewWindowTest, ClientFollowsItsHostsOutputSize) {
    gui::Window client = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    // Starts at an offset and a size unlike the host's, so the checks below can only pass if
    // FollowOutputSize() places and sizes the client at once, before the host changes.
    client.SetPosSize(5, 5, 10, 10);
    gui::FollowOutputSize(client, top_);
    EXPECT_EQ(client.GetPos(), (gui::Point{0, 0}));
    EXPECT_EQ(client.GetSize(), top_.GetOutputSize());
    top_.SetPosSize(0, 0, 320, 240);
    // The new size is there as soon as SetPosSize() returns; no event loop runs in between.
    EXPECT_EQ(client.GetSize(), (gui::Size{320, 240}));
    client.Destroy();
    top_.SetPosSize(0, 0, 300, 200);  // a gone client is left alone
}

}  // namespace
