// The split window of nested sets: members placed across or down each set,
// fixed ones keeping their size, a removed set taking its members, and bar
// drags reported only once the owner asks for them.
#include "platform/gui/split_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/gui/test_hooks.h"

namespace {

using gui::kSplitAppend;
using gui::kSplitBarHeight;
using gui::kSplitItemShare;
using gui::kSplitSetAcross;
using gui::SplitArea;
using gui::SplitTree;

// Search pane above; below it the events left of a fixed column holding a
// fixed calendar above a task list.
SplitTree MakePanes() {
    // Parents go in before their members, since an insert into an id that is no set is refused.
    // Parent 0 is the root, which exists from the start.
    SplitTree tree;
    EXPECT_TRUE(tree.InsertSet(1, 0, 100, kSplitItemShare | kSplitSetAcross));
    EXPECT_TRUE(tree.InsertItem(7, 1, 100, kSplitItemShare, 0));
    // Without kSplitItemShare the 200 is a width in pixels, and without kSplitSetAcross the
    // members of this set stand one below the other. No position is given, so it follows item 7.
    EXPECT_TRUE(tree.InsertSet(3, 1, 200, 0));
    EXPECT_TRUE(tree.InsertItem(4, 3, 150, 0, 0));
    EXPECT_TRUE(tree.InsertItem(5, 3, 100, kSplitItemShare));
    // Inserted last but at position 0, so it stands ahead of set 1 in the root and the search pane
    // ends up on top.
    EXPECT_TRUE(tree.InsertItem(2, 0, 120, 0, 0));
    return tree;
}

TEST(SplitTree, NestedSetsPlaceTheirMembers) {
    const SplitTree tree = MakePanes();
    EXPECT_EQ(tree.Describe(), "2, set 1 {7, set 3 {4, 5}}");
    std::map<uint16_t, SplitArea> at;
    std::vector<gui::SplitTreeBar> bars;
    tree.Layout({1000, 800}, at, bars);
    const int32_t bar = kSplitBarHeight;
    // Item 2 keeps its 120 pixels and one bar follows; set 1, the root's only share, gets what is
    // left of the 800.
    const int32_t below = 120 + bar;
    const int32_t rest = 800 - below;
    struct Want {
        uint16_t id;
        SplitArea area;
    };
    // Places are relative to the whole window, not to the enclosing set: items 4 and 5 start at x
    // 800 like their set 3. The room for a bar comes out of the sharing member, so item 7 is 1000
    // - bar - 200 wide while the column keeps its 200.
    const Want wants[] = {
        {2, {{0, 0}, {1000, 120}}},
        {1, {{0, below}, {1000, rest}}},
        {7, {{0, below}, {1000 - bar - 200, rest}}},
        {3, {{1000 - 200, below}, {200, rest}}},
        {4, {{1000 - 200, below}, {200, 150}}},
        {5, {{1000 - 200, below + 150 + bar}, {200, rest - 150 - bar}}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.id);
        // Indexing the map makes an empty area for an id that Layout left out, and the size check
        // then fails for it.
        EXPECT_EQ(at[w.id].pos, w.area.pos);
        EXPECT_EQ(at[w.id].size, w.area.size);
    }
    // Each set has one bar fewer than it has members: one each for the root, set 1 and set 3. The
    // bars of an outer set come before those of the set nested in it, an order the move test below
    // relies on.
    ASSERT_EQ(bars.size(), 3u);  // under the search, beside the events, under the calendar
    EXPECT_FALSE(bars[0].across);
    EXPECT_TRUE(bars[1].across);
    EXPECT_FALSE(bars[2].across);
}

TEST(SplitTree, InsertsAndRemovalsFollowTheSets) {
    SplitTree tree = MakePanes();
    EXPECT_FALSE(tree.InsertItem(4, 3, 10, 0)) << "taken";
    // Items and sets share one range of ids, so 4 is found but cannot take members.
    EXPECT_FALSE(tree.InsertItem(9, 4, 10, 0)) << "into an item";
    EXPECT_FALSE(tree.InsertItem(9, 8, 10, 0)) << "into no set";
    EXPECT_FALSE(tree.InsertItem(0, 0, 10, 0)) << "the root's id";
    EXPECT_TRUE(tree.IsPresent(0));
    // The result names the items that went with the set, not the set itself.
    EXPECT_EQ(tree.Remove(3), (std::vector<uint16_t>{4, 5}));
    EXPECT_FALSE(tree.IsPresent(4));
    // Also shows that the refused inserts above left nothing behind: there is no 9 in the tree.
    EXPECT_EQ(tree.Describe(), "2, set 1 {7}");
    EXPECT_TRUE(tree.Remove(3).empty()) << "gone already";
    EXPECT_TRUE(tree.Remove(0).empty()) << "the root stays";
    // A removed id may be used again. The new set 3 starts empty; its former members do not come
    // back.
    EXPECT_TRUE(tree.InsertSet(3, 1, 200, 0, kSplitAppend));
    EXPECT_EQ(tree.Describe(), "2, set 1 {7, set 3 {}}");
    EXPECT_EQ(tree.GetSize(3), 200);
}

TEST(SplitTree, BarMovesResizeTheFixedMember) {
    SplitTree tree = MakePanes();
    std::map<uint16_t, SplitArea> at;
    std::vector<gui::SplitTreeBar> bars;
    tree.Layout({1000, 800}, at, bars);
    // Left of the column: the column is the fixed one and grows.
    EXPECT_EQ(tree.MoveBar(bars[1], -40, {1000, 800}), 3);
    // The column lies right of the bar, so a move to the left widens it: 200 + 40. MoveBar returns
    // the id of the member it resized.
    EXPECT_EQ(tree.GetSize(3), 240);
    // Under the calendar: the calendar grows, the list shares the rest.
    EXPECT_EQ(tree.MoveBar(bars[2], 30, {1000, 800}), 4);
    // Item 4 lies above its bar, so here a move down adds: 150 + 30.
    EXPECT_EQ(tree.GetSize(4), 180);
    // The size of a sharing member is its weight, not its pixels, so it stays 100 although the
    // list got shorter.
    EXPECT_EQ(tree.GetSize(5), 100);
}

class SplitTreeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        split_ = std::make_unique<gui::SplitTreeWindow>(top_, 0);
        gui::Window(split_->GetWindow()).SetPosSize(0, 0, 600, 400);
        top_.SetPosSize(0, 0, 600, 400);
        top_.Show();
        gui::Window(split_->GetWindow()).Show();
        // The panes are made on the split window, as an insert refuses any other window. They are
        // not shown here, so what makes them visible in a test is becoming an item.
        for (gui::Window& pane : panes_) pane = gui::Window::Create(gui::WindowKind::kChild, split_->GetWindow(), 0);
    }
    void TearDown() override {
        // The split window's owner goes first, while the parent it was made on still stands.
        split_.reset();
        top_.Destroy();
    }

    gui::Window top_;
    std::unique_ptr<gui::SplitTreeWindow> split_;
    gui::Window panes_[3];
};

TEST_F(SplitTreeWindowTest, ItemWindowsShowWhileItemsAndFillTheirPlaces) {
    ASSERT_TRUE(split_->InsertSet(1, 0, 100, kSplitItemShare | kSplitSetAcross));
    ASSERT_TRUE(split_->InsertItem(7, 1, panes_[0], 100, kSplitItemShare));
    ASSERT_TRUE(split_->InsertItem(3, 1, panes_[1], 150, 0));
    EXPECT_FALSE(split_->InsertItem(8, 1, panes_[1], 150, 0)) << "an item already";
    EXPECT_FALSE(split_->InsertItem(8, 1, top_, 150, 0)) << "no child of the split window";
    EXPECT_TRUE(panes_[0].IsVisible());
    // The fixed item keeps its 150 at the right edge, and has the full height because set 1 places
    // its members across.
    EXPECT_EQ(panes_[1].GetPos(), (gui::Point{600 - 150, 0}));
    EXPECT_EQ(panes_[1].GetSize(), (gui::Size{150, 400}));
    EXPECT_EQ(split_->GetArea(1).size, (gui::Size{600, 400}));
    // Removing the set removes both items in it and hides their windows. An id that is gone then
    // has an empty area.
    split_->Remove(1);
    EXPECT_FALSE(panes_[0].IsVisible());
    EXPECT_FALSE(panes_[1].IsVisible());
    EXPECT_FALSE(split_->IsPresent(7));
    EXPECT_EQ(split_->GetArea(7).size, (gui::Size{}));
}

TEST_F(SplitTreeWindowTest, DragsAreReportedOnceAskedFor) {
    ASSERT_TRUE(split_->InsertSet(1, 0, 100, kSplitItemShare | kSplitSetAcross));
    ASSERT_TRUE(split_->InsertItem(7, 1, panes_[0], 100, kSplitItemShare));
    ASSERT_TRUE(split_->InsertItem(3, 1, panes_[1], 150, 0));
    std::vector<std::pair<uint16_t, int32_t>> heard;
    split_->SetMoveHandler([&](uint16_t id, int32_t size) { heard.emplace_back(id, size); });
    // The arguments are the set, the bar's index in it and the distance. Item 3 grows from 150 to
    // 160 even though nobody is told: reporting and resizing are separate.
    ASSERT_TRUE(split_->DragBar(1, 0, -10));
    EXPECT_TRUE(heard.empty()) << "not before the owner asks";
    EXPECT_EQ(split_->GetSize(3), 160);
    split_->ReportMoves(true);
    // A user drag of the bar with the mouse.
    const int32_t barX = 600 - 160 - kSplitBarHeight + 1;
    gui::test::SendMouse(split_->GetWindow(), gui::EventKind::kMouseButtonDown, {barX, 50}, gui::kMouseLeft);
    // The release is 80 pixels left of the press, so item 3 goes from 160 to 240. No move event is
    // sent between; the release alone settles the size, with one report.
    gui::test::SendMouse(split_->GetWindow(), gui::EventKind::kMouseButtonUp, {barX - 80, 50}, gui::kMouseLeft);
    EXPECT_EQ(heard, (std::vector<std::pair<uint16_t, int32_t>>{{3, 240}}));
    EXPECT_EQ(panes_[1].GetSize().width, 240);
    EXPECT_FALSE(split_->DragBar(1, 1, 5)) << "no such bar";
}

}  // namespace
