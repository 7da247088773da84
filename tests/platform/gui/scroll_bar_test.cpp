// Scroll bars: the thumb stays within the range less the visible part, and
// the user's steps report their distance.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/scroll_bar.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

TEST(ScrollBarTest, TheThumbIsClampedAndUserStepsReportTheirDelta) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::ScrollBar bar = gui::ScrollBar::Create(top, gui::kStyleHorizontal);
    bar.SetRange(0, 300);
    bar.SetVisibleSize(200);
    bar.SetPageSize(150);
    bar.SetLineSize(16);
    const struct {
        int32_t asked;
        int32_t pos;
    } kCases[] = {{50, 50}, {100, 100}, {101, 100}, {-5, 0}, {1000, 100}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.asked);
        bar.SetThumbPos(c.asked);
        EXPECT_EQ(bar.GetThumbPos(), c.pos);
    }
    bar.SetVisibleSize(400);  // more than the range: the thumb stays at the start
    EXPECT_EQ(bar.GetThumbPos(), 0);
    bar.SetVisibleSize(200);

    std::vector<int32_t> deltas;
    int ends = 0;
    bar.SetScrollHandler([&] { deltas.push_back(bar.GetDelta()); });
    bar.SetEndScrollHandler([&] { ++ends; });
    bar.SetThumbPos(90);  // the program's: no handler
    EXPECT_TRUE(bar.Step(gui::ScrollStep::kLineDown));  // 90 + 16 stops at 100
    EXPECT_TRUE(bar.Step(gui::ScrollStep::kPageUp));
    EXPECT_TRUE(bar.DragTo(30));
    EXPECT_EQ(deltas, (std::vector<int32_t>{10, -100, 30}));
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(bar.GetThumbPos(), 30);
    bar.SetPosSize(0, 0, 200, 16);
    gui::test::SendWheel(bar, {100, 8}, -1);  // a notch towards the user: on, and ended at once
    EXPECT_EQ(deltas.size(), 4u);
    EXPECT_GT(deltas.back(), 0);
    EXPECT_EQ(ends, 4);
    bar.SetThumbPos(30);
    bar.SetRange(0, 50);  // the thumb follows a shrinking range
    EXPECT_EQ(bar.GetThumbPos(), 0);
    EXPECT_EQ(bar.GetRangeMax(), 50);
    bar.Enable(false);
    EXPECT_FALSE(bar.DragTo(10));
    top.Destroy();
}

}  // namespace
