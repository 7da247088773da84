// What kind of step a scroll bar's user made, a thumb held and let go, and a
// right press handed to the bar's owner as a context command.
#include "platform/gui/scroll_bar_steps.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

// Drives a scroll bar through its own steps and through test hooks, recording what its handlers
// are told. Both handlers read GetScrollKind(bar) while they run, so the recorded values show the
// kind of step as the owner would see it at that moment. The second test sends mouse presses to
// the bar and collects the context commands its handler receives. Each test builds its own top
// window and destroys it at the end.
TEST(ScrollBarStepsTest, EachStepTellsItsKindAndAHeldThumbEndsWhenLetGo) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::ScrollBar bar = gui::ScrollBar::Create(top, gui::kStyleVertical);
    bar.SetRange(0, 100);
    bar.SetPageSize(10);
    bar.SetThumbPos(50);
    std::vector<uint16_t> moves;
    std::vector<uint16_t> ends;
    bar.SetScrollHandler([&] { moves.push_back(gui::GetScrollKind(bar)); });
    bar.SetEndScrollHandler([&] { ends.push_back(gui::GetScrollKind(bar)); });
    // Before the first step there is no kind to report, so the answer is 0.
    EXPECT_EQ(gui::GetScrollKind(bar), 0);
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kLineUp));
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kLineDown));
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kPageUp));
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kPageDown));
    EXPECT_EQ(moves, (std::vector<uint16_t>{gui::kScrollLineUp, gui::kScrollLineDown, gui::kScrollPageUp,
                                            gui::kScrollPageDown}));
    // A line or page step is complete in itself: the end handler runs once for each and still sees
    // that step's kind, not kScrollEnd as after a thumb drag.
    EXPECT_EQ(ends, moves);

    moves.clear();
    ends.clear();
    // Holding moves the thumb and runs the scroll handler at once; the end handler waits for
    // ReleaseThumb.
    ASSERT_TRUE(gui::test::HoldThumb(bar, 70));
    EXPECT_EQ(bar.GetThumbPos(), 70);
    EXPECT_EQ(moves, std::vector<uint16_t>{gui::kScrollThumbMove});
    EXPECT_TRUE(ends.empty());  // still held
    ASSERT_TRUE(gui::test::ReleaseThumb(bar));
    EXPECT_EQ(ends, std::vector<uint16_t>{gui::kScrollEnd});
    EXPECT_FALSE(gui::test::ReleaseThumb(bar));  // nothing held any more

    // A drag let go at once ends as a held one does.
    ASSERT_TRUE(bar.DragTo(20));
    // Only the last entries are compared, as both lists still hold those of the held drag.
    EXPECT_EQ(moves.back(), gui::kScrollThumbMove);
    EXPECT_EQ(ends.back(), gui::kScrollEnd);
    top.Destroy();
}

TEST(ScrollBarStepsTest, ARightPressIsTheOwnersContextCommand) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::ScrollBar bar = gui::ScrollBar::Create(top, gui::kStyleVertical);
    bar.SetPosSize(100, 10, 16, 200);
    std::vector<gui::CommandEvent> commands;
    gui::SetContextCommandHandler(bar, [&](const gui::CommandEvent& command) { commands.push_back(command); });
    gui::test::SendMouse(bar, gui::EventKind::kMouseButtonDown, {5, 40}, gui::kMouseRight);
    gui::test::SendMouse(bar, gui::EventKind::kMouseButtonUp, {5, 40}, gui::kMouseRight);
    gui::test::SendMouse(bar, gui::EventKind::kMouseButtonDown, {5, 40}, gui::kMouseLeft);
    gui::test::SendMouse(bar, gui::EventKind::kMouseButtonUp, {5, 40}, gui::kMouseLeft);
    // The right button's press and release together give one command, and the left button's give
    // none.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, gui::kCommandContextMenu);
    // The position is relative to the bar: in its parent, where the bar starts at 100, 10, the
    // same point would be 105, 50.
    EXPECT_EQ(commands[0].x, 5);
    EXPECT_EQ(commands[0].y, 40);
    EXPECT_TRUE(commands[0].byMouse);
    top.Destroy();
}

}  // namespace
