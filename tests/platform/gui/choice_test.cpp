// Choice controls: radio groups, click handlers that hear only the user,
// list selections and the combo box's joined entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/check_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/list_box.h"
#include "platform/gui/radio_button.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

class ChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    }
    void TearDown() override { top_.Destroy(); }

    std::string Checked(const std::vector<gui::RadioButton>& buttons) const {
        std::string marks;
        for (const gui::RadioButton& b : buttons) marks += b.IsChecked() ? '1' : '0';
        return marks;
    }

    gui::Window top_;
};

TEST_F(ChoiceTest, CheckingARadioButtonUnchecksOnlyTheOthersOfItsGroup) {
    // Two groups in one parent: 0-2 and 3-4; a third in another parent.
    std::vector<gui::RadioButton> b;
    for (int i = 0; i < 5; ++i) b.push_back(gui::RadioButton::Create(top_, i == 0 || i == 3 ? gui::kStyleGroupStart : 0));
    gui::Window inner = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    gui::RadioButton other = gui::RadioButton::Create(inner, 0);  // no group start: still its parent's first
    other.SetChecked(true);

    b[0].SetChecked(true);
    b[4].SetChecked(true);
    EXPECT_EQ(Checked(b), "10001");
    b[1].SetChecked(true);
    EXPECT_EQ(Checked(b), "01001");
    int clicks = 0;
    b[3].SetClickHandler([&] { ++clicks; });
    b[3].Click();
    EXPECT_EQ(Checked(b), "01010");
    b[3].Click();  // a click never unchecks
    EXPECT_EQ(Checked(b), "01010");
    EXPECT_EQ(clicks, 2);
    b[1].SetChecked(false);  // the program may uncheck
    EXPECT_EQ(Checked(b), "00010");
    EXPECT_TRUE(other.IsChecked());
    EXPECT_EQ(b[1].GetGroup().size(), 3u);
    EXPECT_EQ(b[4].GetGroup().size(), 2u);
    EXPECT_EQ(clicks, 2);  // the program's changes call no handler
}

TEST_F(ChoiceTest, ACheckBoxHandlerRunsAfterTheUsersClickOnly) {
    gui::CheckBox box = gui::CheckBox::Create(top_, 0);
    std::vector<uint16_t> seen;
    box.SetClickHandler([&] { seen.push_back(box.GetState()); });
    box.SetChecked(true);
    box.Click();
    box.Click();
    EXPECT_EQ(seen, (std::vector<uint16_t>{0, 1}));
    box.Enable(false);
    box.Click();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(gui::CheckBox::From(top_).IsEmpty());  // not a check box
}

TEST_F(ChoiceTest, ListEntriesByPositionAndTextWithOneOrManySelected) {
    for (uint32_t style : {0u, gui::kStyleDropDown}) {
        SCOPED_TRACE(style);
        gui::ListBox list = gui::ListBox::Create(top_, style);
        EXPECT_EQ(list.InsertEntry("b"), 0);
        EXPECT_EQ(list.InsertEntry("a", 0), 0);
        EXPECT_EQ(list.InsertEntry("c", 100), 2);
        EXPECT_EQ(list.GetEntryCount(), 3);
        EXPECT_EQ(list.GetEntry(1), "b");
        EXPECT_EQ(list.GetEntryPos("c"), 2);
        EXPECT_EQ(list.GetEntryPos("z"), gui::kListNone);
        EXPECT_EQ(list.GetSelectEntryCount(), 0);
        EXPECT_EQ(list.GetSelectEntry(), "");
        int picks = 0;
        list.SetSelectHandler([&] { ++picks; });
        list.SelectEntry("b");
        list.SelectEntryPos(2);
        EXPECT_EQ(list.GetSelectEntryCount(), 1);
        EXPECT_EQ(list.GetSelectEntry(), "c");
        list.SelectEntry("z");  // unknown: nothing changes
        EXPECT_EQ(list.GetSelectEntry(), "c");
        EXPECT_EQ(picks, 0);
        EXPECT_TRUE(list.Pick("a"));
        EXPECT_EQ(list.GetSelectEntry(), "a");
        EXPECT_EQ(picks, 1);
        list.RemoveEntry(0);
        EXPECT_EQ(list.GetEntry(0), "b");
        EXPECT_EQ(picks, 1);  // the selected entry went by the program's hand
        list.Clear();
        EXPECT_EQ(list.GetEntryCount(), 0);
    }
    gui::ListBox many = gui::ListBox::Create(top_, 0);
    for (const char* e : {"x", "y", "z"}) many.InsertEntry(e);
    many.SetOption(true);
    many.SelectEntry("z");
    many.SelectEntry("x");
    EXPECT_EQ(many.GetSelectEntryCount(), 2);
    EXPECT_EQ(many.GetSelectEntry(0), "x");
    EXPECT_EQ(many.GetSelectEntry(1), "z");
    many.SelectEntry("x", false);
    EXPECT_EQ(many.GetSelectEntry(0), "z");
    many.SetNoSelection();
    EXPECT_EQ(many.GetSelectEntryPos(0), gui::kListNone);
}

TEST_F(ChoiceTest, AMultiEntryComboJoinsPickedEntriesWithItsSeparator) {
    gui::ComboBox combo = gui::ComboBox::Create(top_, 0);
    for (const char* e : {"Work", "Home", "Travel"}) combo.InsertEntry(e);
    EXPECT_EQ(combo.GetText(), "");  // entries are no choice
    EXPECT_TRUE(combo.PickEntry(1));
    EXPECT_EQ(combo.GetText(), "Home");
    EXPECT_TRUE(combo.PickEntry(0));
    EXPECT_EQ(combo.GetText(), "Work");

    combo.SetMultiEntry(true);
    combo.SetText("");
    for (uint16_t pos : {2, 0, 2}) EXPECT_TRUE(combo.PickEntry(pos));
    EXPECT_EQ(combo.GetText(), "Travel,Work");
    combo.SetSeparator(';');
    combo.SetText("Home");
    EXPECT_TRUE(combo.PickEntry(2));
    EXPECT_EQ(combo.GetText(), "Home;Travel");
    EXPECT_FALSE(combo.PickEntry(3));
    EXPECT_EQ(combo.GetEntryPos("Travel"), 2);
    combo.RemoveEntry(0);
    EXPECT_EQ(combo.GetEntry(0), "Home");
    EXPECT_EQ(combo.GetText(), "Home;Travel");
}

// A drop-down box placed as tall as its open list is still drawn one line
// tall (a taller one would cover the controls below it); a plain list box
// takes the whole height.
TEST_F(ChoiceTest, DropDownBoxesAreDrawnOneLineTallWhateverTheyAreGiven) {
    const struct {
        const char* what;
        gui::WindowKind kind;
        uint32_t style;
        bool dropsDown;
    } kCases[] = {
        {"drop-down list", gui::WindowKind::kListBox, gui::kStyleDropDown, true},
        {"combo box", gui::WindowKind::kComboBox, gui::kStyleDropDown, true},
        {"list", gui::WindowKind::kListBox, 0, false},
    };
    const int32_t line = 40;  // any one line of the test font fits here
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        gui::Window box = gui::Window::Create(c.kind, top_, c.style);
        box.SetPosSize(0, 10, 120, 140);
        if (c.dropsDown) {
            EXPECT_GT(box.GetSize().height, 0);
            EXPECT_LT(box.GetSize().height, line);
            box.SetPosSize(0, 10, 120, 8);
            EXPECT_EQ(box.GetSize().height, 8) << "a smaller height is kept";
        } else {
            EXPECT_EQ(box.GetSize().height, 140);
        }
        if (c.kind == gui::WindowKind::kListBox) {
            gui::ListBox list = gui::ListBox::From(box);
            list.SetDropDownHeight(140);
            EXPECT_EQ(list.GetDropDownHeight(), c.dropsDown ? 140 : 0);
        } else {
            gui::ComboBox combo = gui::ComboBox::From(box);
            combo.SetDropDownHeight(140);
            EXPECT_EQ(combo.GetDropDownHeight(), 140);
        }
        box.Destroy();
    }
}

// The open list of a drop-down list shows below its field, as many entries
// as its drop-down height leaves room for with a scroll bar for the rest,
// and a click on an entry picks that entry.
TEST_F(ChoiceTest, ADropDownListOpensBelowItsFieldScrollsAndPicksTheEntryClicked) {
    const char* const kEntries[] = {"0 minutes", "5 minutes", "10 minutes", "15 minutes",
                                    "30 minutes", "1 hour", "2 hours", "1 day"};
    top_.SetPosSize(0, 0, 300, 300);
    top_.Show();
    gui::ListBox list = gui::ListBox::Create(top_, gui::kStyleDropDown);
    list.SetPosSize(10, 40, 120, 24);
    list.Show();
    for (const char* entry : kEntries) (void)list.InsertEntry(entry);
    list.SelectEntryPos(1);
    std::vector<std::string> picked;
    list.SetSelectHandler([&] { picked.push_back(list.GetSelectEntry()); });
    const int32_t field = list.GetSize().height;
    list.SetDropDownHeight(field + 5 * field);  // room for about five entries

    gui::test::DropDownShown shown;
    ASSERT_TRUE(gui::test::ShowDropDown(list, shown));
    EXPECT_GE(shown.list.top, shown.field.bottom) << "the list covers its field";  // sharing at most the edge
    EXPECT_GE(shown.rows, 3u);
    EXPECT_LT(shown.rows, 8u);
    EXPECT_TRUE(shown.scrolls) << shown.rows << " of 8 entries without a scroll bar";
    ASSERT_TRUE(gui::test::ClickShownEntry(list, 4));
    EXPECT_EQ(list.GetSelectEntry(), "30 minutes");
    EXPECT_EQ(picked, std::vector<std::string>{"30 minutes"});
}

// A drop-down list in a narrow cell opens as wide as its widest entry, so
// no entry shows cut; with and without a scroll bar.
TEST_F(ChoiceTest, ANarrowDropDownListOpensWideEnoughForItsWidestEntry) {
    const char* const kEntries[] = {"Needs action", "Accepted", "Declined", "Tentative", "Delegated", "Canceled"};
    top_.SetPosSize(0, 0, 300, 300);
    top_.Show();
    for (const int32_t rows : {2, 10}) {
        SCOPED_TRACE(rows);
        gui::ListBox list = gui::ListBox::Create(top_, gui::kStyleDropDown);
        list.SetPosSize(10, 40, 40, 24);
        list.Show();
        for (const char* entry : kEntries) (void)list.InsertEntry(entry);
        const int32_t field = list.GetSize().height;
        list.SetDropDownHeight(field + rows * field);
        gui::test::DropDownShown shown;
        ASSERT_TRUE(gui::test::ShowDropDown(list, shown));
        EXPECT_GT(shown.widest, 40);
        EXPECT_GE(shown.rowWidth, shown.widest) << shown.rows << " rows shown";
        EXPECT_GE(shown.list.left, 0);
        ASSERT_TRUE(gui::test::ClickShownEntry(list, 0));
        EXPECT_EQ(list.GetSelectEntry(), "Needs action");
    }
}

}  // namespace
