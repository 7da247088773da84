/*
 * Checks how a filter record turns into a list of query conditions, and how such records are
 * described and stored. The translation tests fill a filter, let AppendQueryConditions add its
 * terms to a list, and mostly compare them as text built by Translate and Describe. Order counts:
 * a title term precedes the stored conditions, which come out in reverse. Date terms follow the
 * clock set through tools::SetClock, so the fixture installs a fixed one before a test and resets
 * it afterwards. The last tests leave translation aside and cover property lists, versions and a
 * write-read round trip.
 */
#include "client/options/TwFilterOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "client/options/TwEventFilterOptions.h"
#include "client/options/TwNamedOptions.h"
#include "client/options/TwTaskFilterOptions.h"
#include "core/values/TwTextMatch.h"
#include "core/values/TwValueHolder.h"
#include "options_test_support.h"
#include "platform/tools/date_time.h"

namespace {

using binding::UString;
using Terms = std::vector<std::string>;

// Gives 10:00 on the chosen day as both local and UTC time, so results don't shift with the
// machine's time zone or at midnight. The day is written as year, month and day in one number:
// 20240306 is 6 March 2024.
class FixedClock : public tools::Clock {
public:
    explicit FixedClock(uint32_t date) : now_(tools::Date(date), tools::Time(10, 0)) {}
    tools::DateTime Now() const override { return now_; }
    tools::DateTime NowUtc() const override { return now_; }

private:
    tools::DateTime now_;
};

// "Name 0xOP Type:value", the operand's type named as the registry names it.
std::string Describe(const TwPropertyQuery& term) {
    char op[16];
    std::snprintf(op, sizeof op, "0x%04X", term.Operator);
    std::string text = binding::Narrow(term.PropertyName) + " " + op + " " +
                       binding::Narrow(term.Value.GetType()->GetName()) + ":";
    uint16_t u16 = 0;
    tools::Date date;
    UString s;
    // The extractors are tried in turn and the first that accepts the value supplies the text. An
    // empty holder is accepted by none of them and ends as "?", as in "C 0x4004 TwVoid:?".
    if (ExtractUInt16(term.Value, u16)) return text + std::to_string(u16);
    if (ExtractDate(term.Value, date)) return text + std::to_string(date.GetDate());
    if (ExtractUString(term.Value, s) || ExtractSplitUString(term.Value, s)) return text + binding::Narrow(s);
    return text + "?";
}

// firstWeekDay counts from Monday as 0, so by default weeks run from Monday to Sunday, while 6
// makes them start on Sunday.
Terms Translate(const TwFilterOptions& filter, uint8_t firstWeekDay = 0) {
    TwPropertyQueryList list;
    filter.AppendQueryConditions(list, firstWeekDay);
    Terms terms;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(list.At(i)->handle, -1);
        terms.push_back(Describe(*list.At(i)));
    }
    return terms;
}

// A failed ASSERT_NE returns from this helper but not from the calling test, which then goes on
// without the entry.
void AddCondition(TwFilterOptions& filter, const char16_t* property, uint16_t op, const TwValueHolder& value) {
    TwPropertyQuery* entry = filter.Conditions.Append();
    ASSERT_NE(entry, nullptr);
    entry->PropertyName = UString(property);
    entry->Operator = op;
    entry->Value = value;
}

TwValueHolder UInt16Value(uint16_t n) {
    TwValueHolder holder;
    InsertUInt16(holder, n);
    return holder;
}

class TwFilterOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { tools::SetClock(&wednesday_); }
    // Runs before the fixture is destroyed, so the clock is reset while wednesday_ still exists.
    void TearDown() override { tools::ResetClock(); }

    const FixedClock wednesday_{20240306};
};

// An unset field yields no term at all, rather than a term with an empty value.
TEST_F(TwFilterOptionsTest, DefaultsAppendNothing) {
    EXPECT_EQ(Translate(TwFilterOptions()), Terms{});
    EXPECT_EQ(Translate(TwEventFilterOptions()), Terms{});
    EXPECT_EQ(Translate(TwTaskFilterOptions()), Terms{});
}

TEST_F(TwFilterOptionsTest, TitleAndPriorityTerms) {
    TwFilterOptions title;
    title.Title = UString(u"a");
    EXPECT_EQ(Translate(title), Terms{"Title 0x2008 UString:a"});

    TwFilterOptions priority;
    priority.Priority.Set(0);  // zero is a limit, not "none"
    EXPECT_EQ(Translate(priority), Terms{"Priority 0x4001 UINT16:0"});
}

// A single day gives one term with operator 0x0002. A range gives two, the last day with 0x4001
// and then the first day with 0x0010. For Wednesday 20240306 and kind 16 that is Sunday 20240310
// and Monday 20240304; with firstWeekDay 6 the week becomes Sunday 20240303 to Saturday 20240309.
TEST_F(TwFilterOptionsTest, DateRangesFollowTheClockAndTheFirstWeekDay) {
    // Kinds 0, 2 and 3 give the current day, 1 the day before and 4 the day after. Kinds 8, 16 and
    // 32 give the previous, current and next week, and 64, 128 and 256 the same for months. The
    // month rows cross year ends and reach February with 28 and 29 days: from 20240131 the next
    // month ends on 20240229, so the day number can't simply be kept.
    const struct {
        uint32_t today;
        uint16_t dateOperator;
        uint8_t firstWeekDay;
        Terms terms;
    } kCases[] = {
        {20240306, 2, 0, {"DueDate 0x0002 Date:20240306"}},
        {20240306, 0, 0, {"DueDate 0x0002 Date:20240306"}},
        {20240306, 3, 0, {"DueDate 0x0002 Date:20240306"}},
        {20240306, 1, 0, {"DueDate 0x0002 Date:20240305"}},
        {20240306, 4, 0, {"DueDate 0x0002 Date:20240307"}},
        {20240306, 16, 0, {"DueDate 0x4001 Date:20240310", "DueDate 0x0010 Date:20240304"}},
        {20240306, 16, 6, {"DueDate 0x4001 Date:20240309", "DueDate 0x0010 Date:20240303"}},
        {20240306, 8, 0, {"DueDate 0x4001 Date:20240303", "DueDate 0x0010 Date:20240226"}},
        {20240306, 32, 0, {"DueDate 0x4001 Date:20240317", "DueDate 0x0010 Date:20240311"}},
        // Today is itself the week start: the week before is the seven days before it.
        {20240304, 8, 0, {"DueDate 0x4001 Date:20240303", "DueDate 0x0010 Date:20240226"}},
        {20240303, 8, 6, {"DueDate 0x4001 Date:20240302", "DueDate 0x0010 Date:20240225"}},
        {20240306, 128, 0, {"DueDate 0x4001 Date:20240331", "DueDate 0x0010 Date:20240301"}},
        {20240131, 256, 0, {"DueDate 0x4001 Date:20240229", "DueDate 0x0010 Date:20240201"}},
        {20231231, 256, 0, {"DueDate 0x4001 Date:20240131", "DueDate 0x0010 Date:20240101"}},
        {20230301, 64, 0, {"DueDate 0x4001 Date:20230228", "DueDate 0x0010 Date:20230201"}},
        {20240101, 64, 0, {"DueDate 0x4001 Date:20231231", "DueDate 0x0010 Date:20231201"}},
        {20240101, 1, 0, {"DueDate 0x0002 Date:20231231"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.today) + " kind " + std::to_string(c.dateOperator) + " week from " +
                     std::to_string(c.firstWeekDay));
        const FixedClock clock(c.today);
        tools::SetClock(&clock);
        TwEventFilterOptions filter;
        filter.DateProperty.Set(UString(u"DueDate"));
        filter.DateOperator = c.dateOperator;
        EXPECT_EQ(Translate(filter, c.firstWeekDay), c.terms);
    }
    // The clock of the last pass is gone once the loop ends, so one that outlives the test body
    // must be set before another filter is translated.
    tools::SetClock(&wednesday_);
    // Without a date property the kind adds nothing.
    TwFilterOptions noProperty;
    noProperty.DateOperator = 16;
    EXPECT_EQ(Translate(noProperty), Terms{});
}

// The text is split at commas and the entries are trimmed, wrapped as ((^|, *)entry(,|$)) and
// joined with "|" from last to first. An empty entry is kept: " A ,,B" gives three alternatives,
// the middle one with nothing between its groups. Blank text likewise counts as one empty entry.
TEST_F(TwFilterOptionsTest, CategoriesBecomeOnePatternLastEntryFirst) {
    const struct {
        const char16_t* categories;
        const char* pattern;
    } kCases[] = {
        {u"A, B", "((^|, *)B(,|$))|((^|, *)A(,|$))"},
        {u"   ", "((^|, *)(,|$))"},
        {u"Work", "((^|, *)Work(,|$))"},
        {u" A ,,B", "((^|, *)B(,|$))|((^|, *)(,|$))|((^|, *)A(,|$))"},
        // Characters with a meaning in a pattern stand for themselves.
        {u"C++", "((^|, *)C\\+\\+(,|$))"},
        {u"a.b", "((^|, *)a\\.b(,|$))"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.categories)));
        TwFilterOptions filter;
        filter.Categories = UString(c.categories);
        EXPECT_EQ(Translate(filter), Terms{std::string("Categories 0x3008 TwSplitUString:") + c.pattern});
    }
}

// The groups around an entry tie it to the start, a comma or the end, and case is ignored. On
// "Home,  work" the part ", *" takes the comma and both spaces before "work" matches; in
// "Homework" no comma or start stands before "work", so nothing matches. Without escaping, "a+b"
// would match "aab".
TEST_F(TwFilterOptionsTest, TheCategoriesPatternMatchesWholeEntriesOnly) {
    const struct {
        const char16_t* categories;
        const char16_t* itemCategories;
        bool match;
    } kCases[] = {
        {u"A, B", u"x, b", true},          {u"A, B", u"AB", false},
        {u"Work", u"Home,  work", true},   {u"Work", u"Homework", false},
        {u"C++", u"Java, C++", true},      {u"C++", u"CCC", false},
        {u"a.b", u"a.b", true},            {u"a.b", u"axb", false},
        {u"(x|y)", u"y", false},           {u"(x|y)", u"(x|y)", true},
        {u"a+b", u"a+b", true},            {u"a+b", u"aab", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.categories)) + " on " + binding::Narrow(UString(c.itemCategories)));
        TwFilterOptions filter;
        filter.Categories = UString(c.categories);
        TwPropertyQueryList terms;
        filter.AppendQueryConditions(terms, 0);
        // Stops here if there is no term, since At(0) is dereferenced below.
        ASSERT_EQ(terms.Count(), 1);
        UString pattern;
        ASSERT_TRUE(ExtractSplitUString(terms.At(0)->Value, pattern));
        // Uses the operator that the translation chose, so pattern and operator are checked as the
        // pair a query would receive.
        EXPECT_EQ(MatchText(UString(c.itemCategories), pattern, terms.At(0)->Operator), c.match);
    }
}

// Operators 0x40 and 0x20 hold a number of days back from today, which translation replaces with a
// date. With today 20240306, 3 days under 0x40 become 0x0010 with 20240303, and 2 days under 0x20
// become 0x4001 with 20240304.
TEST_F(TwFilterOptionsTest, StoredConditionsComeLastInReverseWithRelativeDatesResolved) {
    TwEventFilterOptions filter;
    filter.Title = UString(u"t");
    TwValueHolder text;
    InsertUString(text, UString(u"x"));
    AddCondition(filter, u"A", 2, text);
    AddCondition(filter, u"B", 0x2008, text);
    // An empty value is passed on as it is here; the same empty value under 0x40 below drops the
    // whole condition, because no date can be worked out from it.
    AddCondition(filter, u"C", 0x4004, TwValueHolder());
    EXPECT_EQ(Translate(filter), (Terms{"Title 0x2008 UString:t", "C 0x4004 TwVoid:?", "B 0x2008 UString:x",
                                        "A 0x0002 UString:x"}));

    const int32_t two = 2;
    TwValueHolder int32Days;
    // A day count may be a 32-bit integer as well as a UINT16, but text such as "3" is not
    // converted to a number.
    int32Days.SetValue(&two, GetInt32Type());
    TwValueHolder textDays;
    InsertUString(textDays, UString(u"3"));
    TwFilterOptions relative;
    AddCondition(relative, u"X", 0x40, UInt16Value(3));
    AddCondition(relative, u"Y", 0x4040, UInt16Value(3));   // other flags are not carried over
    AddCondition(relative, u"Z", 0x20, int32Days);
    AddCondition(relative, u"W", 0x40, textDays);            // no count: left out
    AddCondition(relative, u"V", 0x40, TwValueHolder());     // no count: left out
    EXPECT_EQ(Translate(relative), (Terms{"Z 0x4001 Date:20240304", "Y 0x0010 Date:20240303",
                                          "X 0x0010 Date:20240303"}));
    // Dates are resolved in the output list alone. The stored day counts must stay relative, or
    // the filter would be tied to the day it was first used.
    EXPECT_EQ(relative.Conditions.Count(), 5) << "the filter itself is unchanged";
}

// Calls AppendQueryConditions directly because Translate starts from an empty list. A caller may
// put its own terms in first, and the filter must neither clear nor reorder them: Owner stays at
// index 0, with Title at 1 and TaskState at 2.
TEST_F(TwFilterOptionsTest, TermsAreAppendedAfterThoseAlreadyThere) {
    TwPropertyQueryList terms;
    TwPropertyQuery* first = terms.Append();
    first->PropertyName = UString(u"Owner");
    first->Operator = 2;
    TwTaskFilterOptions filter;
    filter.Title = UString(u"t");
    filter.Status.Set(2);
    filter.AppendQueryConditions(terms, 0);
    ASSERT_EQ(terms.Count(), 3);
    EXPECT_EQ(terms.At(0)->PropertyName, UString(u"Owner"));
    EXPECT_EQ(Describe(*terms.At(2)), "TaskState 0x0002 UINT16:2");
}

TEST_F(TwFilterOptionsTest, OnlyATaskFilterAsksForATaskState) {
    TwTaskFilterOptions task;
    task.Priority.Set(3);
    task.Status.Set(2);
    EXPECT_EQ(Translate(task), (Terms{"Priority 0x4001 UINT16:3", "TaskState 0x0002 UINT16:2"}));

    // Through the base, as views call it.
    const TwFilterOptions& base = task;
    // The state term must still appear when the caller sees just the base type, so the call has to
    // follow the object's real type.
    EXPECT_EQ(Translate(base).back(), "TaskState 0x0002 UINT16:2");

    TwEventFilterOptions event;
    event.Priority.Set(3);
    EXPECT_EQ(Translate(event), Terms{"Priority 0x4001 UINT16:3"});
}

// Names come in handle order, so the comparisons below fail on a reordered property as well as on
// an added or missing one.
std::vector<std::string> PropertyNames(const TwObjectClass* cls) {
    std::vector<std::string> names;
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h)
        names.push_back(binding::Narrow(cls->GetPropertyDescriptor(h)->GetName()));
    return names;
}

TEST(TwFilterOptionsClasses, SchemasAndVersions) {
    const std::vector<std::string> kFilter = {"Name",     "Uid",           "Modifiable",     "Categories",
                                              "DefaultCategory", "Title",  "DateProperty",   "DateOperator",
                                              "Priority", "MeParticipates", "Conditions",    "SearchOn"};
    EXPECT_EQ(PropertyNames(GetTwFilterOptionsClass()), kFilter);
    EXPECT_EQ(GetTwFilterOptionsClass()->GetVersion(), 199901212u);
    EXPECT_EQ(PropertyNames(GetTwEventFilterOptionsClass()), kFilter);
    EXPECT_EQ(GetTwEventFilterOptionsClass()->GetVersion(), 399802423u);
    std::vector<std::string> task = kFilter;
    // The task class appends its own property after the inherited ones, which keeps the handles of
    // the shared twelve the same in the three classes.
    task.push_back("Status");
    EXPECT_EQ(PropertyNames(GetTwTaskFilterOptionsClass()), task);
    EXPECT_EQ(GetTwTaskFilterOptionsClass()->GetVersion(), 399802423u);
    EXPECT_TRUE(GetTwTaskFilterOptionsClass()->IsDerivedFrom(GetTwNamedOptionsClass()));
    // Event and task filters are siblings: they share the named and filter bases, but neither
    // stands in for the other.
    EXPECT_FALSE(GetTwTaskFilterOptionsClass()->IsDerivedFrom(GetTwEventFilterOptionsClass()));
}

// The leading bytes depend on the class version and the number of properties, so a change to
// either alters the stored form and fails here.
TEST(TwFilterOptionsClasses, AWrittenTaskFilterStartsWithItsVersionAndCount) {
    const TwTaskFilterOptions filter;
    const std::vector<uint8_t> bytes = optionstest::WriteRecord(filter);
    const std::vector<uint8_t> kHeader = {0x37, 0x80, 0xD4, 0x97, 0x01, 0x00, 0x00, 0x00, 0x0D, 0x00};
    // Guards the begin() + 10 below, which would run past the end of a shorter record.
    ASSERT_GE(bytes.size(), kHeader.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), kHeader);
}

TEST(TwFilterOptionsClasses, AFilledTaskFilterRoundTrips) {
    TwTaskFilterOptions stored;
    stored.Name = UString(u"Mine");
    stored.Categories = UString(u"A, B");
    stored.DateProperty.Set(UString(u"DueDate"));
    stored.DateOperator = 256;
    // A set zero has to come back as set, distinct from a priority that was never given.
    stored.Priority.Set(0);
    stored.Status.Set(4);
    stored.SearchOn = 1;
    TwPropertyQuery* entry = stored.Conditions.Append();
    entry->PropertyName = UString(u"StartDate");
    entry->Operator = 0x40;
    InsertUInt16(entry->Value, 7);

    TwTaskFilterOptions read;
    // Shows first that Equals notices the difference, so the true result after reading means
    // something.
    EXPECT_FALSE(read.Equals(stored));
    optionstest::ReadRecord(read, optionstest::WriteRecord(stored));
    EXPECT_TRUE(read.Equals(stored));
    EXPECT_EQ(read.Uid, stored.Uid);
    // Get() returns null for an unset value, so it is checked before it is dereferenced.
    ASSERT_NE(read.Status.Get(), nullptr);
    EXPECT_EQ(*read.Status.Get(), 4);
    ASSERT_EQ(read.Conditions.Count(), 1);
    uint16_t days = 0;
    EXPECT_TRUE(ExtractUInt16(read.Conditions.At(0)->Value, days));
    EXPECT_EQ(days, 7);

    // A copy through the class is the same named record.
    TwTaskFilterOptions copy;
    GetTwTaskFilterOptionsClass()->Assign(&stored, &copy);
    EXPECT_TRUE(copy.Equals(stored));
}

}  // namespace
