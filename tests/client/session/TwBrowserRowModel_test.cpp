// The row model over a value-list source: sorting, grouping by split texts,
// changes that keep or move a row, opening and closing groups, the open-group
// list, the reveal of a changed item, and the guards that keep every node
// tied to a live item and every row index below 0xFFFF.
#include "client/session/TwBrowserRowModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "browser_test_support.h"
#include "client/session/TwValueListBrowserSource.h"
#include "client/options/TwOpenGroupInfo.h"
#include "core/values/TwPropertyName.h"
#include "platform/tools/collator.h"
#include "tests/support/test_support.h"

using namespace browser_test;
using binding::UString;
namespace change = TwBrowserChange;

namespace {

// Rows lie in list_, source_ hands them to the model, and recorder_ keeps the notices the model
// sends. source_ is built from the address of list_, so list_ has to be declared before it.
// Changes made through source_ reach the model as notices; writing to list_ directly changes a row
// without the model knowing.
class RowModelTest : public ::testing::Test {
protected:
    // Builds a model over list_ with the given keys, true meaning ascending, and sorts it.
    // Listener and open groups are set before the first sort, so groups in openGroups_ open at
    // once. A second call replaces the model and ends the reference the first one returned, but
    // openGroups_ lives on.
    TwBrowserRowModel& Model(std::initializer_list<std::pair<const char16_t*, bool>> grouping,
                             std::initializer_list<std::pair<const char16_t*, bool>> sorting) {
        model_ = std::make_unique<TwBrowserRowModel>(&source_);
        model_->AddListener(&recorder_);
        model_->SetOpenGroups(&openGroups_);
        model_->SetGrouping(Keys(grouping));
        model_->SetSorting(Keys(sorting));
        model_->ApplySortAndGrouping();
        // Drops the notices of the first sort, so a test sees those of its own steps alone.
        recorder_.Take();
        return *model_;
    }
    uint16_t IndexOf(const TestTask* task) { return source_.IndexOf(task); }
    // The row's item as the source's row (a copy to change).
    TestTask Copy(uint16_t index) { return *list_.At(index); }
    // Goes through the source, which tells the model before and after the row changes. The model
    // needs the first notice to find the row under its old keys.
    void Update(uint16_t index, const TestTask& changed) { source_.UpdateRow(index, changed); }

    TestTaskList list_;
    TwValueListBrowserSource source_{&list_};
    TwOpenGroupInfoList openGroups_;
    std::unique_ptr<TwBrowserRowModel> model_;
    NoticeRecorder recorder_;
};

TEST_F(RowModelTest, EqualSortKeyInsertsInFront) {
    AddTask(list_, u"1", u"B");
    AddTask(list_, u"2", u"A");
    TwBrowserRowModel& model = Model({}, {{u"Title", true}});
    ASSERT_EQ(RowTexts(model), (std::vector<std::string>{"A", "B"}));

    TestTask another;
    another.Uid = u"3";
    another.Title = u"B";
    // The new "B" ties with the old one and goes in front of it, at row 1. In the list it is
    // appended, as item 2, so row order and list order part here.
    model.InsertRow(another, TwPropertyNameList());
    EXPECT_EQ(recorder_.Take(), (std::vector<Notice>{{1, 1, change::kInserted, false}}));
    EXPECT_EQ(model.GetNode(1)->item, list_.At(2));
    EXPECT_EQ(model.GetNode(2)->item, list_.At(0));
}

// The whole tree in order, closed groups too: a group as its value, the uid
// of the item that names it and '+' when open; an item by its uid.
std::vector<std::string> TreeTexts(const TwBrowserRowNode& node) {
    std::vector<std::string> texts;
    for (const auto& child : node.children) {
        const auto* task = static_cast<const TestTask*>(child->item);
        if (!child->children.empty()) {
            // Levels count from 1 and the key values from 0, so a group of the first level is
            // named by value 0.
            const TwValueHolder& value = child->keyValues.at(child->level - 1);
            // Only string values are written out. A group of another type, such as a date, shows
            // as "?", and the uid behind it still tells such groups apart.
            const std::string text = value.GetType() == GetStringType()
                                         ? std::string(static_cast<const tools::String*>(value.GetValue())->view())
                                         : "?";
            texts.push_back("[" + text + "]" + binding::Narrow(task->Uid) + (child->open ? "+" : ""));
            // Two blanks for each level below. An open group "a" named by item 1 and holding it
            // alone gives "[a]1+" and "  1".
            for (std::string& below : TreeTexts(*child)) texts.push_back("  " + below);
        } else {
            texts.push_back(binding::Narrow(task->Uid));
        }
    }
    return texts;
}

TestTask MadeTask(const char16_t* uid, const char16_t* title, const char16_t* categories, int32_t due) {
    TestTask task;
    task.Uid = uid;
    task.Title = title;
    task.Categories = categories;
    // A due of 0 leaves the date unset. Other values are written as year, month and day, so
    // 20250301 is 1 March 2025.
    if (due != 0) task.Due.Set(tools::Date(static_cast<uint32_t>(due)));
    return task;
}

// Ties in the sort keys, items in several groups and twice in one, unset
// dates: a reload makes the tree that the same rows inserted one by one into
// existing groups make, under every kind of key.
TEST(RowModelBatch, ReloadMakesTheTreeOfOneByOneInsertions) {
    // 1, 3 and 6 tie on "B" and share group "a". 7 names "a" twice, 4 has no category, 8 differs
    // from the "B" titles by case alone, and 2, 5 and 8 have no date.
    const TestTask tasks[] = {
        MadeTask(u"1", u"B", u"a, b", 20250301), MadeTask(u"2", u"A", u"b", 0),
        MadeTask(u"3", u"B", u"a", 20250301),    MadeTask(u"4", u"B", u"", 20240101),
        MadeTask(u"5", u"C", u"b, a", 0),        MadeTask(u"6", u"B", u"a", 20250301),
        MadeTask(u"7", u"A", u"a, a", 20240101), MadeTask(u"8", u"b", u"b", 0),
    };
    using KeyList = std::initializer_list<std::pair<const char16_t*, bool>>;
    const struct {
        const char* label;
        KeyList grouping;
        KeyList sorting;
    } cases[] = {
        {"groups and titles", {{u"Categories", true}}, {{u"Title", true}}},
        {"both descending", {{u"Categories", false}}, {{u"Title", false}}},
        {"titles only", {}, {{u"Title", true}}},
        {"groups only", {{u"Categories", true}}, {}},
        {"two grouping keys", {{u"Categories", true}, {u"Title", true}}, {}},
        {"dates then titles", {}, {{u"Due", true}, {u"Title", false}}},
        {"grouped by dates", {{u"Due", false}}, {{u"Categories", true}}},
        {"no keys", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestTaskList list;
        // The first three rows are there from the start and make the groups "a" and "b". The other
        // five arrive as insertions.
        for (size_t i = 0; i < 3; ++i) *list.Append() = tasks[i];
        TwValueListBrowserSource source(&list);
        TwBrowserRowModel oneByOne(&source);
        // With the groups open the comparison of rows reaches the items in them, not just the
        // group rows.
        oneByOne.SetOpenByDefault(true);
        oneByOne.SetGrouping(Keys(c.grouping));
        oneByOne.SetSorting(Keys(c.sorting));
        oneByOne.ApplySortAndGrouping();
        // InsertRow adds to the list and tells oneByOne, so after the loop the list holds all
        // eight rows for the reload.
        for (size_t i = 3; i < std::size(tasks); ++i) source.InsertRow(tasks[i], TwPropertyNameList());

        // A second source over the same list. Both models then point at the same items, which lets
        // the loop below compare item pointers and so tell rows with equal texts apart.
        TwValueListBrowserSource again(&list);
        TwBrowserRowModel reloaded(&again);
        reloaded.SetOpenByDefault(true);
        reloaded.SetGrouping(Keys(c.grouping));
        reloaded.SetSorting(Keys(c.sorting));
        reloaded.ApplySortAndGrouping();
        EXPECT_EQ(TreeTexts(reloaded.GetRoot()), TreeTexts(oneByOne.GetRoot()));
        // The row loop asks both models for the same row, so it must not start unless the counts
        // agree.
        ASSERT_EQ(reloaded.GetRowCount(), oneByOne.GetRowCount());
        for (uint16_t row = 0; row < reloaded.GetRowCount(); ++row) {
            EXPECT_EQ(reloaded.GetNode(row)->item, oneByOne.GetNode(row)->item) << "row " << row;
        }
    }
}

// The tree and rows of a model: what two models must share to show the same.
std::vector<std::string> Shape(const TwBrowserRowModel& model) {
    // The tree covers items in closed groups as well, and the rows below it show what is visible
    // and in which order.
    std::vector<std::string> shape = TreeTexts(model.GetRoot());
    for (uint16_t row = 0; row < model.GetRowCount(); ++row) {
        const auto* task = static_cast<const TestTask*>(model.GetNode(row)->item);
        // A node without an item is written as "-" rather than followed.
        shape.push_back("row " + std::to_string(row) + ": " + (task != nullptr ? binding::Narrow(task->Uid) : "-"));
    }
    return shape;
}

// A model re-sorted again and again, its rows changed in between with and
// without notices, its keys changed, texts new, gone and back: each re-sort
// (and each noticed change) leaves what a new model of the same rows shows.
TEST(RowModelBatch, ReSortAfterChangesMatchesANewModel) {
    using KeyList = std::initializer_list<std::pair<const char16_t*, bool>>;
    TestTaskList list;
    for (const TestTask& task : {MadeTask(u"1", u"B", u"a, b", 20250301), MadeTask(u"2", u"D", u"b", 0),
                                 MadeTask(u"3", u"B", u"a", 20250301), MadeTask(u"4", u"F", u"", 20240101),
                                 MadeTask(u"5", u"C", u"b, a", 0)}) {
        *list.Append() = task;
    }
    TwValueListBrowserSource source(&list);
    // This one model lives through all the steps, so whatever it keeps from one sort to the next
    // is put to use again. The comparison model is made anew in each step.
    TwBrowserRowModel model(&source);
    model.SetOpenByDefault(true);
    // "Bb" falls between the known "B" and "C". The unnoticed titles are written straight into the
    // list, so the model cannot follow them until it sorts again. Later steps drop the text keys
    // and bring them back, and "Bc" arrives while the model sorts by dates alone.
    const struct {
        const char* label;
        KeyList grouping;
        KeyList sorting;
        bool followed;  // the model follows the change (same keys, a notice) before the re-sort
        std::function<void()> change;
    } steps[] = {
        {"the first sort", {{u"Categories", true}}, {{u"Title", true}}, false, [] {}},
        {"the same rows again", {{u"Categories", true}}, {{u"Title", true}}, true, [] {}},
        {"a new title between known ones", {{u"Categories", true}}, {{u"Title", true}}, true,
         [&] { source.InsertRow(MadeTask(u"6", u"Bb", u"a", 0), TwPropertyNameList()); }},
        {"titles changed unnoticed", {{u"Categories", true}}, {{u"Title", true}}, false,
         [&] {
             list.At(0)->Title = u"E";
             list.At(2)->Title = u"A";
         }},
        {"a row removed", {{u"Categories", true}}, {{u"Title", true}}, true, [&] { source.RemoveRow(1); }},
        {"grouped by titles, by dates", {{u"Title", false}}, {{u"Due", true}}, false, [] {}},
        {"dates only, no texts", {}, {{u"Due", false}}, false, [] {}},
        {"titles again", {{u"Categories", true}}, {{u"Title", true}}, false,
         [&] { source.InsertRow(MadeTask(u"7", u"Bc", u"b", 0), TwPropertyNameList()); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        // The change comes first, while the model still has the keys of the step before. The fresh
        // model is built afterwards and reads the rows as they now are.
        step.change();
        TwValueListBrowserSource again(&list);
        TwBrowserRowModel fresh(&again);
        fresh.SetOpenByDefault(true);
        fresh.SetGrouping(Keys(step.grouping));
        fresh.SetSorting(Keys(step.sorting));
        fresh.ApplySortAndGrouping();
        // Checked before the keys are set, so it shows the work of the notices alone. It can hold
        // only where the step keeps the keys of the one before and its change went through the
        // source.
        if (step.followed) EXPECT_EQ(Shape(model), Shape(fresh)) << "before the re-sort";
        model.SetGrouping(Keys(step.grouping));
        model.SetSorting(Keys(step.sorting));
        model.ApplySortAndGrouping();
        EXPECT_EQ(Shape(model), Shape(fresh));
    }
}

// Texts alike far into their sort keys order by the whole text.
TEST_F(RowModelTest, LongTitlesAlikeAtTheStartSortByTheRest) {
    // The titles differ in their last letter alone. If the shared start decided, the three would
    // tie, and as later ties go first the order would be A, C, B.
    const std::u16string alike = u"Quarterly report of the northern region, part ";
    for (const char16_t* part : {u"B", u"C", u"A"}) AddTask(list_, part, alike + part);
    TwBrowserRowModel& model = Model({}, {{u"Title", true}});
    const std::string start = binding::Narrow(binding::UString(alike));
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{start + "A", start + "B", start + "C"}));
}

// Sort keys of one collation locale are not reused in another.
TEST(RowModelBatch, ReSortFollowsTheCollationLocale) {
    // The collation locale holds for the whole process. The destructor puts it back however the
    // test ends, so the sorting in other tests is not touched.
    struct LocaleGuard {
        std::string was = tools::GetCollationLocale();
        ~LocaleGuard() { tools::SetCollationLocale(was); }
    } guard;
    tools::SetCollationLocale("en_US");
    TestTaskList list;
    AddTask(list, u"1", u"z");
    AddTask(list, u"2", u"ö");
    AddTask(list, u"3", u"o");
    TwValueListBrowserSource source(&list);
    TwBrowserRowModel model(&source);
    model.SetSorting(Keys({{u"Title", true}}));
    model.ApplySortAndGrouping();
    // English sorts "ö" along with "o", ahead of "z".
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"o", "ö", "z"}));
    tools::SetCollationLocale("sv_SE");  // ö after z
    // Neither rows nor keys changed since the last sort. The locale alone must make the model give
    // up the sort keys it made for English.
    model.ApplySortAndGrouping();
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"o", "z", "ö"}));
}

// Of items that tie, the later one goes first, in a reload as in an insertion.
TEST_F(RowModelTest, ReloadPutsLaterTiesFirstWithinEachGroup) {
    for (const auto& [uid, title, categories] : {std::tuple{u"1", u"B", u"a, b"}, {u"2", u"A", u"b"}, {u"3", u"B", u"a"},
                                                 {u"4", u"C", u"b, a"}, {u"5", u"B", u"a"}, {u"6", u"A", u"a, a"}}) {
        AddTask(list_, uid, title, categories);
    }
    TwBrowserRowModel& model = Model({{u"Categories", true}}, {{u"Title", true}});
    // In "a" the titles run A, B, C. Item 6 names "a" twice and so stands there twice. Items 1, 3
    // and 5 tie on "B" and come out as 5, 3, 1. Both groups are closed, hence no "+", and both are
    // named by item 1, the first in the list to have them.
    EXPECT_EQ(TreeTexts(model.GetRoot()), (std::vector<std::string>{"[a]1", "  6", "  6", "  5", "  3", "  1", "  4",
                                                                     "[b]1", "  2", "  1", "  4"}));
}

// A reveal asked for before a reload opens the groups above the item's first
// node and remembers them; other groups stay as the list says.
TEST_F(RowModelTest, ReloadRevealsTheAskedItem) {
    AddTask(list_, u"1", u"T1", u"a");
    AddTask(list_, u"2", u"T2", u"b, c");
    AddTask(list_, u"3", u"T3", u"c");
    model_ = std::make_unique<TwBrowserRowModel>(&source_);
    model_->SetOpenGroups(&openGroups_);
    model_->SetGrouping(Keys({{u"Categories", true}}));
    // The uid has to be set before the sort, which is what acts on it.
    model_->SetRevealUid(u"2");
    model_->ApplySortAndGrouping();
    // Item 2 is in "b" and in "c". Only "b", where it comes first, is opened; "c" stays closed
    // although it holds the item too.
    EXPECT_EQ(RowTexts(*model_), (std::vector<std::string>{"[a]", "[b]", "T2", "[c]"}));
    ASSERT_EQ(openGroups_.Count(), 1);
    EXPECT_EQ(static_cast<const tools::String*>(openGroups_.At(0)->GroupValue.GetValue())->str(), "b");
}

TEST_F(RowModelTest, SplitCategoriesGroupUnderEachPartAndOneEmptyGroup) {
    AddTask(list_, u"1", u"both", u"a, b");
    AddTask(list_, u"2", u"none", u"");
    TwBrowserRowModel& model = Model({{u"Categories", true}}, {{u"Title", true}});
    ASSERT_EQ(RowTexts(model), (std::vector<std::string>{"[]", "[a]", "[b]"}));
    // Opened from the bottom up, because opening a group shifts the rows below it. Those still to
    // be opened keep their numbers 1 and 0.
    for (uint16_t row : {2, 1, 0}) model.ToggleGroup(row, true);
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"[]", "none", "[a]", "both", "[b]", "both"}));
    EXPECT_EQ(model.GetSourceIndex(1), 1);
    EXPECT_EQ(model.GetSourceIndex(3), 0);
    // Rows 3 and 5 are two nodes for one item, so both lead to source index 0.
    EXPECT_EQ(model.GetSourceIndex(5), 0);
    EXPECT_TRUE(model.IsGroupRow(2));
    EXPECT_FALSE(model.IsGroupRow(5));
    // Row 6 is just past the end, and the answer is false rather than a read outside the rows.
    EXPECT_FALSE(model.IsGroupRow(6));
}

TEST_F(RowModelTest, ChangeThatKeepsItsPlaceKeepsItsRow) {
    AddTask(list_, u"1", u"A");
    AddTask(list_, u"2", u"C");
    AddTask(list_, u"3", u"E");
    TwBrowserRowModel& model = Model({}, {{u"Title", true}});
    TestTask changed = Copy(1);
    // "D" still lies between "A" and "E", so the row stays and its listeners hear of a change, not
    // of a removal and an insertion.
    changed.Title = u"D";
    Update(1, changed);
    EXPECT_EQ(recorder_.Take(), (std::vector<Notice>{{1, 1, change::kChanging, false}, {1, 1, change::kChanged, false}}));
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"A", "D", "E"}));
}

TEST_F(RowModelTest, ChangeThatMovesRemovesAndInsertsWhileMoving) {
    AddTask(list_, u"1", u"A");
    AddTask(list_, u"2", u"C");
    AddTask(list_, u"3", u"E");
    TwBrowserRowModel& model = Model({}, {{u"Title", true}});
    // This recorder is given the model, so it can note at each notice whether the model says an
    // item is being moved.
    NoticeRecorder watcher(&model);
    model.AddListener(&watcher);
    TestTask changed = Copy(0);
    changed.Title = u"Z";
    Update(0, changed);
    const std::vector<Notice> notices = watcher.Take();
    // "Z" goes behind "E". The row leaves at 0, which makes "C" and "E" rows 0 and 1, so the
    // insertion is told at 2, counted after the removal.
    ASSERT_EQ(notices, (std::vector<Notice>{{0, 1, change::kRemoving, true}, {2, 1, change::kInserted, false}}));
    // While the row is taken out the model says it is moving, so a listener can tell this from a
    // real removal. By the time of the insertion that is over.
    EXPECT_TRUE(notices[0].moving);
    EXPECT_FALSE(notices[1].moving);
    EXPECT_FALSE(model.IsMovingItem());
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"C", "E", "Z"}));
}

// A change told only after it happened still moves the row, once.
TEST_F(RowModelTest, ChangeWithoutNoticeBeforeMovesOnce) {
    AddTask(list_, u"1", u"A");
    AddTask(list_, u"2", u"C");
    AddTask(list_, u"3", u"E");
    TwBrowserRowModel& model = Model({}, {{u"Title", true}});
    list_.At(0)->Title = u"Z";
    // Without a notice before the change the node still sits where "A" belonged, while its item
    // already reads "Z". Looking for it by its present key would miss it.
    model.SourceChanged(0, 1, change::kChanged);
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"C", "E", "Z"}));
    // Three nodes, not four: the old node is gone and was not left beside the new one.
    EXPECT_EQ(model.GetRoot().children.size(), 3u);
}

TEST_F(RowModelTest, ClosingAndReopeningKeepsInnerGroupsOpen) {
    AddTask(list_, u"1", u"T1", u"a");
    AddTask(list_, u"2", u"T2", u"a");
    AddTask(list_, u"3", u"T3", u"b");
    TwBrowserRowModel& model = Model({{u"Categories", true}, {u"Title", true}}, {});
    ASSERT_EQ(RowTexts(model), (std::vector<std::string>{"[a]", "[b]"}));
    model.ToggleGroup(0, true);
    // Row 1 is "[T1]" once "[a]" is open.
    model.ToggleGroup(1, true);
    ASSERT_EQ(RowTexts(model), (std::vector<std::string>{"[a]", "[T1]", "T1", "[T2]", "[b]"}));
    ASSERT_EQ(openGroups_.Count(), 2);
    recorder_.Take();

    model.ToggleGroup(0, false);
    // Closing takes out the three rows below "[a]", which are "[T1]", "T1" and "[T2]", in one
    // notice. Then the group's own row is told as changed, since it now shows as closed.
    EXPECT_EQ(recorder_.Take(), (std::vector<Notice>{{1, 3, change::kRemoving, false}, {0, 1, change::kChanged, false}}));
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"[a]", "[b]"}));
    // Just the entry of "[a]" goes. That of "[T1]" stays, though its row is hidden, and this is
    // what opens it again below.
    EXPECT_EQ(openGroups_.Count(), 1);

    model.ToggleGroup(0, true);
    // The same three rows return in one insertion, "T1" among them, as its group was still open.
    EXPECT_EQ(recorder_.Take(), (std::vector<Notice>{{1, 3, change::kInserted, false}, {0, 1, change::kChanged, false}}));
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"[a]", "[T1]", "T1", "[T2]", "[b]"}));

    // A new model over the same list opens what the list remembers.
    TwBrowserRowModel& again = Model({{u"Categories", true}, {u"Title", true}}, {});
    // Setting the first keys of a new model does not clear the open groups; otherwise both groups
    // would be closed here.
    EXPECT_EQ(RowTexts(again), (std::vector<std::string>{"[a]", "[T1]", "T1", "[T2]", "[b]"}));
}

TEST_F(RowModelTest, EmptySourceStillTellsResetAndReload) {
    TwBrowserRowModel model(&source_);
    model.AddListener(&recorder_);
    model.SetSorting(Keys({{u"Title", true}}));
    model.ApplySortAndGrouping();
    // Listeners get the notice that ends a reload even with no rows, so one that waits between the
    // two is not left waiting. There is no insertion of zero rows in between.
    EXPECT_EQ(recorder_.Take(), (std::vector<Notice>{{0, 0, change::kResetting, false}, {0, 0, change::kReloaded, false}}));
    EXPECT_EQ(model.GetRowCount(), 0);
}

TEST_F(RowModelTest, ReloadIsOneInsertionBetweenResetAndEnd) {
    AddTask(list_, u"1", u"A");
    AddTask(list_, u"2", u"B");
    TwBrowserRowModel model(&source_);
    model.AddListener(&recorder_);
    model.ApplySortAndGrouping();
    // Both rows come in one insertion, after the reset and before the end. A listener that adds up
    // the insertions from the reset on has the full count when the end is told.
    EXPECT_EQ(recorder_.Take(), (std::vector<Notice>{{0, 0, change::kResetting, false},
                                                     {0, 2, change::kInserted, false},
                                                     {0, 0, change::kReloaded, false}}));
}

TEST_F(RowModelTest, OnlyAnotherGroupingClearsTheOpenGroups) {
    AddTask(list_, u"1", u"T1", u"a");
    TwBrowserRowModel& model = Model({{u"Categories", true}}, {});
    model.ToggleGroup(0, true);
    ASSERT_EQ(openGroups_.Count(), 1);
    // With the unknown name gone the grouping equals the one in force, so the open groups still
    // fit and are kept.
    model.SetGrouping(Keys({{u"Categories", true}, {u"NoSuchField", true}}));  // the unknown name is dropped
    EXPECT_EQ(openGroups_.Count(), 1);
    EXPECT_EQ(model.GetGroupingCount(), 1);
    // Open groups are remembered by value and level. Under another key those would mean something
    // else, so they are dropped as soon as the keys are set, without waiting for the sort.
    model.SetGrouping(Keys({{u"Title", true}}));
    EXPECT_EQ(openGroups_.Count(), 0);
}

TEST_F(RowModelTest, UnknownSortNamesAreDropped) {
    AddTask(list_, u"1", u"B");
    AddTask(list_, u"2", u"A");
    // The unknown name stands first and asks for descending order. Dropped, it leaves "Title" to
    // lead, in its own direction.
    TwBrowserRowModel& model = Model({}, {{u"Nowhere", false}, {u"Title", true}});
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"A", "B"}));
}

TEST_F(RowModelTest, UpdateIntoClosedGroupOpensIt) {
    AddTask(list_, u"1", u"T1", u"a");
    AddTask(list_, u"2", u"T2", u"b");
    TwBrowserRowModel& model = Model({{u"Categories", true}}, {{u"Title", true}});
    model.ToggleGroup(0, true);
    ASSERT_EQ(RowTexts(model), (std::vector<std::string>{"[a]", "T1", "[b]"}));
    TestTask changed = Copy(0);
    changed.Categories = u"b";
    // The first argument is a row, not a source index: row 1 is "T1" inside "[a]". The item was
    // the only one in "a", so that group goes. "[b]" is opened to keep the changed item in sight.
    model.UpdateRow(1, changed);
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"[b]", "T1", "T2"}));
    // "a" stays remembered though its group went.
    ASSERT_EQ(openGroups_.Count(), 2);
    // "b" was added behind "a", so it is the second entry.
    const TwValueHolder& opened = openGroups_.At(1)->GroupValue;
    ASSERT_EQ(opened.GetType(), GetStringType());
    EXPECT_EQ(static_cast<const tools::String*>(opened.GetValue())->str(), "b");
    // "[b]" has moved up to row 0, so the item is found at row 1, its first row.
    EXPECT_EQ(model.FindRowByKey(u"1"), 1);
}

TEST_F(RowModelTest, KeysFindRowsAndItems) {
    AddTask(list_, u"x", u"B");
    AddTask(list_, u"y", u"A");
    TwBrowserRowModel& model = Model({}, {{u"Title", true}});
    // The answer is a row of the model: "x" is item 0 of the list but sorts behind "A".
    EXPECT_EQ(model.FindRowByKey(u"x"), 1);
    // A key that is not there gives kNone, which can be no row number, since rows stay below
    // 0xFFFF.
    EXPECT_EQ(model.FindRowByKey(u"z"), TwBrowserRowModel::kNone);
    EXPECT_EQ(model.FindItemByUid(u"y"), list_.At(1));
    EXPECT_EQ(model.FindItemByUid(u"z"), nullptr);
}

TEST(RowModelWithoutUid, FindsNothingByKey) {
    TestNoteList notes;
    notes.Append()->Title = u"one";
    TwValueListBrowserSource source(&notes);
    TwBrowserRowModel model(&source);
    model.ApplySortAndGrouping();
    ASSERT_EQ(model.GetRowCount(), 1);
    // The notes have no Uid to compare with. An empty key must not be taken to match that missing
    // value.
    EXPECT_EQ(model.FindRowByKey(u""), TwBrowserRowModel::kNone);
    EXPECT_EQ(model.FindItemByUid(u""), nullptr);
}

TEST_F(RowModelTest, RowsOutsideTheModelPassNothingOn) {
    AddTask(list_, u"1", u"A");
    TwBrowserRowModel& model = Model({}, {});
    // Row 1 is one past the last. The model answers for such rows itself and does not hand an
    // index it cannot translate to the source.
    EXPECT_EQ(model.GetSourceIndex(1), TwBrowserRowModel::kNone);
    EXPECT_FALSE(model.CanChangeRow(1));
    EXPECT_FALSE(model.CanRemoveRow(1));
    EXPECT_FALSE(model.IsCellEditable(0, 1));
    // Has no effect, so the list keeps its item. The same call with row 0 goes through the source
    // and takes the item out of the list.
    model.RemoveRow(1);
    EXPECT_EQ(list_.Count(), 1);
    EXPECT_TRUE(model.CanRemoveRow(0));
    model.RemoveRow(0);
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(model.GetRowCount(), 0);
}

// Categories changed behind the model's back, then the item removed: the key
// walk misses, the node is found by item, and no group is left empty.
TEST_F(RowModelTest, RemovalAfterUnnoticedChangeLeavesNoNode) {
    AddTask(list_, u"1", u"T1", u"a");
    AddTask(list_, u"2", u"T2", u"c");
    TwBrowserRowModel& model = Model({{u"Categories", true}}, {{u"Title", true}});
    model.ToggleGroup(0, true);
    ASSERT_EQ(RowTexts(model), (std::vector<std::string>{"[a]", "T1", "[c]"}));
    // The node still sits under "a", while the item's keys now lead to "b", where there is no
    // group. Were the node left in place, it would point at an item that is gone.
    list_.At(0)->Categories = u"b";
    source_.RemoveRow(0);
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"[c]"}));
    ASSERT_EQ(model.GetRoot().children.size(), 1u);
    // With the first item removed, T2 has moved to index 0 of the list. The group "[c]" must name
    // that live item.
    EXPECT_EQ(model.GetRoot().children[0]->item, list_.At(0));
    // Reading every row touches only live items (ASan).
    model.ToggleGroup(0, true);
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"[c]", "T2"}));
}

// A group made for an item that goes names another item of the group.
TEST_F(RowModelTest, GroupOutlivingItsMakerNamesAnotherItem) {
    AddTask(list_, u"1", u"T1", u"a");
    AddTask(list_, u"2", u"T2", u"a");
    TwBrowserRowModel& model = Model({{u"Categories", true}}, {{u"Title", true}});
    // A group row answers with the source index of the item that names it. Removing that very item
    // forces the group to take another.
    const uint16_t maker = model.GetSourceIndex(0);
    source_.RemoveRow(maker);
    ASSERT_EQ(model.GetRowCount(), 1);
    // One item is left, so whichever of the two made the group, the other is now item 0 and names
    // it.
    EXPECT_EQ(model.GetSourceIndex(0), 0);
    EXPECT_EQ(model.GetNode(0)->item, list_.At(0));
}

TEST_F(RowModelTest, RowsStayBelowNoneWithManyOpenGroups) {
    // Each item is in both groups, so with both open there would be 80002 rows, more than 0xFFFF
    // (65535). One open group gives 40002, which fits.
    constexpr int kItems = 40000;
    for (int i = 0; i < kItems; ++i) {
        std::u16string number;
        // Counting from 100000 gives each number six digits, so the titles sort as text in the
        // order of the numbers.
        for (char ch : std::to_string(100000 + i)) number.push_back(static_cast<char16_t>(ch));
        AddTask(list_, number, number, u"a, b");
    }
    // Both groups are entered as open before the model exists, so its first sort tries to open
    // them both and has to refuse one.
    for (const char* name : {"a", "b"}) {
        TwOpenGroupInfo* entry = openGroups_.Append();
        const tools::String value(name);
        entry->GroupValue.SetValue(&value, GetStringType());
        // Level 1 is the outermost grouping key, here the categories.
        entry->Level = 1;
    }
    test_support::DiagnosticRecorder diagnostics;
    TwBrowserRowModel& model = Model({{u"Categories", true}}, {{u"Title", true}});
    EXPECT_LT(model.GetRowCount(), 0xFFFF);
    // One open group with its 40000 items and two group rows. The refused group keeps its own row,
    // so it can still be seen.
    EXPECT_EQ(model.GetRowCount(), kItems + 2);
    EXPECT_TRUE(diagnostics.Holds("stays closed"));
    // Taken out so that the check after ToggleGroup can be met only by a new diagnostic.
    diagnostics.Take();

    // Opening the closed one is refused the same way.
    ASSERT_TRUE(model.IsGroupRow(kItems + 1));
    // Row 0 is "[a]" and its items fill rows 1 to 40000, so row 40001 is the closed "[b]".
    model.ToggleGroup(kItems + 1, true);
    EXPECT_EQ(model.GetRowCount(), kItems + 2);
    EXPECT_TRUE(diagnostics.Holds("stays closed"));
    // Both groups still hold every item.
    EXPECT_EQ(model.GetRoot().children[0]->children.size(), static_cast<size_t>(kItems));
    // Refusing to open a group hides its rows but takes nothing out of the tree.
    EXPECT_EQ(model.GetRoot().children[1]->children.size(), static_cast<size_t>(kItems));
}

}  // namespace
