// Tab controls: the GUI tab control over tab pages, and the horizontal tab
// control built of selectors, a line and a page stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxHTabControl.h"
#include "client/forms/FmxRadioButtonControl.h"
#include "client/forms/FmxTabControl.h"
#include "client/forms/FmxTabPageControl.h"
#include "client/forms/FmxVToolBoxControl.h"
#include "client/forms/FmxZOrderControl.h"
#include "platform/gui/radio_button.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/tool_box.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using namespace form_test;

// A tab page called name, titled title, holding an edit.
std::string TabPage(const std::string& name, const std::string& title) {
    // The edit gives the page a content with a size of its own. Its name comes from the page's, so
    // pages in one control do not hold edits of the same name.
    const std::string edit = Hex(Record(403, Named(name + "Edit") + Part({})));
    // A page record has three parts in this order: the control part with the name, the content
    // part with the edit embedded, and the page's own part with the title.
    return Hex(Record(406, Named(name) + Part({{0x0001, edit}}) + Part({{0x0001, Text(title)}, {0x0002, Word(0)}})));
}

// The list is a count word and then the page records. {"A", "B"} gives the count 2, page P1 titled
// A and page P2 titled B; the names count from 1 and do not depend on the titles.
std::string Pages(const std::vector<std::string>& titles) {
    std::string list = Word(static_cast<uint16_t>(titles.size()));
    for (size_t i = 0; i < titles.size(); ++i) list += TabPage("P" + std::to_string(i + 1), titles[i]);
    return list;
}

// The control is always called "Tabs", the name the tests look it up by; what differs between them
// goes in through own.
std::string HTab(std::map<uint16_t, std::string> own) {
    return Hex(Record(408, Named("Tabs") + Part(own)));
}

using FmxTabControlTest = LeafTest;

// Pages have both an index from 0 and an id from 1. GetPageId takes the index, GetPageText and
// GetTabPage take the id, so child 1 is page id 2.
TEST_F(FmxTabControlTest, TabsCarryThePageTitlesAndShowThePickedPage) {
    PageHarness page({Hex(Record(407, Named("Tabs") + Part({{0x0001, Pages({"One", "Two", "Three"})}})))}, nullptr);
    page.Show();
    auto* control = static_cast<FmxTabControl*>(page.Find("Tabs"));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->GetChildCount(), 3);
    gui::TabControl tabs = gui::TabControl::From(control->PeekWindow());
    ASSERT_EQ(tabs.GetPageCount(), 3);
    const char* titles[] = {"One", "Two", "Three"};
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs.GetPageId(i), i + 1);
        EXPECT_EQ(tabs.GetPageText(static_cast<uint16_t>(i + 1)), titles[i]);
    }
    // The first page is current before anything has been picked.
    binding::UString name;
    control->GetCurrentPageName(name);
    EXPECT_EQ(name, binding::UString(u"P1"));

    EXPECT_EQ(page.Set("Tabs", "2"), "");
    FmxControl* second = control->GetChild(1);
    EXPECT_EQ(tabs.GetTabPage(2), second->PeekWindow());
    EXPECT_TRUE(second->PeekWindow().IsVisible());
    // The picked page must also be fitted to the room inside the tabs, not just shown.
    EXPECT_EQ(second->GetPlacedSize(true), tabs.GetPageSize().height);
    control->GetCurrentPageName(name);
    EXPECT_EQ(name, binding::UString(u"P2"));
}

TEST_F(FmxTabControlTest, SizesAreThePagesPlusTheTabs) {
    PageHarness page({Hex(Record(407, Named("Tabs") + Part({{0x0001, Pages({"One", "Two"})}})))}, nullptr);
    FmxControl* control = page.Find("Tabs");
    // The pages lie one behind another, so the tallest minimum counts and not their sum. The
    // control has to be strictly higher than that.
    int32_t tallest = 0;
    for (int i = 0; i < control->GetChildCount(); ++i) tallest = std::max(tallest, control->GetChild(i)->GetMinSize(true));
    EXPECT_GT(control->GetMinSize(true), tallest);  // the tab row adds its height
    EXPECT_EQ(control->GetMaxSize(false), FmxControl::kUnset);  // every page grows
}

// Bit 0x0001 gives the buttons in each row. Five pages at two to a row need three rows, so six
// cells, the last one filled up without a button because a table takes whole rows only.
TEST_F(FmxTabControlTest, RadioModeBuildsAButtonTableAndLinksBeforeSwitching) {
    PageHarness page({HTab({{0x0001, Word(2)}, {0x0008, Pages({"A", "B", "C", "D", "E"})}})}, nullptr);
    auto* htab = static_cast<FmxHTabControl*>(page.Find("Tabs"));
    ASSERT_NE(htab, nullptr);
    ASSERT_EQ(htab->GetPageCount(), 5);
    const FmxTableControl* buttons = htab->GetButtonTable();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->GetColumnCount(), 2);
    EXPECT_EQ(buttons->GetRowCount(), 3);
    ASSERT_EQ(buttons->GetChildCount(), 6);
    EXPECT_EQ(static_cast<FmxCellControl*>(buttons->GetChild(5))->GetContent(), nullptr);  // the empty cell
    EXPECT_TRUE(htab->GetRadioButton(0)->IsChecked());

    // The pair {0, 2} shows the order: while the link runs, page 0 is still current and page 2 is
    // only chosen. A link can therefore still work on the page being left.
    std::vector<std::pair<uint16_t, uint16_t>> heard;  // (current, chosen) when the link ran
    htab->SetPageChangeLink([&](FmxHTabControl& h) { heard.emplace_back(h.GetCurrentPage(), h.GetChosenPage()); });
    htab->GetRadioButton(2)->PeekWindow().Click();
    EXPECT_EQ(heard, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 2}}));
    EXPECT_EQ(htab->GetCurrentPage(), 2);
    // The stack and the radio buttons have to follow the same switch, or the checked button and
    // the page shown would differ.
    EXPECT_EQ(htab->GetPageStack()->GetCurrentChild(), htab->GetPageStack()->GetChild(2));
    EXPECT_TRUE(htab->GetRadioButton(2)->IsChecked());
    EXPECT_FALSE(htab->GetRadioButton(0)->IsChecked());

    htab->SelectPage(2);  // the current page: nothing, no link
    EXPECT_EQ(heard.size(), 1u);
}

// Bit 0x0002 with the value 1 takes a tool box in place of radio buttons, and 0x0004 stacks the
// parts in one column: the selectors, the line and the page stack make the three rows.
TEST_F(FmxTabControlTest, TabBarModeSelectsByItemAndIgnoresMnemonicMarks) {
    PageHarness page({HTab({{0x0002, Word(1)}, {0x0004, Word(1)}, {0x0008, Pages({"~First", "Se~cond", "Third"})}})},
                     nullptr);
    auto* htab = static_cast<FmxHTabControl*>(page.Find("Tabs"));
    ASSERT_NE(htab->GetToolBox(), nullptr);
    EXPECT_EQ(htab->GetButtonTable(), nullptr);
    EXPECT_EQ(htab->GetColumnCount(), 1);  // stacked: selectors above the pages
    EXPECT_EQ(htab->GetRowCount(), 3);
    gui::ToolBox box = gui::ToolBox::From(htab->GetToolBox()->PeekWindow());
    // Tool box items count from 1 and pages from 0, so item 2 selects page 1.
    ASSERT_TRUE(box.SelectItem(2));
    EXPECT_EQ(htab->GetCurrentPage(), 1);
    EXPECT_TRUE(box.IsItemChecked(2));
    EXPECT_FALSE(box.IsItemChecked(1));
    EXPECT_EQ(FmxHTabControl::WithoutMarks(u"Se~cond"), binding::UString(u"Second"));
}

// Help id 7 for the third page's help key, none for the others.
class ThirdPageHelp : public FmxFormServices {
public:
    // Only the end of the key is compared, so the answer does not depend on which controls the
    // page sits in.
    uint16_t LookupHelpId(const binding::UString& key) override {
        return key.ToBytes(binding::UString::kCharsetUtf8).ends_with("FmxTabPageControl(P3)") ? 7 : 0;
    }
    uint16_t GetFirstWeekDay() override { return 1; }
    // Property texts play no part in the tab tests, so the overrides that fill a parameter leave
    // it as it came.
    void GetPropertyValueTexts(std::vector<binding::UString>&, const DataView&, const binding::UString&,
                               const binding::UString&, const binding::UString&) override {}
    void GetPropertyCodeText(binding::UString&, const DataView&, const binding::UString&, const binding::UString&,
                             uint16_t) override {}
    uint16_t GetPropertyCodeFromText(const DataView&, const binding::UString&, const binding::UString&,
                                     const binding::UString&) override {
        return 0xFFFF;
    }
    void GetPropertyValueText(binding::UString&, const DataView&, const binding::UString&, const binding::UString&,
                              const TwValueHolder&, const binding::UString&) override {}
    void GetPropertyValueFromText(TwValueHolder&, const DataView&, const binding::UString&, const binding::UString&,
                                  const binding::UString&, const binding::UString&) override {}
};

TEST_F(FmxTabControlTest, SelectorsGetTheirPagesHelpIds) {
    ThirdPageHelp help;
    // Installed before the page is built, so that the selectors find the service whenever they ask
    // for their help ids.
    FmxFormServices::Install(&help);
    for (bool tabBar : {false, true}) {
        SCOPED_TRACE(tabBar);
        // The value 0 for bit 0x0002 means radio buttons, the same as leaving the bit out.
        PageHarness page({HTab({{0x0002, Word(tabBar ? 1 : 0)}, {0x0008, Pages({"A", "B", "C"})}})}, nullptr);
        auto* htab = static_cast<FmxHTabControl*>(page.Find("Tabs"));
        if (tabBar) {
            const gui::ToolBox box = gui::ToolBox::From(htab->GetToolBox()->PeekWindow());
            // Item 3 and radio button 2 both stand for page P3, once counted from 1 and once from
            // 0. The first selector is checked too, to show that the id does not reach the others.
            EXPECT_EQ(box.GetItemHelpId(3), 7u);
            EXPECT_EQ(box.GetItemHelpId(1), 0u);
        } else {
            EXPECT_EQ(htab->GetRadioButton(2)->PeekWindow().GetHelpId(), 7u);
            EXPECT_EQ(htab->GetRadioButton(0)->PeekWindow().GetHelpId(), 0u);
        }
    }
    // The service is a local object, so it must be taken out again before it is destroyed; a later
    // test would otherwise call through a dead pointer.
    FmxFormServices::Install(nullptr);
}

// Without bit 0x0008 there are no pages, and no children are made at all. Selecting page 1 must
// leave the current page at 0, and placing the control in both directions must get along without a
// child to place.
TEST_F(FmxTabControlTest, HTabWithoutPagesShowsAndSelectsNothing) {
    PageHarness page({HTab({{0x0001, Word(2)}})}, nullptr);
    auto* htab = static_cast<FmxHTabControl*>(page.Find("Tabs"));
    ASSERT_NE(htab, nullptr);
    EXPECT_EQ(htab->GetPageCount(), 0);
    EXPECT_EQ(htab->GetChildCount(), 0);
    htab->SelectPage(1);
    EXPECT_EQ(htab->GetCurrentPage(), 0);
    htab->SetPosSize(false, 0, 100);
    htab->SetPosSize(true, 0, 100);
}

// Zero buttons to a row would give a button table without columns. The record holds a page, so it
// is the zero that has it refused; Read gives null instead of a control with no selectors.
TEST_F(FmxTabControlTest, HTabWithNoButtonsPerRowIsRefused) {
    FmxControlList list;
    EXPECT_EQ(Read(Record(408, Named("Tabs") + Part({{0x0001, Word(0)}, {0x0008, Pages({"A"})}})), list), nullptr);
}

}  // namespace
