// The user's settings blocks: categories stored in their order, the new-name
// dialog that asks again on an empty name, a read-only page that binds
// nothing editable, and the reminder defaults read by their code names.
#include "client/explorer/TwCategoriesBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/explorer/TwDefaultReminderBlock.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwFormDialog.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwBuiltinTypes.h"
#include "platform/rc/resource_source.h"
#include "platform/tools/resource_manager.h"
#include "tests/client/explorer/explorer_test_support.h"

namespace {

using binding::UString;

// A page holding both blocks' controls, as the user dialog's page does.
constexpr char kPageForm[] = R"(
form 1 FmxTopWindowControl {
    name = "!Page"
    content = FmxTableControl {
        name = "!Settings"
        columns = 1
        cells = {
            FmxListBoxControl { name = "!EXPL_COMP_PROP_PROP_Categories", minheight = 40 }
            FmxPushButtonControl { name = "!EXPL_COMP_PROP_PROP_DeleteCat", label = "Delete" }
            FmxPushButtonControl { name = "!EXPL_COMP_PROP_PROP_Add", label = "Add" }
            FmxCheckBoxControl { name = "!DefaultAlarm_OnOff", label = "Reminder" }
            FmxListBoxControl { name = "!ReminderDistance:Dialog", dropdown = true }
            FmxListBoxControl { name = "AccessLevel", dropdown = true }
        }
    }
}
)";

TwValueList Names(const std::vector<const char16_t*>& names) {
    TwValueList list{GetUStringType()};
    for (const char16_t* name : names) {
        const UString text(name);
        (void)list.Insert(list.Count(), &text);
    }
    return list;
}

std::vector<std::string> Read(const TwValueList& list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(binding::Narrow(*static_cast<const UString*>(list[i])));
    return out;
}

class SettingsBlocksTest : public explorer_test::FormPageTest {
protected:
    void SetUp() override { LoadPage(kPageForm); }
    FmxControl* Page() { return PageNamed(u"!Settings"); }
};

TEST_F(SettingsBlocksTest, CategoriesStoredUnchangedComeBackInTheirOrder) {
    TwCategoriesBlock block;
    block.Bind(Page(), false, gui::Window());
    block.Load(Names({u"A", u"B"}));
    TwValueList stored{GetUStringType()};
    block.Store(stored);
    EXPECT_EQ(Read(stored), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SettingsBlocksTest, AnEmptyNewNameIsAskedAgainAndTheNameAddedSelected) {
    TwCategoriesBlock block;
    block.Bind(Page(), false, gui::Window());
    block.Load(Names({u"A"}));
    EXPECT_FALSE(block.GetDeleteButton().IsEnabled());
    gui::test::ScriptDialog({"!NewCategory_Edit=", "!Ok"});
    gui::test::ScriptDialog({"!NewCategory_Edit=Travel", "!Ok"});
    ASSERT_TRUE(gui::test::PressByName(page_->GetWindow(), "!EXPL_COMP_PROP_PROP_Add"));
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].resId, TwCategoriesBlock::kEmptyNameText);
    ASSERT_EQ(block.GetList().GetEntryCount(), 2);
    EXPECT_EQ(block.GetList().GetSelectEntry(), "Travel");
    EXPECT_TRUE(block.GetDeleteButton().IsEnabled());

    // Cancelled on the second ask: nothing is added.
    gui::test::ScriptDialog({"!NewCategory_Edit=", "!Ok"});
    gui::test::ScriptDialog({"!Cancel"});
    block.AddClicked();
    EXPECT_EQ(block.GetList().GetEntryCount(), 2);

    // Deleting selects the entry before; the last one gone disables delete.
    ASSERT_TRUE(gui::test::PressByName(page_->GetWindow(), "!EXPL_COMP_PROP_PROP_DeleteCat"));
    EXPECT_EQ(block.GetList().GetSelectEntry(), "A");
    block.DeleteClicked();
    EXPECT_EQ(block.GetList().GetEntryCount(), 0);
    EXPECT_FALSE(block.GetDeleteButton().IsEnabled());
}

TEST_F(SettingsBlocksTest, APickedCategoryIsDeletedWithTheButton) {
    TwCategoriesBlock block;
    block.Bind(Page(), false, gui::Window());
    block.Load(Names({u"A", u"B", u"C"}));
    // Delete starts disabled: only the pick in the list enables it.
    ASSERT_EQ(gui::test::SetByName(page_->GetWindow(), "!EXPL_COMP_PROP_PROP_Categories", "B"), "");
    EXPECT_TRUE(block.GetDeleteButton().IsEnabled());
    ASSERT_TRUE(gui::test::PressByName(page_->GetWindow(), "!EXPL_COMP_PROP_PROP_DeleteCat"));
    ASSERT_EQ(block.GetList().GetEntryCount(), 2);
    EXPECT_EQ(block.GetList().GetSelectEntry(), "A");
    EXPECT_EQ(block.GetList().GetEntry(1), "C");
}

TEST_F(SettingsBlocksTest, AReadOnlyPageBindsNothingEditable) {
    TwCategoriesBlock categories;
    categories.Bind(Page(), true, gui::Window());
    categories.Load(Names({u"A", u"B"}));
    TwDefaultReminderBlock reminder;
    reminder.Bind(Page(), true);
    EXPECT_TRUE(reminder.IsReadOnly());
    EXPECT_FALSE(categories.GetAddButton().IsEnabled());
    EXPECT_FALSE(categories.GetDeleteButton().IsEnabled());
    EXPECT_FALSE(reminder.GetAlarmBox().IsEnabled());
    EXPECT_FALSE(reminder.GetDistanceList().IsEnabled());
    EXPECT_FALSE(reminder.GetAccessList().IsEnabled());
    // Picking an entry as a user would wakes no delete button.
    ASSERT_TRUE(categories.GetList().Pick("A"));
    EXPECT_FALSE(categories.GetDeleteButton().IsEnabled());
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
}

TEST_F(SettingsBlocksTest, ReminderDefaultsGoByTheirCodeNames) {
    TwDefaultReminderBlock block;
    block.Bind(Page(), false);
    EXPECT_FALSE(block.IsReadOnly());
    // Both lists start on their first entry.
    EXPECT_EQ(block.GetDistanceList().GetSelectEntryPos(), 0);
    EXPECT_EQ(block.GetAccessList().GetSelectEntryPos(), 0);
    block.LoadAccessLevel(3);
    block.LoadReminderDistance(60);
    block.SetAlarmOn(true);
    EXPECT_EQ(block.GetAccessList().GetSelectEntry(), "Confidential");
    EXPECT_EQ(block.GetDistanceList().GetSelectEntry(), "1 hour");
    EXPECT_TRUE(block.IsAlarmOn());
    EXPECT_EQ(block.GetAccessLevel(0xFFFF), 3);
    EXPECT_EQ(block.GetReminderDistance(0xFFFF), 60);
    // Code 0 is a name of its own.
    block.LoadReminderDistance(0);
    EXPECT_EQ(block.GetReminderDistance(0xFFFF), 0);
    // Nothing selected stores nothing new: the stored code stays.
    block.GetAccessList().SetNoSelection();
    EXPECT_EQ(block.GetAccessLevel(2), 2);
}

}  // namespace
