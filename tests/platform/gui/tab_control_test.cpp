// Tab controls and tool boxes: pages and items by id, the current one,
// and handlers that hear only the user.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/tab_control.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/tool_box.h"
#include "platform/gui/window.h"

namespace {

class TabControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 400, 300);
        top_.Show();
    }
    void TearDown() override { top_.Destroy(); }

    gui::Window top_;
};

TEST_F(TabControlTest, PagesByIdShowTheirWindowInThePageArea) {
    gui::TabControl tabs = gui::TabControl::Create(top_, 0);
    tabs.SetPosSize(10, 10, 300, 200);
    EXPECT_EQ(tabs.GetCurPageId(), 0);
    std::vector<gui::Window> pages;
    for (uint16_t id : {1, 2, 3}) {
        ASSERT_TRUE(tabs.InsertPage(id, "~Page"));
        pages.push_back(gui::Window::Create(gui::WindowKind::kPage, tabs, 0));
        EXPECT_EQ(pages.back().GetParent(), tabs);
        tabs.SetTabPage(id, pages.back());
    }
    EXPECT_FALSE(tabs.InsertPage(2, "again"));
    EXPECT_FALSE(tabs.InsertPage(0, "none"));
    EXPECT_EQ(tabs.GetPageCount(), 3);
    EXPECT_EQ(tabs.GetPageId(2), 3);
    EXPECT_EQ(tabs.GetPageText(1), "~Page");

    const gui::Size area = tabs.GetPageSize();
    EXPECT_GT(area.width, 250);
    EXPECT_LT(area.width, 300);
    EXPECT_GT(area.height, 130);
    EXPECT_LT(area.height, 200);  // the tabs take their row
    tabs.SetPosSize(0, 0, 0, 250, gui::kPosSizeHeight);
    EXPECT_EQ(tabs.GetPageSize().height, area.height + 50);

    int activations = 0;
    tabs.SetActivateHandler([&] { ++activations; });
    EXPECT_EQ(tabs.GetCurPageId(), 1);
    tabs.SetCurPageId(2);
    EXPECT_EQ(activations, 0);
    EXPECT_TRUE(pages[1].IsVisible());
    EXPECT_FALSE(pages[0].IsVisible());
    EXPECT_TRUE(tabs.ActivatePage(3));
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(pages[2].IsVisible());
    EXPECT_FALSE(pages[1].IsVisible());
    EXPECT_EQ(tabs.GetTabPage(3), pages[2]);
    EXPECT_FALSE(tabs.ActivatePage(9));

    tabs.RemovePage(3);
    EXPECT_EQ(tabs.GetPageCount(), 2);
    EXPECT_TRUE(tabs.GetTabPage(3).IsEmpty());
}

TEST_F(TabControlTest, ToolBoxItemsWithBreaksCheckedStatesAndHelpIds) {
    gui::ToolBox box = gui::ToolBox::Create(top_, 0);
    for (uint16_t id = 1; id <= 3; ++id) {
        if (id > 1) box.InsertBreak();
        ASSERT_TRUE(box.InsertItem(id, id == 2 ? "~Week" : "Day"));
    }
    EXPECT_FALSE(box.InsertItem(2, "taken"));
    EXPECT_EQ(box.GetItemCount(), 3);
    EXPECT_EQ(box.GetItemId(1), 2);
    EXPECT_EQ(box.GetItemText(2), "~Week");
    const gui::Size one = box.CalcWindowSize(1);
    const gui::Size three = box.CalcWindowSize(3);
    EXPECT_GT(one.height, 0);
    EXPECT_EQ(three.height, 3 * one.height);  // one item per line
    EXPECT_EQ(box.CalcWindowSize(9), three);

    box.CheckItem(1);
    box.SetItemHelpId(3, 4711);
    EXPECT_EQ(box.GetItemHelpId(3), 4711u);
    std::vector<uint16_t> picked;
    box.SetSelectHandler([&] { picked.push_back(box.GetCurItemId()); });
    EXPECT_TRUE(box.SelectItem(2));
    EXPECT_FALSE(box.SelectItem(5));
    EXPECT_EQ(picked, std::vector<uint16_t>{2});
    EXPECT_TRUE(box.IsItemChecked(1));  // the program moves the mark
    EXPECT_FALSE(box.IsItemChecked(2));
    box.RemoveItem(2);
    EXPECT_EQ(box.GetCurItemId(), 0);
    EXPECT_EQ(box.GetItemCount(), 2);
}

}  // namespace
