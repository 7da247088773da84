// The grouping and sorting dialogs: four levels over the configuration's
// keys, the none line cutting a level and all after it, opened groups kept
// only above the first changed grouping level, and the kinds' titles.
#include "client/dialogs/TwGroupSortDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/TwBrowserStylePages.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::UString;

// The dialogs take a kind's name table, not its name. Column labels and the dialog title both
// depend on it, so a test picks the kind through this call.
const TwResourcePairTable* Names(const char16_t* kind) {
    return TwPropertyValueTexts::GetItemKindNameTable(UString(kind));
}

// Keys go to the end of the list, so the order of the calls is the order of the levels. The
// direction is kept as a number, 1 for ascending and 0 for descending.
void AddKey(TwSortInfxList& list, const char16_t* field, bool ascending = true) {
    TwSortInfx key;
    key.PropertyName = UString(field);
    key.Ascending = ascending ? 1 : 0;
    (void)list.Append(key);
}

// Flattens each key to its field name plus "+" or "-", so one comparison covers order, fields and
// directions. Priority sorted descending becomes "Priority-".
std::vector<std::string> Keys(const TwSortInfxList& list) {
    std::vector<std::string> keys;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        keys.push_back(binding::Narrow(list.At(i)->PropertyName) + (list.At(i)->Ascending != 0 ? "+" : "-"));
    }
    return keys;
}

// Task columns; Description may not sort or group.
TwBrowserConfig TaskConfig() {
    TwBrowserConfig config;
    // Six columns are appended, but only five may sort or group. The lists therefore hold six
    // lines: the none line and five columns.
    for (const char16_t* field : {u"Title", u"Priority", u"DueDate", u"StartDate", u"Categories", u"Description"}) {
        TwBrowserColumnConfig* column = config.Columns.Append();
        column->Field = UString(field);
        const bool description = UString(field) == UString(u"Description");
        column->Sortable = description ? 0 : 1;
        column->Groupable = description ? 0 : 1;
    }
    return config;
}

class GroupSortDialogTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The dialogs need the resource manager for their forms and
    // texts and the registered creators for their controls, so both are in place before a test
    // builds one.
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void TearDown() override {
        (void)gui::test::TakeDialogLog();
        // A script still queued here means that an expected dialog never opened, so the test fails
        // even if its own checks passed.
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0U);
    }
};

// The dialog bound as a run binds it.
struct Bound {
    // LoadValues fills the page without a modal run, so a test can work the levels directly and
    // call Store itself. Store writes into the caller's configuration, which must therefore
    // outlive this object; the tests declare it first.
    Bound(bool grouping, TwBrowserConfig& config) : dialog(gui::Window(), grouping, config, Names(u"Task")) {
        dialog.LoadValues();
    }
    TwGroupSortLevel& Level(uint16_t i) { return *dialog.GetPage().GetLevel(i); }
    std::string Shown(uint16_t i) { return Level(i).GetList().GetSelectEntry(); }
    // A failed assertion returns from this helper only. The test goes on, and its later checks run
    // with the old choice.
    void Pick(uint16_t i, const std::string& text) { ASSERT_TRUE(Level(i).GetList().Pick(text)); }
    // Read from the page so that the tests don't repeat the wording of the none line.
    std::string None() { return binding::Narrow(dialog.GetPage().GetNoneText()); }

    TwGroupSortDialog dialog;
};

TEST_F(GroupSortDialogTest, ListsOfferTheSortableColumnsAfterTheNoneLine) {
    TwBrowserConfig config = TaskConfig();
    Bound bound(false, config);
    // Level 3 is the last of the four. Its list is filled even though no key reaches that level.
    const gui::ListBox& list = bound.Level(3).GetList();
    ASSERT_EQ(list.GetEntryCount(), 6);
    EXPECT_EQ(list.GetEntry(0), bound.None());
    EXPECT_EQ(list.GetEntry(1), "Title");
    EXPECT_EQ(list.GetEntryPos("Description"), gui::kListNone);
    // No keys: every level shows the none line, the first alone can be chosen.
    EXPECT_EQ(bound.Shown(0), bound.None());
    EXPECT_TRUE(bound.Level(0).GetList().IsEnabled());
    // A direction means nothing without a column, so a level on the none line has its direction
    // buttons disabled although its list can be used.
    EXPECT_FALSE(bound.Level(0).GetAscending().IsEnabled());
    EXPECT_FALSE(bound.Level(1).GetList().IsEnabled());
}

TEST_F(GroupSortDialogTest, FiveSortKeysShowFourAndKeepTheFifth) {
    TwBrowserConfig config = TaskConfig();
    AddKey(config.SortInfos, u"Title");
    AddKey(config.SortInfos, u"Priority", false);
    AddKey(config.SortInfos, u"DueDate");
    AddKey(config.SortInfos, u"StartDate", false);
    AddKey(config.SortInfos, u"Categories");
    // Levels 0 to 3 show the first four keys. Categories, the fifth, has no level and can only
    // survive if Store leaves it alone.
    Bound bound(false, config);
    EXPECT_EQ(bound.Shown(0), "Title");
    // The list shows the label from the name table, while the key holds the field name: "Start
    // date" stands for StartDate.
    EXPECT_EQ(bound.Shown(3), "Start date");
    EXPECT_TRUE(bound.Level(1).GetDescending().IsChecked());
    EXPECT_TRUE(bound.Level(2).GetAscending().IsChecked());
    // Store returns whether anything changed. With no level touched it returns false, and the five
    // keys keep their order and directions.
    EXPECT_FALSE(bound.dialog.GetPage().Store());
    EXPECT_EQ(Keys(config.SortInfos),
              (std::vector<std::string>{"Title+", "Priority-", "DueDate+", "StartDate-", "Categories+"}));
}

TEST_F(GroupSortDialogTest, NoneAtTheSecondLevelRemovesItAndTheThird) {
    TwBrowserConfig config = TaskConfig();
    AddKey(config.SortInfos, u"Title");
    AddKey(config.SortInfos, u"Priority");
    AddKey(config.SortInfos, u"DueDate");
    Bound bound(false, config);
    // The fourth level may take a column; its direction not yet.
    EXPECT_TRUE(bound.Level(3).GetList().IsEnabled());
    EXPECT_FALSE(bound.Level(3).GetAscending().IsEnabled());
    // Level 1 held Priority and level 2 held DueDate. Choosing none at level 1 resets level 2 as
    // well and disables its list, which leaves Title as the only key to store.
    bound.Pick(1, bound.None());
    EXPECT_EQ(bound.Shown(2), bound.None());
    EXPECT_FALSE(bound.Level(2).GetList().IsEnabled());
    EXPECT_FALSE(bound.Level(1).GetDescending().IsEnabled());
    EXPECT_TRUE(bound.dialog.GetPage().Store());
    EXPECT_EQ(Keys(config.SortInfos), (std::vector<std::string>{"Title+"}));
}

TEST_F(GroupSortDialogTest, ChosenLevelEnablesTheNextAndAppendsAKey) {
    TwBrowserConfig config = TaskConfig();
    Bound bound(false, config);
    bound.Pick(0, "Due date");
    EXPECT_TRUE(bound.Level(0).GetDescending().IsEnabled());
    EXPECT_TRUE(bound.Level(1).GetList().IsEnabled());
    // The direction starts as ascending, so it is switched here to prove that Store reads the
    // button: the new key is "DueDate-", not "DueDate+".
    bound.Level(0).GetDescending().SetChecked(true);
    EXPECT_TRUE(bound.dialog.GetPage().Store());
    EXPECT_EQ(Keys(config.SortInfos), (std::vector<std::string>{"DueDate-"}));
}

// Grouping keys Title, Priority, DueDate, StartDate with a group opened at
// each level 0 to 3.
TEST_F(GroupSortDialogTest, OpenGroupsStayOnlyAboveTheFirstChangedLevel) {
    struct Case {
        uint16_t level;
        const char* choice;
        std::vector<uint16_t> kept;
    };
    // A group is kept when its Level is not greater than the index of the changed level. Changing
    // level 2 keeps 0, 1 and 2 and drops 3; changing level 3 drops nothing, since no deeper group
    // is open.
    const std::vector<Case> cases = {{0, "Categories", {0}}, {2, "Categories", {0, 1, 2}}, {3, "Categories", {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TwBrowserConfig config = TaskConfig();
        for (const char16_t* field : {u"Title", u"Priority", u"DueDate", u"StartDate"}) AddKey(config.ThreadInfos, field);
        for (uint16_t level = 0; level < 4; ++level) config.OpenGroups.Append()->Level = level;
        Bound bound(true, config);
        // Categories is not among the four keys, so each case really changes the level it picks.
        bound.Pick(c.level, c.choice);
        EXPECT_TRUE(bound.dialog.GetPage().Store());
        std::vector<uint16_t> kept;
        for (uint16_t i = 0; i < config.OpenGroups.Count(); ++i) kept.push_back(config.OpenGroups.At(i)->Level);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(GroupSortDialogTest, ClearAllLeavesEveryLevelOnTheNoneLine) {
    TwBrowserConfig config = TaskConfig();
    AddKey(config.ThreadInfos, u"Title");
    AddKey(config.ThreadInfos, u"Priority", false);
    Bound bound(true, config);
    // The button goes through the dialog's own handler. The name lookup is asserted because the
    // loop below would mean nothing if no button had been pressed.
    ASSERT_TRUE(gui::test::PressByName(bound.dialog.GetWindow(), "!ClearAll"));
    for (uint16_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bound.Shown(i), bound.None());
        EXPECT_FALSE(bound.Level(i).GetAscending().IsEnabled());
        EXPECT_FALSE(bound.Level(i).GetDescending().IsEnabled());
        // Level 1 was loaded as descending. Clearing must put the direction back to ascending too,
        // or a column chosen there next would inherit the old one.
        EXPECT_TRUE(bound.Level(i).GetAscending().IsChecked());
    }
    EXPECT_TRUE(bound.dialog.GetPage().Store());
    EXPECT_EQ(config.ThreadInfos.Count(), 0);
}

TEST_F(GroupSortDialogTest, EventsAndParticipantsGetTheirTitlesTasksKeepTheForms) {
    struct Case {
        const char16_t* kind;
        bool grouping;
        // With 0 the expected title is the literal formTitle; otherwise it is the text loaded from
        // this resource id.
        uint16_t title;  // 0: the form's own
        const char* formTitle;
    };
    const std::vector<Case> cases = {{u"Task", true, 0, "Group Tasks"},        {u"Task", false, 0, "Sort Tasks"},
                                     {u"Event", true, 732, nullptr},           {u"Event", false, 733, nullptr},
                                     {u"Participant", true, 734, nullptr},     {u"Participant", false, 735, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TwBrowserConfig config;
        // The title is set by the constructor, so neither LoadValues nor any column is needed
        // here.
        TwGroupSortDialog dialog(gui::Window(), c.grouping, config, Names(c.kind));
        const std::string expected =
            c.title != 0 ? binding::Narrow(TwResId(c.title).LoadUString()) : std::string(c.formTitle);
        // If the resource failed to load, an empty expected text could match an empty title, so
        // that case is ruled out first.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(dialog.GetWindow().GetText(), expected);
    }
}

// A scripted run through the dialog's own controls; Cancel keeps the keys.
TEST_F(GroupSortDialogTest, RunEndedWithCancelKeepsTheKeys) {
    TwBrowserConfig config = TaskConfig();
    AddKey(config.SortInfos, u"Title");
    // The script is queued before Execute, which plays it. Clearing empties the page's levels, but
    // without OK nothing is stored, so Title is still a key afterwards.
    gui::test::ScriptDialog({"!ClearAll", "!Cancel"});
    TwGroupSortDialog dialog(gui::Window(), false, config, Names(u"Task"));
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_EQ(Keys(config.SortInfos), (std::vector<std::string>{"Title+"}));
}

// The style dialogs' pages by name: an unknown name is refused, a known one
// loads the configuration it is given.
TEST_F(GroupSortDialogTest, StylePagesLoadAndStoreByName) {
    TwBrowserConfig config = TaskConfig();
    AddKey(config.ThreadInfos, u"Priority");
    // This dialog is never run. It only lends its control tree, in which the group page is looked
    // up for the binding below.
    TwGroupSortDialog host(gui::Window(), true, config, Names(u"Task"));
    TwBrowserStylePages pages(Names(u"Task"));
    // Only the third page is bound and the other two are null, so the test asks for the group page
    // alone.
    pages.BindPages(nullptr, nullptr, host.GetControlList().Find(UString(u"!DLG_GROUP"), nullptr));
    EXPECT_EQ(pages.LoadPage(UString(u"!OtherPage/Task"), &config), -1);
    EXPECT_FALSE(pages.StorePage(UString(u"!OtherPage/Task")));
    EXPECT_EQ(pages.LoadPage(UString(u"!GroupPage/Task"), &config), 0);
    EXPECT_EQ(pages.GetGroupPage().GetLevel(0)->GetList().GetSelectEntry(), "Priority");
    // The page was loaded with Priority, so picking Title gives StorePage a change that must show
    // up in the same configuration.
    ASSERT_TRUE(pages.GetGroupPage().GetLevel(0)->GetList().Pick("Title"));
    EXPECT_TRUE(pages.StorePage(UString(u"!GroupPage/Task")));
    EXPECT_EQ(Keys(config.ThreadInfos), (std::vector<std::string>{"Title+"}));
}

}  // namespace
