// Tool boxes: items by id, one per line after each break, checked states
// the program sets, help ids, and a select handler that hears the user.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/test_hooks.h"
#include "platform/gui/tool_box.h"
#include "platform/gui/window.h"

namespace {

TEST(ToolBoxTest, ItemsWithBreaksCheckedStatesAndHelpIds) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::ToolBox box = gui::ToolBox::Create(top, 0);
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
    EXPECT_EQ(box.CalcWindowSize(0), (gui::Size{}));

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
    EXPECT_TRUE(box.SelectItem(3));
    box.RemoveItem(3);
    EXPECT_EQ(box.GetCurItemId(), 0);
    EXPECT_EQ(box.GetItemCount(), 2);

    // As a block every line is as wide as the widest button.
    EXPECT_LT(box.CalcWindowSize(1).width, box.CalcWindowSize(2).width);
    box.SetAlign(gui::kToolBoxAlignBlock);
    EXPECT_EQ(box.GetAlign(), gui::kToolBoxAlignBlock);
    EXPECT_EQ(box.CalcWindowSize(1).width, box.CalcWindowSize(2).width);
    top.Destroy();
}

}  // namespace
