// The category colours dialog: the standard cells in their order, the list
// shown last category first and stored back in its own order, and a picked
// colour reaching only the selected category.
#include "client/dialogs/TwCategoryColorsDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/dialogs/RegisterColumnDialogs.h"
#include "client/forms/TwControlFactory.h"
#include "client/options/TwViewCategoryColorList.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"

namespace {

using Pairs = std::vector<std::pair<std::string, uint32_t>>;

// Appends the pairs in the order given, so that order is the list's own order which a store has to
// bring back.
TwViewCategoryColorList Make(const Pairs& pairs) {
    TwViewCategoryColorList list;
    for (const auto& [category, color] : pairs) {
        TwViewCategoryColorObject entry;
        entry.Category = binding::Wide(category);
        entry.Color = color;
        (void)list.CategoriesAndColors.Append(entry);
    }
    return list;
}

// The reverse of Make. Comparing its result with a Pairs literal checks names, colours and order
// at once.
Pairs Read(const TwViewCategoryColorList& list) {
    Pairs pairs;
    for (uint16_t i = 0; i < list.CategoriesAndColors.Count(); ++i) {
        const TwViewCategoryColorObject& entry = *list.CategoriesAndColors.At(i);
        pairs.emplace_back(binding::Narrow(entry.Category), entry.Color);
    }
    return pairs;
}

// Three different colours, so that a colour ending up at the wrong category shows in the
// comparison.
const Pairs kThree = {{"A", 0x000080}, {"B", 0x008000}, {"C", 0x808080}};

class CategoryColorsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void TearDown() override {
        (void)gui::test::TakeDialogLog();
        // Catches a scripted run whose dialog never opened, as its script would still be waiting.
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0U);
    }
};

// The dialog bound as a run binds it.
struct Bound {
    // The list must outlive the dialog, which refers to it until StoreValues. The tests call that
    // before they read the list back.
    explicit Bound(TwViewCategoryColorList& list) : dialog(gui::Window(), list) { dialog.LoadValues(); }
    // Reads the box afresh on each call, from top to bottom, so it can be used before and after a
    // colour is picked.
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        const gui::ListBox box = dialog.GetColorList().AsList();
        for (uint16_t i = 0; i < box.GetEntryCount(); ++i) texts.push_back(box.GetEntry(i));
        return texts;
    }

    TwCategoryColorsDialog dialog;
};

TEST_F(CategoryColorsDialogTest, StandardCellsComeDarkThenBrightInTwoLinesOfEight) {
    TwViewCategoryColorList list;
    Bound bound(list);
    gui::ColorValueSet& set = bound.dialog.GetColorSet();
    ASSERT_FALSE(set.IsEmpty());
    EXPECT_EQ(set.GetColCount() * set.GetLineCount(), 16);
    // Item ids by cell position. They run in pairs, the first six of them eight apart (5 and 13, 6
    // and 14), but 8 with 9 and 1 with 16 break that pattern. The order therefore can't be worked
    // out from the ids and is written out in full.
    const std::vector<uint16_t> order = {5, 13, 6, 14, 2, 10, 4, 12, 3, 11, 7, 15, 8, 9, 1, 16};
    // Must hold before the loop, which asks for an item at every position of order.
    ASSERT_EQ(set.GetItemCount(), order.size());
    for (uint16_t i = 0; i < order.size(); ++i) EXPECT_EQ(set.GetItemId(i), order[i]) << i;
    EXPECT_EQ(set.GetItemColor(13), 0xFF0000U);
    EXPECT_EQ(set.GetItemColor(9), 0xC0C0C0U);
}

TEST_F(CategoryColorsDialogTest, ListShowsLastFirstAndStoresInItsOwnOrder) {
    TwViewCategoryColorList list = Make(kThree);
    Bound bound(list);
    EXPECT_EQ(bound.Shown(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(bound.dialog.GetColorList().AsList().GetSelectEntry(), "C");
    EXPECT_EQ(bound.dialog.GetColorList().GetEntryColor(2), 0x000080U);
    // Nothing was edited, so the store has to turn C, B, A back into A, B, C. Storing the lines as
    // shown would flip the list with every OK.
    bound.dialog.StoreValues();
    EXPECT_EQ(Read(list), kThree);
}

TEST_F(CategoryColorsDialogTest, PickedCellRecoloursOnlyTheSelectedCategory) {
    TwViewCategoryColorList list = Make(kThree);
    Bound bound(list);
    bound.dialog.GetColorList().AsList().SelectEntry("B");
    // Item 13 is the cell with 0xFF0000, as the test of the standard cells shows.
    ASSERT_TRUE(bound.dialog.GetColorSet().Pick(13));
    // Recolouring must keep the line in its place and selected, so that a second pick would reach
    // the same category.
    EXPECT_EQ(bound.Shown(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(bound.dialog.GetColorList().AsList().GetSelectEntry(), "B");
    bound.dialog.StoreValues();
    EXPECT_EQ(Read(list), (Pairs{{"A", 0x000080}, {"B", 0xFF0000}, {"C", 0x808080}}));
}

TEST_F(CategoryColorsDialogTest, NothingSelectedOrNothingListedChangesNothing) {
    TwViewCategoryColorList list = Make(kThree);
    Bound bound(list);
    bound.dialog.GetColorList().AsList().SetNoSelection();
    // The cell can still be picked with no category selected; the pick just has no line to colour.
    ASSERT_TRUE(bound.dialog.GetColorSet().Pick(16));
    bound.dialog.StoreValues();
    EXPECT_EQ(Read(list), kThree);

    TwViewCategoryColorList empty;
    Bound none(empty);
    EXPECT_TRUE(none.Shown().empty());
    // A filled list comes up with its first line selected, but an empty one has no line to select,
    // and a pick must cope with that too.
    EXPECT_EQ(none.dialog.GetColorList().AsList().GetSelectEntryCount(), 0);
    ASSERT_TRUE(none.dialog.GetColorSet().Pick(13));
    none.dialog.StoreValues();
    EXPECT_EQ(empty.CategoriesAndColors.Count(), 0);
}

// The day view's hook: OK stores the list as shown, Cancel leaves it.
TEST_F(CategoryColorsDialogTest, HookRunsTheDialog) {
    // Ties the hooks to a scope, so they are unregistered even when an ASSERT leaves the test
    // early and can't carry over into other tests.
    struct Registered {
        Registered() { RegisterColumnDialogs(); }
        ~Registered() { UnregisterColumnDialogs(); }
    };
    {
        const Registered hooks;
        TwViewCategoryColorList list = Make(kThree);
        ASSERT_TRUE(TwHookRegistry::Get().GetCategoryColorsDialog());
        gui::test::ScriptDialog({"!Ok"});
        EXPECT_EQ(TwHookRegistry::Get().GetCategoryColorsDialog()(gui::Window(), list), 1);
        EXPECT_EQ(Read(list), kThree);
        gui::test::ScriptDialog({"!Cancel"});
        // The result tells the caller how the dialog ended: 0 for Cancel, 1 for OK.
        EXPECT_EQ(TwHookRegistry::Get().GetCategoryColorsDialog()(gui::Window(), list), 0);
    }
    // Outside the block on purpose: the destructor of hooks has run by now, and the registry must
    // no longer offer the dialog.
    EXPECT_FALSE(TwHookRegistry::Get().GetCategoryColorsDialog());
}

}  // namespace
