// The scroll window: bars only where the content does not fit, the corner
// box when both are there, scrolling kept inside the content, and only the
// strip a scroll uncovers painted again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/TwScrollWindow.h"
#include "platform/gui/event.h"
#include "platform/gui/invalidation_log.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/forms/form_test_support.h"

namespace {

// Sets up a 200 x 200 scroll window with bars 16 pixels thick, the numbers behind the sizes in the
// tests. The top window stays hidden.
class TwScrollWindowTest : public form_test::FormTest {
protected:
    void SetUp() override {
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        scroll_ = std::make_unique<TwScrollWindow>(top_, 0, TwScrollWindow::kMoveChildren | 0x1);
        scroll_->SetBarSize(16);
        scroll_->GetWindow().SetPosSize(0, 0, 200, 200);
    }
    void TearDown() override {
        // The scroll window sits inside top_, so it is deleted before its parent window is
        // destroyed.
        scroll_.reset();
        top_.Destroy();
    }

    gui::Window top_;
    std::unique_ptr<TwScrollWindow> scroll_;
};

TEST_F(TwScrollWindowTest, BarsAppearOnlyWhereTheContentDoesNotFit) {
    // One bar can bring on the other. In the last case 300 is too wide, so a horizontal bar takes
    // 16 of the height; the 190 high content would fit in 200 but not in the remaining 184, and
    // the vertical bar appears too.
    const struct {
        gui::Size content;
        bool horizontal, vertical;
        gui::Size client;
    } kCases[] = {
        {{150, 150}, false, false, {200, 200}},
        {{300, 100}, true, false, {200, 184}},
        {{100, 300}, false, true, {184, 200}},
        {{300, 190}, true, true, {184, 184}},
    };
    for (const auto& c : kCases) {
        // Puts both sizes into one number: 300 x 190 shows as 300190.
        SCOPED_TRACE(c.content.width * 1000 + c.content.height);
        scroll_->SetContentSize(c.content, true);
        EXPECT_EQ(scroll_->IsBarShown(false), c.horizontal);
        EXPECT_EQ(scroll_->IsBarShown(true), c.vertical);
        EXPECT_EQ(scroll_->GetClientWindow().GetSize(), c.client);
        // A window counts as visible only together with its top window, hence the last condition.
        EXPECT_EQ(scroll_->GetCornerBox().IsVisible(), c.horizontal && c.vertical && top_.IsVisible());
        if (c.horizontal && c.vertical) {
            EXPECT_EQ(scroll_->GetCornerBox().GetPos(), (gui::Point{184, 184}));
        }
    }
    scroll_->SetContentSize({300, 100}, true);
    const gui::ScrollBar& bar = scroll_->GetBar(false);
    EXPECT_EQ(bar.GetRangeMin(), 0);
    EXPECT_EQ(bar.GetRangeMax(), 300);
    // The range is the content's width and the visible part the client's. With no vertical bar
    // beside it, the bar runs the full 200 along the bottom, at 200 - 16 = 184.
    EXPECT_EQ(bar.GetVisibleSize(), 200);
    EXPECT_EQ(bar.GetPos(), (gui::Point{0, 184}));
    EXPECT_EQ(bar.GetSize(), (gui::Size{200, 16}));
}

TEST_F(TwScrollWindowTest, ScrollingStopsAtTheContentsEnds) {
    scroll_->SetContentSize({100, 1000}, true);
    scroll_->ScrollBy(0, 1000);
    // The origin is where the content's top left corner lies in the client window, so scrolling
    // down makes it negative. The furthest it goes is 200 - 1000 = -800, and the thumb shows the
    // same distance as a positive number.
    EXPECT_EQ(scroll_->GetOrigin(), (gui::Point{0, -800}));
    EXPECT_EQ(scroll_->GetBar(true).GetThumbPos(), 800);
    scroll_->ScrollBy(0, -300);
    EXPECT_EQ(scroll_->GetOrigin().y, -500);
    // From -500 this would move the origin to 4500; it stops at 0, the start of the content.
    scroll_->ScrollBy(0, -5000);
    EXPECT_EQ(scroll_->GetOrigin().y, 0);
    scroll_->ScrollBy(50, 0);  // fits across: the origin stays
    EXPECT_EQ(scroll_->GetOrigin().x, 0);
}

TEST_F(TwScrollWindowTest, EnlargingAtTheRightEndKeepsNoEmptyBand) {
    scroll_->SetContentSize({300, 100}, true);
    scroll_->ScrollBy(500, 0);
    EXPECT_EQ(scroll_->GetOrigin().x, -100);
    scroll_->GetWindow().SetPosSize(0, 0, 250, 200);
    // Called by hand because the top window is hidden and hidden windows hear no resizes.
    scroll_->Resize();
    // At a width of 250 the furthest origin is 250 - 300 = -50. Keeping -100 would leave 50 empty
    // pixels on the right.
    EXPECT_EQ(scroll_->GetOrigin().x, -50);
}

TEST_F(TwScrollWindowTest, ChildrenMoveAlongWithTheOrigin) {
    gui::Window child = gui::Window::Create(gui::WindowKind::kChild, scroll_->GetClientWindow(), 0);
    child.SetPosSize(10, 50, 80, 600);
    scroll_->SetContentSize({100, 650}, true);
    int ended = 0;
    // Counts ended scrolls. Neither ScrollBy call below adds to it; only the drag does.
    scroll_->SetScrollLink([&](TwScrollWindow&) { ++ended; });
    scroll_->ScrollBy(0, 20);
    EXPECT_EQ(child.GetPos(), (gui::Point{10, 30}));
    EXPECT_EQ(child.GetSize(), (gui::Size{80, 600}));
    scroll_->ScrollBy(0, 400);  // a whole page: the window is repainted, the child still moves
    // 20 and 400 add up to 420, still within the 650 - 200 = 450 that can be scrolled, so the
    // child goes from 50 to -370.
    EXPECT_EQ(child.GetPos(), (gui::Point{10, -370}));
    // GetBar gives a const reference, so the drag is made on a copy, which still moves the real
    // bar.
    gui::ScrollBar bar = scroll_->GetBar(true);
    ASSERT_TRUE(bar.DragTo(100));  // the user's drag scrolls and then ends
    EXPECT_EQ(scroll_->GetOrigin().y, -100);
    // DragTo sets a position rather than adding to the old one: 50 - 100 = -50.
    EXPECT_EQ(child.GetPos(), (gui::Point{10, -50}));
    EXPECT_EQ(ended, 1);
}

TEST_F(TwScrollWindowTest, AScrollRepaintsOnlyTheStripItUncovered) {
    gui::Window child = gui::Window::Create(gui::WindowKind::kChild, scroll_->GetClientWindow(), 0);
    child.SetPosSize(10, 50, 80, 600);
    scroll_->SetContentSize({400, 650}, true);
    const gui::Window client = scroll_->GetClientWindow();
    const gui::Size view = client.GetOutputSize();  // both bars shown
    struct Case {
        int32_t dx, dy;
        gui::Rect strip;
        gui::Point child;
    };
    // The cases build on each other, as the origin is not reset between them. The child's y goes
    // 50, 30, 40 and its x then 10, -20, -15. Each strip lies on the side the content moves away
    // from: scrolling down by 20 uncovers the bottom 20 rows.
    const Case cases[] = {
        {0, 20, gui::Rect::FromPosSize({0, view.height - 20}, {view.width, 20}), {10, 30}},
        {0, -10, gui::Rect::FromPosSize({0, 0}, {view.width, 10}), {10, 40}},
        {30, 0, gui::Rect::FromPosSize({view.width - 30, 0}, {30, view.height}), {-20, 40}},
        {-5, 0, gui::Rect::FromPosSize({0, 0}, {5, view.height}), {-15, 40}},
    };
    // Started only after the content size is set, so that repaints from the setup do not count.
    gui::test::StartInvalidationLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        scroll_->ScrollBy(c.dx, c.dy);
        // Exactly one rectangle is expected; a repaint of the whole client window would fail here.
        EXPECT_EQ(gui::test::TakeInvalidations(client), std::vector<gui::Rect>{c.strip});
        EXPECT_EQ(child.GetPos(), c.child);
    }
    gui::test::StopInvalidationLog();
}

TEST_F(TwScrollWindowTest, EachWheelMovesItsOwnBarAndZoomingScrollsNothing) {
    scroll_->SetContentSize({400, 1000}, true);
    int ended = 0;
    scroll_->SetScrollLink([&](TwScrollWindow&) { ++ended; });
    const gui::Window window = scroll_->GetWindow();
    gui::test::SendWheel(window, {50, 50}, -2);  // two notches toward the user: down
    // One notch moves 16 pixels, so two make 32.
    EXPECT_EQ(scroll_->GetOrigin(), (gui::Point{0, -32}));
    gui::test::SendSideWheel(window, {50, 50}, -1);  // one notch to the right
    EXPECT_EQ(scroll_->GetOrigin(), (gui::Point{-16, -32}));
    // One call for each wheel event, not for each notch: the first event had two.
    EXPECT_EQ(ended, 2);
    gui::test::SendWheel(window, {50, 50}, -2, gui::kModControl);  // zoom
    EXPECT_EQ(scroll_->GetOrigin(), (gui::Point{-16, -32}));

    // Only the vertical bar: a sideways wheel has nothing to move.
    scroll_->SetContentSize({100, 1000}, true);
    ASSERT_FALSE(scroll_->IsBarShown(false));
    // Read after the new content size is set, since losing the horizontal bar can itself change
    // the origin.
    const gui::Point before = scroll_->GetOrigin();
    gui::test::SendSideWheel(window, {50, 50}, -1);
    EXPECT_EQ(scroll_->GetOrigin(), before);
}

TEST_F(TwScrollWindowTest, TheMiddleButtonPansAlongTheShownBars) {
    scroll_->SetContentSize({400, 1000}, true);
    int ended = 0;
    scroll_->SetScrollLink([&](TwScrollWindow&) { ++ended; });
    // The command takes the place of a real middle button press and fixes the point that the pan
    // is measured from.
    gui::CommandEvent press;
    press.code = gui::kCommandStartAutoScroll;
    press.x = press.y = 100;
    ASSERT_TRUE(gui::PassCommandTo(scroll_->GetWindow(), press));
    ASSERT_TRUE(gui::IsAutoScrolling());
    // Two steps right and one down from the press.
    ASSERT_TRUE(gui::test::StepAutoScroll({100 + gui::kAutoScrollStill + gui::kAutoScrollStepPixels + 1,
                                           100 + gui::kAutoScrollStill + 1}));
    EXPECT_EQ(scroll_->GetOrigin(), (gui::Point{-32, -16}));
    EXPECT_EQ(ended, 1);
    // Panning is a state of the GUI and not of this window, so it is ended here before the next
    // test.
    gui::EndAutoScroll();
}

}  // namespace
