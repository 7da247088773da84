// The colour list box keeps each entry's colour with its text; the colour
// value set keeps its cells by id, selects them as a user would and tells
// only a user's choice to its handler.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/color_list_box.h"
#include "platform/gui/color_value_set.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

class ColorControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    }
    void TearDown() override { top_.Destroy(); }

    gui::Window top_;
};

TEST_F(ColorControlsTest, ColorListEntriesKeepTheirColoursWhereverInserted) {
    gui::ColorListBox list = gui::ColorListBox::Create(top_, gui::kStyleDropDown);
    ASSERT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.InsertEntry(0xFF0000, "Red"), 0);
    EXPECT_EQ(list.InsertEntry(0x0000FF, "Blue"), 1);
    EXPECT_EQ(list.InsertEntry(0x00FF00, "Green", 1), 1);
    EXPECT_EQ(list.AsList().GetEntry(1), "Green");
    EXPECT_EQ(list.GetEntryColor(0), 0xFF0000U);
    EXPECT_EQ(list.GetEntryColor(1), 0x00FF00U);
    EXPECT_EQ(list.GetEntryColor(2), 0x0000FFU);
    EXPECT_EQ(list.GetEntryColor(3), 0U);
    list.AsList().RemoveEntry(0);
    EXPECT_EQ(list.GetEntryColor(0), 0x00FF00U);
    // A plain list box is no colour list.
    EXPECT_TRUE(gui::ColorListBox::From(gui::ListBox::Create(top_, 0)).IsEmpty());
}

TEST_F(ColorControlsTest, ValueSetCellsByIdAndAUsersPick) {
    gui::ColorValueSet set = gui::ColorValueSet::Create(top_, 0x10000);
    ASSERT_FALSE(set.IsEmpty());
    set.SetColCount(8);
    set.SetLineCount(2);
    EXPECT_EQ(set.GetColCount(), 8);
    EXPECT_EQ(set.GetLineCount(), 2);
    EXPECT_TRUE(set.InsertItem(5, 0x800000));
    EXPECT_TRUE(set.InsertItem(1, 0x000000));
    EXPECT_FALSE(set.InsertItem(5, 0x123456));  // id taken
    EXPECT_FALSE(set.InsertItem(0, 0x123456));
    EXPECT_EQ(set.GetItemCount(), 2);
    EXPECT_EQ(set.GetItemId(1), 1);
    EXPECT_EQ(set.GetItemColor(5), 0x800000U);

    int heard = 0;
    set.SetSelectHandler([&] { ++heard; });
    set.SelectItem(5);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(set.GetSelectItemId(), 5);
    EXPECT_TRUE(set.Pick(1));  // black: id 1, colour 0
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(set.GetSelectItemId(), 1);
    EXPECT_FALSE(set.Pick(9));
    set.Enable(false);
    EXPECT_FALSE(set.Pick(5));
    EXPECT_EQ(set.GetSelectItemId(), 1);
    EXPECT_TRUE(gui::ColorValueSet::From(top_).IsEmpty());
}

}  // namespace
