// The wheel turned sideways and the middle button's auto-scroll, given
// through the test hooks offscreen.
#include "platform/gui/scroll_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/browse_box.h"
#include "platform/gui/event.h"
#include "platform/gui/input_forward.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace {

// Records the commands; starts an auto-scroll with the directions set when asked.
class Recorder : public gui::WindowHandler {
public:
    // Takes commands only and reports false for other events. The command is recorded before an
    // auto-scroll is started, so the request stands in the list ahead of the steps it leads to.
    bool OnEvent(const gui::Event& event) override {
        if (event.kind != gui::EventKind::kCommand) return false;
        commands.push_back(event.command);
        if (event.command.code == gui::kCommandStartAutoScroll && directions != 0) {
            started = gui::StartAutoScroll(window, {event.command.x, event.command.y}, directions);
        }
        return true;
    }
    // The window to scroll, needed only when directions is not 0.
    gui::Window window;
    // At 0 a request is recorded but not answered; otherwise this is passed on as the directions
    // allowed.
    uint16_t directions = 0;
    bool started = false;
    std::vector<gui::CommandEvent> commands;
};

// Gives each test a shown top window whose events go to recorder_. The window holds a plain
// pointer to the recorder, and TearDown destroys the window while the recorder still exists.
class ScrollInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 200, 200);
        top_.Show();
        recorder_.window = top_;
        top_.SetHandler(&recorder_);
    }
    void TearDown() override {
        // Only one auto-scroll can run at a time, so one left over from a failed test would make
        // the next test's start be refused.
        gui::EndAutoScroll();
        top_.Destroy();
    }
    void PressMiddle(gui::Point at) {
        gui::test::SendMouse(top_, gui::EventKind::kMouseButtonDown, at, gui::kMouseMiddle);
    }

    gui::Window top_;
    Recorder recorder_;
};

TEST_F(ScrollInputTest, ASidewaysWheelIsToldApartAndPassedOnSideways) {
    gui::test::SendSideWheel(top_, {30, 40}, -2);
    gui::test::SendWheel(top_, {30, 40}, 1);
    ASSERT_EQ(recorder_.commands.size(), 2u);
    EXPECT_EQ(recorder_.commands[0].code, gui::kCommandWheel);
    EXPECT_EQ(recorder_.commands[0].delta, -2);
    EXPECT_EQ(recorder_.commands[0].mode, gui::kWheelScroll);
    // Both wheels arrive as commands to the same handler; the flag is what tells them apart, the
    // ordinary one having 0.
    EXPECT_EQ(recorder_.commands[0].flags, gui::kWheelHorizontal);
    EXPECT_EQ(recorder_.commands[1].flags, 0);

    gui::Window other = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    Recorder heard;
    other.SetHandler(&heard);
    gui::PassWheelTo(other, recorder_.commands[0]);
    ASSERT_EQ(heard.commands.size(), 1u);
    EXPECT_EQ(heard.commands[0].flags, gui::kWheelHorizontal);
    EXPECT_EQ(heard.commands[0].delta, -2);
    // The child window lives until TearDown but heard ends with this function, so the handler is
    // detached first.
    other.SetHandler(nullptr);
}

TEST_F(ScrollInputTest, TheStepsGrowWithTheDistanceBeyondTheStillZone) {
    struct Case {
        int32_t offset;
        int32_t steps;
    };
    // Offsets up to 8 give nothing; beyond that each started 16 counts as a step. So 24 is 16
    // beyond and gives 1, 25 is 17 beyond and gives 2, and negative offsets mirror this. The last
    // case shows that a huge offset neither overflows nor is capped.
    for (const Case& c : {Case{0, 0}, Case{8, 0}, Case{-8, 0}, Case{9, 1}, Case{24, 1}, Case{25, 2}, Case{-25, -2},
                          Case{1 << 30, (1 << 30) / 16}}) {
        EXPECT_EQ(gui::AutoScrollSteps(c.offset), c.steps) << c.offset;
    }
}

TEST_F(ScrollInputTest, TheMiddleButtonAsksAndTheStepsCarryOnlyTheAllowedDirections) {
    // Not started: the press asks, nothing runs.
    PressMiddle({100, 100});
    ASSERT_EQ(recorder_.commands.size(), 1u);
    EXPECT_EQ(recorder_.commands[0].code, gui::kCommandStartAutoScroll);
    EXPECT_EQ(recorder_.commands[0].x, 100);
    EXPECT_FALSE(gui::IsAutoScrolling());
    EXPECT_FALSE(gui::test::StepAutoScroll({150, 150}));
    // The left button asks nothing.
    gui::test::SendMouse(top_, gui::EventKind::kMouseButtonDown, {100, 100}, gui::kMouseLeft);
    EXPECT_EQ(recorder_.commands.size(), 1u);

    // From here the recorder answers the request from inside its handler, with the pressed point
    // 100, 100 as the origin.
    recorder_.directions = gui::kAutoScrollHorizontal;
    recorder_.commands.clear();
    PressMiddle({100, 100});
    ASSERT_TRUE(recorder_.started);
    EXPECT_TRUE(gui::IsAutoScrolling());
    EXPECT_FALSE(gui::StartAutoScroll(top_, {0, 0}, gui::kAutoScrollVertical));  // one at a time
    // Horizontally 60 is 40 left of the origin, 32 beyond the still zone, hence -2 steps.
    // Vertically it is 80 off, but that direction was not allowed, so deltaY stays 0.
    ASSERT_TRUE(gui::test::StepAutoScroll({60, 180}));
    // Only 4 away horizontally, within the still zone. The hook still returns true because the
    // scroll is running, though no command is sent.
    ASSERT_TRUE(gui::test::StepAutoScroll({104, 180}));  // still horizontally: nothing
    // The request and one step.
    ASSERT_EQ(recorder_.commands.size(), 2u);
    const gui::CommandEvent& step = recorder_.commands[1];
    EXPECT_EQ(step.code, gui::kCommandAutoScroll);
    EXPECT_EQ(step.deltaX, -2);
    EXPECT_EQ(step.deltaY, 0);
    EXPECT_EQ(step.flags, gui::kAutoScrollHorizontal);

    // Any press ends it, and is used up.
    PressMiddle({10, 10});
    EXPECT_FALSE(gui::IsAutoScrolling());
    // Had the press reached the recorder, it would have been recorded and, with directions still
    // set, would have started a new scroll.
    EXPECT_EQ(recorder_.commands.size(), 2u);
}

TEST_F(ScrollInputTest, AKeyOrTheWindowGoingEndsIt) {
    ASSERT_TRUE(gui::StartAutoScroll(top_, {50, 50}, gui::kAutoScrollVertical));
    gui::test::SendKey(top_, gui::kKeyDown);
    EXPECT_FALSE(gui::IsAutoScrolling());

    gui::Window child = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    ASSERT_TRUE(gui::StartAutoScroll(child, {5, 5}, gui::kAutoScrollVertical));
    // Destroying the scrolled window ends the scroll; the steps and the new start tried on it
    // below are refused.
    child.Destroy();
    EXPECT_FALSE(gui::IsAutoScrolling());
    EXPECT_FALSE(gui::test::StepAutoScroll({5, 90}));
    EXPECT_FALSE(gui::StartAutoScroll(child, {5, 5}, gui::kAutoScrollVertical));
    // A scroll with no direction allowed is refused even on a living window.
    EXPECT_FALSE(gui::StartAutoScroll(top_, {5, 5}, 0));
}

TEST_F(ScrollInputTest, ABrowseBoxTakesTheRowsPartOfAStep) {
    struct Owner final : gui::BrowseBoxOwner {
        bool SeekRow(int32_t) override { return true; }
        void PaintField(gui::OutputDevice&, const gui::Rect&, uint16_t) override {}
    } owner;
    auto box = std::make_unique<gui::BrowseBox>(top_, 0, owner);
    box->SetDataRowHeight(10);
    ASSERT_TRUE(box->InsertDataColumn(1, "one", 50, 0));
    gui::Window window = box->GetWindow();
    // At 10 per row, no more than five of the 20 rows fit, which leaves the box room to scroll.
    window.SetPosSize(0, 0, 100, 55);
    box->RowsInserted(0, 20);
    // The command is built by hand and passed straight to the data window, so no auto-scroll needs
    // to be running.
    gui::CommandEvent step;
    step.code = gui::kCommandAutoScroll;
    step.deltaY = 3;
    step.flags = gui::kAutoScrollVertical;
    EXPECT_TRUE(gui::PassCommandTo(box->GetDataWindow(), step));
    EXPECT_EQ(box->GetTopRow(), 3);
    // Three rows down and five up would be row -2; the box stops at 0.
    step.deltaY = -5;
    EXPECT_TRUE(gui::PassCommandTo(box->GetDataWindow(), step));
    EXPECT_EQ(box->GetTopRow(), 0);
    // A step without the rows' part is not the box's.
    step.flags = gui::kAutoScrollHorizontal;
    step.deltaX = 2;
    // deltaY is still -5 here, so it is the flag that decides whether the box takes the step.
    EXPECT_FALSE(gui::PassCommandTo(box->GetDataWindow(), step));
    EXPECT_EQ(box->GetTopRow(), 0);
    box.reset();
}

}  // namespace
