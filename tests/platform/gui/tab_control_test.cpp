// Tab controls: pages by id in the page area, the current one, and an
// activation handler that hears only the user.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/tab_control.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

// Drives tab controls made on a shown top window, which TearDown destroys. A page is built in two
// steps: InsertPage registers its id and label, then SetTabPage attaches a window created on the
// control. The current page changes by two routes: SetCurPageId switches without calling a
// handler, while ActivatePage stands for the user, asks the deactivate handler first and tells the
// activate handler only when the page really changes.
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
    // 0 means no current page, which is why InsertPage refuses it as an id below.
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
    // Positions count from 0, so position 2 holds the page with id 3.
    EXPECT_EQ(tabs.GetPageId(2), 3);
    EXPECT_EQ(tabs.GetPageText(1), "~Page");

    const gui::Size area = tabs.GetPageSize();
    EXPECT_GT(area.width, 250);
    EXPECT_LT(area.width, 300);
    EXPECT_GT(area.height, 130);
    EXPECT_LT(area.height, 200);  // the tabs take their row
    // The flag limits the call to the height, so the zeros for the other values are ignored. The
    // page area gains exactly the 50 added, as the row of tabs keeps its height.
    tabs.SetPosSize(0, 0, 0, 250, gui::kPosSizeHeight);
    EXPECT_EQ(tabs.GetPageSize().height, area.height + 50);

    int activations = 0;
    tabs.SetActivateHandler([&] { ++activations; });
    // The first page inserted became current by itself.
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

TEST_F(TabControlTest, DeactivationMayKeepThePage) {
    gui::TabControl tabs = gui::TabControl::Create(top_, 0);
    // These pages get no window; ids alone are enough to switch between them.
    for (uint16_t id : {1, 2, 3}) ASSERT_TRUE(tabs.InsertPage(id, "Page"));
    std::vector<uint16_t> asked;  // the page current while asked
    bool leave = false;
    int activations = 0;
    tabs.SetActivateHandler([&] { ++activations; });
    // The handler runs before the switch, so it still sees the page being left. Returning false
    // keeps that page.
    tabs.SetDeactivateHandler([&] {
        asked.push_back(tabs.GetCurPageId());
        return leave;
    });
    // True although the switch was refused: the result does not say whether the page changed, so
    // GetCurPageId has to be asked.
    EXPECT_TRUE(tabs.ActivatePage(2));
    EXPECT_EQ(tabs.GetCurPageId(), 1);  // kept
    EXPECT_EQ(activations, 0);
    leave = true;
    EXPECT_TRUE(tabs.ActivatePage(3));
    EXPECT_EQ(tabs.GetCurPageId(), 3);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(asked, (std::vector<uint16_t>{1, 1}));
    // The program's own switch asks nothing.
    tabs.SetCurPageId(1);
    // Still the two entries from the ActivatePage calls.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(static_cast<bool>(tabs.GetActivateHandler()));
}

}  // namespace
