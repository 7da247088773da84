// A user's work times: the five weekdays as the page shows them, the dialog
// that edits them, and what goes back into "TimeModifiers".
#include "client/explorer/TwWorkTimeBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/explorer/TwWorkTimeDialog.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/explorer/explorer_test_support.h"

namespace {

using tools::Time;

// A plain copy of the four values the tests care about, so that whole lists can be written as
// literals and compared at once.
struct Entry {
    uint16_t type;
    uint16_t weekDay;
    Time start;
    Time end;
    bool operator==(const Entry&) const = default;
};

// The test framework prints values with this when a comparison fails; without it the message would
// show raw bytes.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{type " << e.type << ", day " << e.weekDay << ", " << e.start.GetTime() << "-" << e.end.GetTime()
               << "}";
}

TwTimeModifierList Make(const std::vector<Entry>& entries) {
    TwTimeModifierList list;
    for (const Entry& e : entries) {
        TwTimeModifier m;
        m.Type = e.type;
        m.WeekDay = e.weekDay;
        m.StartTime = e.start;
        m.EndTime = e.end;
        (void)list.Append(m);
    }
    return list;
}

// The order of the list is kept, so a comparison of two results also fails when the same days come
// in another order.
std::vector<Entry> Read(const TwTimeModifierList& list) {
    std::vector<Entry> out;
    for (uint16_t n = 0; n < list.Count(); ++n) {
        const TwTimeModifier* m = list.At(n);
        out.push_back({m->Type, m->WeekDay, m->StartTime, m->EndTime});
    }
    return out;
}

// Weekdays first to last, each with the same span.
std::vector<Entry> Days(std::vector<uint16_t> days, Time start, Time end) {
    // The days come out in the order given: Days({5, 4}, ...) puts day 5 before day 4, which the
    // tests use for lists stored the other way round.
    std::vector<Entry> out;
    for (uint16_t d : days) out.push_back({1, d, start, end});
    return out;
}

using WorkTimeTest = explorer_test::DialogTest;

// In the split day, 9:00-12:00 and 13:00-18:00 become one span of 9:00-18:00. A day without a
// usable entry gets 8:00-17:00, and a span of 10:00-10:00 counts as none.
TEST_F(WorkTimeTest, LoadingShowsFiveWeekdaysEachFromItsEarliestBeginToItsLatestEnd) {
    const struct {
        const char* what;
        std::vector<Entry> stored;
        std::vector<Entry> shown;
    } kCases[] = {
        {"nothing stored", {}, Days({1, 2, 3, 4, 5}, Time(8, 0), Time(17, 0))},
        {"a split day",
         {{1, 2, Time(9, 0), Time(12, 0)}, {1, 2, Time(13, 0), Time(18, 0)}},
         {{1, 1, Time(8, 0), Time(17, 0)},
          {1, 2, Time(9, 0), Time(18, 0)},
          {1, 3, Time(8, 0), Time(17, 0)},
          {1, 4, Time(8, 0), Time(17, 0)},
          {1, 5, Time(8, 0), Time(17, 0)}}},
        {"an empty span", {{1, 3, Time(10, 0), Time(10, 0)}}, Days({1, 2, 3, 4, 5}, Time(8, 0), Time(17, 0))},
        {"other types and weekend days are not shown",
         {{2, 1, Time(6, 0), Time(20, 0)}, {1, 6, Time(7, 0), Time(9, 0)}, {1, 7, Time(7, 0), Time(9, 0)}},
         Days({1, 2, 3, 4, 5}, Time(8, 0), Time(17, 0))},
        {"stored out of order", Days({5, 4, 3, 2, 1}, Time(7, 30), Time(15, 45)),
         Days({1, 2, 3, 4, 5}, Time(7, 30), Time(15, 45))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TwWorkTimeBlock block;
        block.Load(Make(c.stored));
        // GetList is what the page shows, filled up to five days; GetTimeModifiers is what would
        // be stored.
        EXPECT_EQ(Read(block.GetList()), c.shown);
        // Never edited, the stored list goes back as it came.
        EXPECT_EQ(Read(block.GetTimeModifiers()), c.stored);
    }
    TwWorkTimeBlock block;
    block.LoadDefaults();
    // Here the default days are also what would be stored, whereas loading an empty list shows
    // them but gives back an empty list.
    EXPECT_EQ(Read(block.GetTimeModifiers()), Days({1, 2, 3, 4, 5}, Time(8, 0), Time(17, 0)));
}

TEST_F(WorkTimeTest, OkWritesTheDialogsDaysAndKeepsWhatThePageCannotShow) {
    // Neither entry can appear on the page: one is on day 6, the other has a different type. Both
    // have to survive an OK.
    const Entry weekend{1, 6, Time(10, 0), Time(12, 0)};
    const Entry otherType{3, 2, Time(1, 0), Time(2, 0)};
    // After OK the list runs from day 5 down to day 1. The script gives times as eight digits,
    // hours first: 09000000 must come back as Time(9, 0).
    const struct {
        const char* what;
        std::vector<std::string> script;
        int result;
        std::vector<Entry> list;
    } kCases[] = {
        {"same for all",
         {"!WorkTimeForAllWeekDaysTheSame=1", "!WorkTimeBeginAll=09000000", "!WorkTimeEndAll=16000000", "!Ok"},
         1,
         Days({5, 4, 3, 2, 1}, Time(9, 0), Time(16, 0))},
        {"OK unchanged: the split day as shown",
         {"!Ok"},
         1,
         {{1, 5, Time(8, 0), Time(17, 0)},
          {1, 4, Time(8, 0), Time(17, 0)},
          {1, 3, Time(8, 0), Time(17, 0)},
          {1, 2, Time(9, 0), Time(18, 0)},
          {1, 1, Time(8, 0), Time(17, 0)}}},
        {"cancelled", {"!WorkTimeForAllWeekDaysTheSame=1", "!WorkTimeBeginAll=09000000", "!Cancel"}, 0, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The weekend entry stands between the two halves of the split day, so dropping the halves
        // must not take it along.
        const TwTimeModifierList stored =
            Make({{1, 2, Time(9, 0), Time(12, 0)}, weekend, {1, 2, Time(13, 0), Time(18, 0)}, otherType});
        TwWorkTimeBlock block;
        block.Load(stored);
        // Remembered before the dialog runs, to compare with after a cancel.
        const std::vector<Entry> shown = Read(block.GetList());
        gui::test::ScriptDialog(c.script);
        EXPECT_EQ(block.SetWorkTimeClicked(), c.result);
        if (c.result != 1) {
            EXPECT_EQ(Read(block.GetList()), shown);
            EXPECT_EQ(Read(block.GetTimeModifiers()), Read(stored));
            continue;
        }
        EXPECT_EQ(Read(block.GetList()), c.list);
        // The edited days come first, then what the page cannot show, in its stored order. The two
        // halves of day 2 are not in the result; one entry stands for them.
        std::vector<Entry> all = c.list;
        all.push_back(weekend);
        all.push_back(otherType);
        EXPECT_EQ(Read(block.GetTimeModifiers()), all);
    }
}

TEST_F(WorkTimeTest, ADialogShowsEachWeekdayAndTheCommonSpanOverAll) {
    TwTimeModifierList list = Make({{1, 1, Time(7, 0), Time(12, 0)},
                                    {1, 2, Time(9, 0), Time(19, 30)},
                                    {1, 3, Time(8, 0), Time(17, 0)},
                                    {1, 4, Time(8, 0), Time(17, 0)},
                                    {1, 5, Time(8, 0), Time(17, 0)}});
    TwWorkTimeDialog dialog(gui::Window(), list);
    dialog.LoadValues();
    const TwWorkTimeEditor& editor = dialog.GetEditor();
    // Index 0 is the common pair for all days, 1 to 5 are the weekdays.
    EXPECT_EQ(editor.GetBeginField(1).GetTime(), Time(7, 0));
    EXPECT_EQ(editor.GetEndField(2).GetTime(), Time(19, 30));
    // The common pair spans the whole week: 7:00 is the earliest begin, on day 1, and 19:30 the
    // latest end, on day 2.
    EXPECT_EQ(editor.GetBeginField(0).GetTime(), Time(7, 0));
    EXPECT_EQ(editor.GetEndField(0).GetTime(), Time(19, 30));
    // The common pair starts disabled, as the box starts unchecked.
    EXPECT_FALSE(editor.GetBeginField(0).IsEnabled());
    EXPECT_TRUE(editor.GetBeginField(3).IsEnabled());
    // Ticking the box swaps the two groups: the common pair can now be edited and the weekdays
    // cannot.
    ASSERT_EQ(gui::test::SetByName(dialog.GetWindow(), "!WorkTimeForAllWeekDaysTheSame", "1"), "");
    EXPECT_TRUE(editor.GetBeginField(0).IsEnabled());
    EXPECT_FALSE(editor.GetEndField(5).IsEnabled());

    // The weekday labels come from the names text, in order.
    FmxControl* group = dialog.GetControlList().Find(binding::UString(u"!Comp_4"), nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->FindChild(binding::UString(u"!Text"))->GetWindow(true).GetText(), "Friday");
}

TEST_F(WorkTimeTest, ABeginAfterItsEndIsRefusedWithTheFocusOnTheField) {
    // A begin equal to its end passes, as in 9:00-9:00; a later begin is refused. The focus goes
    // to the begin of the common pair but to the end of a single weekday.
    const struct {
        const char* what;
        bool same;
        Time begin, end;
        bool passes;
        bool focusCommonBegin;  // else Wednesday's end
    } kCases[] = {
        {"common span reversed", true, Time(17, 0), Time(8, 0), false, true},
        {"common span empty passes", true, Time(9, 0), Time(9, 0), true, false},
        {"a weekday reversed", false, Time(17, 0), Time(8, 0), false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TwTimeModifierList list = Make(Days({1, 2, 3, 4, 5}, Time(8, 0), Time(17, 0)));
        const TwTimeModifierList before = list;
        TwWorkTimeDialog dialog(gui::Window(), list);
        dialog.LoadValues();
        TwWorkTimeEditor& editor = dialog.GetEditor();
        // The common pair, or Wednesday for the case of a single day.
        const uint16_t index = c.same ? 0 : 3;
        // The common pair is disabled until the box is ticked, so this comes before the times are
        // set.
        if (c.same) {
            ASSERT_EQ(gui::test::SetByName(dialog.GetWindow(), "!WorkTimeForAllWeekDaysTheSame", "1"), "");
        }
        ASSERT_TRUE(editor.GetBeginField(index).SetTime(c.begin));
        ASSERT_TRUE(editor.GetEndField(index).SetTime(c.end));
        // The focus is moved to a field that no case expects, so finding it elsewhere shows that
        // the check moved it.
        gui::test::MoveFocus(editor.GetEndField(1));
        dialog.HandleControl(binding::UString(u"!Ok"));
        const auto boxes = gui::test::TakeMessageBoxLog();
        if (c.passes) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].resId, TwWorkTimeDialog::kBadSpanText);
        EXPECT_TRUE((c.focusCommonBegin ? editor.GetBeginField(0) : editor.GetEndField(3)).HasFocus());
        // A refused OK must not have written part of the days into the caller's list.
        EXPECT_EQ(Read(list), Read(before));
    }
    // Run as a user would: the dialog stays open and nothing is written.
    TwTimeModifierList list = Make(Days({1, 2, 3, 4, 5}, Time(8, 0), Time(17, 0)));
    gui::test::ScriptDialog(
        {"!WorkTimeForAllWeekDaysTheSame=1", "!WorkTimeBeginAll=17000000", "!WorkTimeEndAll=08000000", "!Ok"});
    TwWorkTimeDialog dialog(gui::Window(), list);
    // The script ends with the refused OK, so the dialog is never closed with 1.
    EXPECT_NE(dialog.Execute(), 1);
    ASSERT_EQ(gui::test::TakeMessageBoxLog().size(), 1U);
    EXPECT_EQ(Read(list), Days({1, 2, 3, 4, 5}, Time(8, 0), Time(17, 0)));
}

}  // namespace
