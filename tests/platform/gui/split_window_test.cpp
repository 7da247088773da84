// The split window: its layout as a table, items inserted and removed by id,
// shown only while they are items, and a moved bar that changes the pixel
// item beside it and reports that item's new size.
#include "platform/gui/split_window.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gui/test_hooks.h"

namespace {

using gui::kSplitBarHeight;
using gui::kSplitItemShare;
using gui::SplitItem;
using gui::SplitPlacement;

// Works on the bare layout function, without windows: it takes the items and a height and returns
// the start and length of each. Pixel items and bars are served first, and the shares divide what
// remains in proportion to their sizes.
TEST(SplitLayout, Table) {
    const int32_t bar = kSplitBarHeight;
    struct Case {
        const char* what;
        std::vector<SplitItem> items;
        int32_t height;
        std::vector<SplitPlacement> want;
    };
    // With shares 1 and 3 and 400 left after the bar, the items get 100 and 300. With 101 left for
    // two equal shares, the first gets 50 and the last 51, so no pixel is lost. A pixel item of
    // 900 in a height of 300 is cut to what the bar leaves, and the share gets 0. At no height the
    // lengths are 0, never negative, though the second item still starts after the bar.
    const Case cases[] = {
        {"one share fills", {{1, 100, kSplitItemShare}}, 400, {{0, 400}}},
        {"share above pixels", {{1, 100, kSplitItemShare}, {2, 140, 0}}, 400, {{0, 400 - bar - 140}, {400 - 140, 140}}},
        {"pixels larger than the window", {{1, 100, kSplitItemShare}, {2, 900, 0}}, 300, {{0, 0}, {bar, 300 - bar}}},
        {"shares divide by size", {{1, 1, kSplitItemShare}, {2, 3, kSplitItemShare}}, 400 + bar, {{0, 100}, {100 + bar, 300}}},
        {"rounding goes to the last share", {{1, 1, kSplitItemShare}, {2, 1, kSplitItemShare}}, 101 + bar, {{0, 50}, {50 + bar, 51}}},
        {"no height", {{1, 100, kSplitItemShare}, {2, 50, 0}}, 0, {{0, 0}, {bar, 0}}},
        {"none", {}, 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gui::LayoutSplitItems(c.items, c.height), c.want);
    }
}

class SplitWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        split_ = gui::SplitWindow::Create(top_, 0);
        split_.SetPosSize(0, 0, 300, 400);
        // Both children are made on the split window, which InsertItem demands, but they are not
        // items until a test inserts them.
        main_ = gui::Window::Create(gui::WindowKind::kChild, split_, 0);
        lower_ = gui::Window::Create(gui::WindowKind::kChild, split_, 0);
    }
    // Destroying the top window takes the split window with it. One test has already destroyed it
    // in a handler by now, so this call must also bear a window that is gone.
    void TearDown() override { top_.Destroy(); }

    gui::Window top_, main_, lower_;
    gui::SplitWindow split_;
};

TEST_F(SplitWindowTest, ItemsShowAndLeaveByIdAndTakeTheirPlaces) {
    // From gives an empty window when the one passed is not a split window.
    EXPECT_TRUE(gui::SplitWindow::From(top_).IsEmpty());
    ASSERT_TRUE(split_.InsertItem(1, main_, 100, kSplitItemShare));
    EXPECT_FALSE(split_.InsertItem(1, lower_, 10, 0));    // id taken
    EXPECT_FALSE(split_.InsertItem(3, main_, 10, 0));     // already an item
    EXPECT_FALSE(split_.InsertItem(4, top_, 10, 0));      // not made on the split window
    // Id 0 is refused although lower_ itself could be inserted, as the insert with id 2 below
    // shows.
    EXPECT_FALSE(split_.InsertItem(0, lower_, 10, 0));
    split_.Show();
    top_.Show();
    EXPECT_TRUE(main_.IsVisible());
    EXPECT_FALSE(lower_.IsVisible());  // not an item yet
    // A lone share fills the window, and no bar is taken off as there is no neighbour.
    EXPECT_EQ(main_.GetSize(), (gui::Size{300, 400}));

    ASSERT_TRUE(split_.InsertItem(2, lower_, 140, 0));
    EXPECT_TRUE(lower_.IsVisible());
    EXPECT_EQ(split_.GetItemCount(), 2);
    // With the bar 5 pixels high this is 400 - 5 - 140 = 255, so the bar ends at 260, where the
    // lower item starts.
    EXPECT_EQ(main_.GetSize(), (gui::Size{300, 400 - kSplitBarHeight - 140}));
    EXPECT_EQ(lower_.GetPos(), (gui::Point{0, 260}));
    EXPECT_EQ(lower_.GetSize(), (gui::Size{300, 140}));

    split_.RemoveItem(2);
    EXPECT_FALSE(split_.IsItem(2));
    EXPECT_FALSE(lower_.IsVisible());
    EXPECT_FALSE(lower_.IsEmpty());  // hidden, not destroyed
    // The share takes back both the 140 pixels and the bar.
    EXPECT_EQ(main_.GetSize(), (gui::Size{300, 400}));
}

TEST_F(SplitWindowTest, MovedBarResizesPixelItemAndReportsIt) {
    ASSERT_TRUE(split_.InsertItem(1, main_, 100, kSplitItemShare));
    ASSERT_TRUE(split_.InsertItem(2, lower_, 140, 0));
    std::vector<std::pair<uint16_t, int32_t>> told;
    split_.SetSplitHandler([&](uint16_t id, int32_t size) { told.emplace_back(id, size); });

    // Bar 0 is the one under the first item. The pixel item lies below it, so a move of -60 adds:
    // 140 + 60 = 200.
    ASSERT_TRUE(gui::test::MoveSplit(split_, 0, -60));  // up: the lower item grows
    EXPECT_EQ(split_.GetItemSize(2), 200);
    EXPECT_EQ(lower_.GetSize().height, 200);
    // The move is cut at the window's end: the item stops at 0 instead of going negative, and 0 is
    // also the size reported.
    ASSERT_TRUE(gui::test::MoveSplit(split_, 0, 1000));  // past the end: nothing left below
    EXPECT_EQ(split_.GetItemSize(2), 0);
    EXPECT_EQ(told, (std::vector<std::pair<uint16_t, int32_t>>{{2, 200}, {2, 0}}));
    EXPECT_FALSE(gui::test::MoveSplit(split_, 1, 10));  // no bar below the last item
    EXPECT_FALSE(gui::test::MoveSplit(top_, 0, 10));
}

// The handler runs in the middle of a move and destroys the window that called it. The move must
// therefore not touch the window once the handler returns, yet still report success.
TEST_F(SplitWindowTest, HandlerMayDestroyTheWindow) {
    // This time the pixel item is above the bar, so moving down by 10 enlarges it from 140 to 150.
    ASSERT_TRUE(split_.InsertItem(1, main_, 140, 0));
    ASSERT_TRUE(split_.InsertItem(2, lower_, 100, kSplitItemShare));
    int told = 0;
    split_.SetSplitHandler([&](uint16_t id, int32_t size) {
        EXPECT_EQ(id, 1);
        EXPECT_EQ(size, 150);
        ++told;
        top_.Destroy();
    });
    ASSERT_TRUE(gui::test::MoveSplit(split_, 0, 10));
    EXPECT_EQ(told, 1);
    // A handle reads as empty once its window is gone, even when the window went along with its
    // parent.
    EXPECT_TRUE(split_.IsEmpty());
}

// Stands outside the fixture because the direction is chosen by a style given at creation, and the
// fixture creates its split window without it.
TEST(SplitWindowSideBySide, ItemsStandLeftToRightAndBarsMoveAlongTheWidth) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::SplitWindow split = gui::SplitWindow::Create(top, gui::kStyleSplitSideBySide);
    // A width of 405 leaves 400 after the 5-pixel bar, so the two equal shares are 200 each and
    // the right one starts at 205.
    split.SetPosSize(0, 0, 405, 120);
    gui::Window left = gui::Window::Create(gui::WindowKind::kChild, split, 0);
    gui::Window right = gui::Window::Create(gui::WindowKind::kChild, split, 0);
    ASSERT_TRUE(split.InsertItem(1, left, 50, kSplitItemShare));
    ASSERT_TRUE(split.InsertItem(2, right, 50, kSplitItemShare));
    top.Show();
    EXPECT_EQ(left.GetPos(), (gui::Point{0, 0}));
    EXPECT_EQ(left.GetSize(), (gui::Size{200, 120}));
    EXPECT_EQ(right.GetPos(), (gui::Point{205, 0}));
    EXPECT_EQ(right.GetSize(), (gui::Size{200, 120}));

    std::vector<std::pair<uint16_t, int32_t>> told;
    split.SetSplitHandler([&](uint16_t id, int32_t size) { told.emplace_back(id, size); });
    // Both neighbours are shares here, so both change: 200 + 50 on the left and 200 - 50 on the
    // right.
    ASSERT_TRUE(gui::test::MoveSplit(split, 0, 50));  // right: the left item grows
    EXPECT_EQ(left.GetSize().width, 250);
    EXPECT_EQ(right.GetPos().x, 255);
    // After the move a share's size is its length in pixels, 150, and no longer the 50 it was
    // inserted with.
    EXPECT_EQ(split.GetItemSize(2), 150);
    EXPECT_EQ(told, (std::vector<std::pair<uint16_t, int32_t>>{{1, 250}}));  // between shares: the first
    // No TearDown does this here, so the test destroys its own top window.
    top.Destroy();
}

}  // namespace
