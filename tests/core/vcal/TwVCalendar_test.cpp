// vCalendar codes and rules: the code/word tables through both lookups, the
// property-name lists, and recurrence rules written from and read into an
// event through its property sets.
#include "core/vcal/TwVCalendar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/remote/TwPropertySet.h"
#include "core/vcal/TwVNode.h"
#include "platform/objmodel/date_time_types.h"

namespace {

using binding::Reference;
using binding::UString;
using tools::Date;

// --- tables ---------------------------------------------------------------

struct WordCase {
    // Names the row in a failure trace only. Neither lookup gets it as input, so it can be
    // reworded freely.
    const char* label;
    const TwCodeMapping* table;
    // Input of the test that writes words and expected result of the one that reads them. In the
    // reading table 99 stands for "no code found", so 99 must stay a number that none of the
    // tables uses.
    uint16_t code;
    const char* word;  // null: the code has no word
};

// Several words may share a code, and writing has to settle on one of them. Role 2 gives ATTENDEE
// and week number 5 gives "1-", although the reading test below also accepts DELEGATE and LD for
// the same two codes. A code without a word must report false, so that a caller can leave the
// property out.
TEST(TwVCalendarMappingTest, CodesWriteTheirFirstWordOrNone) {
    const WordCase cases[] = {
        {"access level 0", TwVCalendar::AccessLevelMappings, 0, nullptr},
        {"access level 4", TwVCalendar::AccessLevelMappings, 4, nullptr},
        {"access level 3", TwVCalendar::AccessLevelMappings, 3, "CONFIDENTIAL"},
        {"busy type 0", TwVCalendar::EventBusyTypeMappings, 0, nullptr},
        {"task state 0", TwVCalendar::TaskStateMappings, 0, nullptr},
        {"task state 3", TwVCalendar::TaskStateMappings, 3, "COMPLETED"},
        {"reminder type 2", TwVCalendar::ReminderTypeMappings, 2, nullptr},
        {"percentage 55", TwVCalendar::TaskComplPercMappings, 55, nullptr},
        {"percentage 0", TwVCalendar::TaskComplPercMappings, 0, "0"},
        {"role 2", TwVCalendar::ParticipantRoleMappings, 2, "ATTENDEE"},
        {"week number 5", TwVCalendar::WeekNumberMappings, 5, "1-"},
        {"week number 9", TwVCalendar::WeekNumberMappings, 9, "5-"},
        {"week number 11", TwVCalendar::WeekNumberMappings, 11, nullptr},
        {"state 1 when writing", TwVCalendar::ReadParticipantStateMappings, 1, nullptr},
        {"state 2 when writing", TwVCalendar::ReadParticipantStateMappings, 2, "ACCEPTED"},
        {"method 3", TwVCalendar::ItemMethodMappings, 3, "CANCEL"},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Filled beforehand so that a failed lookup can be told from one that clears its output.
        // On failure the text has to come back exactly as it went in.
        UString word = u"untouched";
        const bool found = TwVCObjects::GetMappedText(c.code, c.table, word);
        EXPECT_EQ(found, c.word != nullptr);
        EXPECT_EQ(word, c.word != nullptr ? UString::FromBytes(c.word, 9) : UString(u"untouched"));
    }
}

// Reading is wider than writing: DELEGATE and ATTENDEE both give 2, LD and "1-" both give 5. A
// table made for writing does not serve here. ReadParticipantStateMappings finds ACCEPTED from
// code 2 in the test above, yet finds nothing from the word, so reading states needs
// ParticipantStateMappings.
TEST(TwVCalendarMappingTest, WordsReadTheirCodeOrLeaveIt) {
    const WordCase cases[] = {
        {"DELEGATE", TwVCalendar::ParticipantRoleMappings, 2, "DELEGATE"},
        {"ATTENDEE", TwVCalendar::ParticipantRoleMappings, 2, "ATTENDEE"},
        {"LD", TwVCalendar::WeekNumberMappings, 5, "LD"},
        {"1-", TwVCalendar::WeekNumberMappings, 5, "1-"},
        {"NEEDS ACTION", TwVCalendar::ParticipantStateMappings, 1, "NEEDS ACTION"},
        {"COMPLETED", TwVCalendar::TaskStateMappings, 3, "COMPLETED"},
        // The write table ends the walk at its first row.
        {"ACCEPTED in the write table", TwVCalendar::ReadParticipantStateMappings, 99, "ACCEPTED"},
        {"55", TwVCalendar::TaskComplPercMappings, 99, "55"},
        {"5+", TwVCalendar::WeekNumberMappings, 10, "5+"},
        {"2-", TwVCalendar::WeekNumberMappings, 6, "2-"},
        {"6+", TwVCalendar::WeekNumberMappings, 99, "6+"},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts as the "not found" number, so one column of the table checks both results: the
        // lookup must return true just where the expected code differs from 99, and must leave 99
        // alone otherwise.
        uint16_t code = 99;
        EXPECT_EQ(TwVCObjects::GetMappedCode(std::string_view(c.word), c.table, code), c.code != 99);
        EXPECT_EQ(code, c.code);
    }
}

// The positions are checked as well as the lengths, because the names come back as a plain
// sequence in which a caller can only tell them apart by index. Adding or moving a name changes
// what the later indexes mean.
TEST(TwVCalendarMappingTest, PropertyNamesOfEventsAndTasks) {
    binding::Sequence names;
    TwVCalendar::GetPropertyNames(names, true);
    ASSERT_EQ(names.Length(), 24u);
    EXPECT_EQ(names.Element<UString>(0), UString(u"DayEvent"));
    EXPECT_EQ(names.Element<UString>(23), UString(u"References"));
    // The sequence still holds the 24 event names at this point. A length of 23 afterwards shows
    // that the call replaces the contents and does not append to them.
    TwVCalendar::GetPropertyNames(names, false);
    ASSERT_EQ(names.Length(), 23u);
    EXPECT_EQ(names.Element<UString>(0), UString(u"TaskState"));
    EXPECT_EQ(names.Element<UString>(15), UString(u"Method"));
}

// --- rules ----------------------------------------------------------------

std::vector<uint16_t> Days(const TwRecurrency& r) {
    // The list hands out untyped elements, so the cast has to name the type that was stored,
    // uint16_t for week days. Order and duplicates are kept, which lets the tests compare the
    // order in which days were read.
    std::vector<uint16_t> out;
    for (uint16_t i = 0; i < r.WeekDays.Count(); ++i) out.push_back(*static_cast<const uint16_t*>(r.WeekDays.GetObject(i)));
    return out;
}

// Same walk as for the week days, but the elements of this list are Date objects. Swapping the two
// casts would still compile and would misread the memory.
std::vector<Date> Exceptions(const TwRecurrency& r) {
    std::vector<Date> out;
    for (uint16_t i = 0; i < r.Exceptions.Count(); ++i) out.push_back(*static_cast<const Date*>(r.Exceptions.GetObject(i)));
    return out;
}

class TwVCalendarRuleTest : public ::testing::Test {
protected:
    // The start is a Monday at midnight, and many expected values below follow from it: counted
    // ends are reckoned from this date, and a rule that leaves out its day or month takes it from
    // here. Tests that need another start set it before they read.
    void SetUp() override {
        TwEvent::Class();
        event.StartDate = tools::DateTime(Date(2024, 1, 1), tools::Time(0));
        TwPropertySet::GetWrapper(row, nullptr, &event);
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // row without checking it again.
        ASSERT_FALSE(row.IsEmpty());
    }

    // The values of the RRULEs and the EXDATE written for the event.
    std::vector<std::string> Written() {
        // A fresh item for each call, so that properties from an earlier call never mix with the
        // new ones. The result keeps the order in which the writer added the properties, which is
        // how the tests see that EXDATE follows the rules.
        auto item = TwVNode::Create("VEVENT");
        calendar.WriteRecurrences(*row, *item);
        std::vector<std::string> out;
        for (const auto& p : item->GetProperties()) out.push_back(std::string(p->GetNameView()) + ":" + p->GetText());
        return out;
    }

    // The properties are added in the order given, since the order of RRULE and EXDATE lines is
    // part of what some tests check. Rules arrive in event through row. A test that reads a second
    // time clears event.Recurrencies first, so that its counts and indexes start from zero.
    void Read(std::initializer_list<std::pair<const char*, const char*>> properties) {
        auto item = TwVNode::Create("VEVENT");
        for (const auto& [name, value] : properties) item->AddProperty(name).SetText(value);
        TwVCalendar::ReadRecurrences(*item, *row);
    }

    // Declared before row on purpose or not, the order matters: members are destroyed in reverse,
    // so the wrapper goes before the event whose address it was given.
    TwEvent event;
    Reference<binding::XPropertyAccessor> row;
    TwVCalendar calendar;
};

TEST_F(TwVCalendarRuleTest, RulesAreWrittenInTheBasicSyntax) {
    struct Case {
        const char* expected;
        // A plain function pointer is enough because the lambdas capture nothing. Each one gets a
        // newly appended rule and sets only what its case is about; the rest stays at the
        // defaults, which write as "D1 #0".
        void (*fill)(TwRecurrency&);
    };
    const Case cases[] = {
        {"D2 19991231T235959",
         [](TwRecurrency& r) {
             // Type picks the kind of rule: 1 daily, 2 weekly, 3 monthly, 4 yearly. Frequency is
             // the interval in that unit, so this one writes D2.
             r.Type = 1;
             r.Frequency = 2;
             // An end date is written with the last second of its day, 235959, so that an
             // occurrence on 31 December itself still falls inside the rule. Without an end the
             // writer puts "#0", which means no limit.
             r.EndDate.Set(Date(1999, 12, 31));
         }},
        {"W1 WE MO #0",
         [](TwRecurrency& r) {
             // Days 1 and 3 go in as Monday, Wednesday and come out as "WE MO", because the writer
             // goes through the list from its end.
             r.Type = 2;
             *static_cast<uint16_t*>(r.WeekDays.InsertDefault(0)) = 1;
             *static_cast<uint16_t*>(r.WeekDays.InsertDefault(1)) = 3;
         }},
        {"W1 MO TU WE TH FR #0",
         [](TwRecurrency& r) {
             r.Type = 1;
             r.Frequency = 3;
             // Working days have no daily form in the syntax, so the rule turns into a weekly one
             // that lists Monday to Friday. The interval of 3 is not carried over: the text says
             // W1.
             r.OnlyWeekDays = 1;
         }},
        {"MD1 15 #0", [](TwRecurrency& r) { r.Type = 3, r.DayOfMonth = 15; }},
        {"MP3 2+ TU #0",
         [](TwRecurrency& r) {
             r.Type = 3;
             r.Frequency = 3;
             // Switches a monthly rule from a day number (MD) to a position (MP). WeekNumber 2
             // then becomes "2+" and WeekDay 2 becomes TU, with Monday as 1 and Sunday as 7.
             r.ByWeekDay = 1;
             r.WeekNumber = 2;
             r.WeekDay = 2;
         }},
        {"MD12 10 #0", [](TwRecurrency& r) { r.Type = 4, r.DayOfMonth = 10; }},
        {"MD24 10 #0", [](TwRecurrency& r) { r.Type = 4, r.Frequency = 2, r.DayOfMonth = 10; }},
        {"MP1 1- FR #0",
         [](TwRecurrency& r) {
             r.Type = 3;
             r.ByWeekDay = 1;
             // Week number 5 is the last such day of the month, written "1-", and not the fifth.
             // The fifth counted from the start has its own number, 10, written "5+".
             r.WeekNumber = 5;
             r.WeekDay = 5;
         }},
    };
    // Yearly rules are written as monthly ones with the interval times twelve: Type 4 gives MD12
    // with Frequency 1 and MD24 with Frequency 2. The reader undoes this by dividing again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        event.Recurrencies.Clear();
        c.fill(*event.Recurrencies.Append());
        EXPECT_EQ(Written(), std::vector<std::string>{std::string("RRULE:") + c.expected});
    }
}

// Week number 11 has no word in WeekNumberMappings and 9 is no known type. Such a rule is dropped
// as a whole, since a rule written without its position would describe other days.
TEST_F(TwVCalendarRuleTest, PositionWithoutWordWritesNoRule) {
    TwRecurrency& r = *event.Recurrencies.Append();
    r.Type = 3;
    r.ByWeekDay = 1;
    r.WeekNumber = 11;
    event.Recurrencies.Append()->Type = 9;
    EXPECT_TRUE(Written().empty());
}

// EXDATE belongs to the item and not to one of its rules, so the exceptions of both rules share
// one property. 3 January is held by both and is written once.
TEST_F(TwVCalendarRuleTest, ExceptionsAreWrittenOnceAfterTheRulesAndReadBack) {
    TwRecurrency& first = *event.Recurrencies.Append();
    *static_cast<Date*>(first.Exceptions.InsertDefault(0)) = Date(2024, 1, 3);
    TwRecurrency& second = *event.Recurrencies.Append();
    second.Type = 2;
    *static_cast<Date*>(second.Exceptions.InsertDefault(0)) = Date(2024, 1, 9);
    *static_cast<Date*>(second.Exceptions.InsertDefault(1)) = Date(2024, 1, 3);
    const std::vector<std::string> expected = {"RRULE:D1 #0", "RRULE:W1 #0",
                                               "EXDATE:20240103T000000Z;20240109T000000Z"};
    ASSERT_EQ(Written(), expected);

    auto item = TwVNode::Create("VEVENT");
    // Written threw its own item away, so the rules are written a second time into an item that
    // can be read.
    calendar.WriteRecurrences(*row, *item);
    TwEvent back;
    // The reader fills in missing parts from the start date, so the copy needs the same start
    // before its rules are read.
    back.StartDate = event.StartDate;
    Reference<binding::XPropertyAccessor> backRow;
    TwPropertySet::GetWrapper(backRow, nullptr, &back);
    TwVCalendar::ReadRecurrences(*item, *backRow);
    ASSERT_EQ(back.Recurrencies.Count(), 2);
    // The rules come back in their own order.
    EXPECT_EQ(back.Recurrencies.At(0)->Type, 1);
    EXPECT_EQ(back.Recurrencies.At(1)->Type, 2);
    // Which rule an exception came from is lost in the text. On reading, the first rule gets the
    // whole list and the second stays empty, although it held two dates before.
    EXPECT_EQ(Exceptions(*back.Recurrencies.At(0)), (std::vector<Date>{Date(2024, 1, 3), Date(2024, 1, 9)}));
    EXPECT_TRUE(Exceptions(*back.Recurrencies.At(1)).empty());
}

struct ReadCase {
    // The text of the RRULE as it stands in the item. It also names the case in the failure trace.
    const char* rule;
    uint16_t type;
    uint16_t frequency;
    bool onlyWeekDays;
    // In the order of the text and not sorted, so "SU MO" is expected as 7, 1. Empty for a
    // working-day rule, whose five days are held by onlyWeekDays instead.
    std::vector<uint16_t> days;
    bool byWeekDay;
    uint16_t dayOfMonth, month, weekNumber, weekDay;
    Date end;  // Date() for none
};

TEST_F(TwVCalendarRuleTest, RulesAreRead) {
    // The event starts on Monday 2024-01-01; defaults: day 1, month 1, week 1, day 1.
    const ReadCase cases[] = {
        {"W2 SU MO 19990630T000000Z", 2, 2, false, {7, 1}, false, 1, 1, 1, 1, Date(1999, 6, 30)},
        {"MD12 10 #0", 4, 1, false, {}, false, 10, 1, 1, 1, Date()},
        {"MD36 10 #0", 4, 3, false, {}, false, 10, 1, 1, 1, Date()},
        {"MD6 10 #0", 3, 6, false, {}, false, 10, 1, 1, 1, Date()},
        {"YM1 6 #0", 4, 1, false, {}, false, 1, 6, 1, 1, Date()},
        {"YM2 #0", 4, 2, false, {}, false, 1, 1, 1, 1, Date()},
        {"W1 MO TU WE TH FR #0", 1, 1, true, {}, false, 1, 1, 1, 1, Date()},
        {"W1 FR TH WE TU MO #0", 1, 1, true, {}, false, 1, 1, 1, 1, Date()},
        {"W1 MO TU WE TH FR SA #0", 2, 1, false, {1, 2, 3, 4, 5, 6}, false, 1, 1, 1, 1, Date()},
        {"W2 MO TU WE TH FR #0", 2, 2, false, {1, 2, 3, 4, 5}, false, 1, 1, 1, 1, Date()},
        {"MP2 LD FR #0", 3, 2, false, {}, true, 1, 1, 5, 5, Date()},
        {"d1 #0", 1, 1, false, {}, false, 1, 1, 1, 1, Date()},
        {"D1 #5", 1, 1, false, {}, false, 1, 1, 1, 1, Date(2024, 1, 5)},
        {"D1 #65535", 1, 1, false, {}, false, 1, 1, 1, 1, Date(2203, 6, 6)},
        {"W1 MO WE #3", 2, 1, false, {1, 3}, false, 1, 1, 1, 1, Date(2024, 1, 8)},
        // Days of the year up to 28 February are one date in every year.
        {"YD1 #5", 4, 1, false, {}, false, 1, 1, 1, 1, Date(2028, 1, 1)},
        {"YD2 59 #0", 4, 2, false, {}, false, 28, 2, 1, 1, Date()},
        {"YD1 32 19990630T000000Z", 4, 1, false, {}, false, 1, 2, 1, 1, Date(1999, 6, 30)},
    };
    // Three conversions explain most expected values. A monthly interval divisible by 12 becomes
    // yearly: MD36 gives Type 4 with Frequency 3, while MD6 stays monthly. Monday to Friday at
    // interval 1, in either order shown, becomes daily with OnlyWeekDays, but W2 or an added SA
    // keeps the weekly list. A count becomes an end date: "W1 MO WE #3" falls on 1, 3 and 8
    // January, so it ends on the 8th.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.rule);
        event.Recurrencies.Clear();
        Read({{"RRULE", c.rule}});
        ASSERT_EQ(event.Recurrencies.Count(), 1);
        const TwRecurrency& r = *event.Recurrencies.At(0);
        EXPECT_EQ(r.Type, c.type);
        EXPECT_EQ(r.Frequency, c.frequency);
        EXPECT_EQ(r.OnlyWeekDays != 0, c.onlyWeekDays);
        EXPECT_EQ(Days(r), c.days);
        EXPECT_EQ(r.ByWeekDay != 0, c.byWeekDay);
        EXPECT_EQ(r.DayOfMonth, c.dayOfMonth);
        EXPECT_EQ(r.Month, c.month);
        EXPECT_EQ(r.WeekNumber, c.weekNumber);
        EXPECT_EQ(r.WeekDay, c.weekDay);
        // Get may only be dereferenced when an end is set, so an open rule is mapped to the empty
        // Date that the table uses for "none".
        EXPECT_EQ(r.EndDate.IsSet() ? *r.EndDate.Get() : Date(), c.end);
    }
}

// A rule that cannot be held exactly is refused as a whole and reported, never rounded to a
// similar one. Day 60 of the year shows why: it is 29 February in a leap year and 1 March
// otherwise, which no single month and day can express.
TEST_F(TwVCalendarRuleTest, RulesNoRecurrenceHoldsLeaveTheItemItsOneOccurrence) {
    // The event starts on Monday 2024-01-01. Each of these once became
    // another series: daily for ever, the first week day, a missed list.
    const char* const rules[] = {
        "X1 #0",                // an unknown kind
        "YD1 141 #17",          // day 141 is 21 or 20 May
        "YD1 60 #0",            // 1 March or 29 February
        "YM1 6 7 #0",           // two months
        "MD1 1 15 #0",          // two days of the month
        "MD1 LD #0",            // the last day of the month
        "MD1 2- #0",            // the second day from the end
        "MP1 6+ FR #0",         // no month has a sixth
        "MP1 1+ MO TU #0",      // two week days
        "MP1 1+ MO 1- FR #0",   // two positions
        "D1 2024XX01",          // an end that is no date
        "D1 20241301T000000Z",  // month 13
        "D1 #",                 // a count without its number
        "D1 #70000",            // a count past 16 bits
        "D1 1200 #5",           // a time of the day
        "D0 #0",                // no interval
        "MX1 #0",               // neither by day nor by position
    };
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        event.Recurrencies.Clear();
        auto item = TwVNode::Create("VEVENT");
        item->AddProperty("RRULE").SetText(rule);
        // A readable rule after the refused one shows that reading goes on, and gives the
        // exception date below a rule to attach to.
        item->AddProperty("RRULE").SetText("W1 MO #0");
        item->AddProperty("EXDATE").SetText("20240108T000000Z");
        std::vector<std::string> unread;
        TwVCalendar::ReadRecurrences(*item, *row, nullptr, &unread);
        // The refused rule is handed back word for word, so a caller can show or keep the original
        // text. The good rule must not appear in the list.
        EXPECT_EQ(unread, std::vector<std::string>{rule});
        // The rule that can be held stays, with the exception dates.
        ASSERT_EQ(event.Recurrencies.Count(), 1);
        EXPECT_EQ(event.Recurrencies.At(0)->Type, 2);
        EXPECT_EQ(Exceptions(*event.Recurrencies.At(0)), std::vector<Date>{Date(2024, 1, 8)});
    }
}

// Numbers 1 to 4 count from the start of the month, 5 to 9 from its end with 5 as the last, and 10
// is the fifth from the start. "4- MO" tells the directions apart: March 2026 has Mondays on 2, 9,
// 16, 23 and 30, so the fourth from the end is the 9th.
TEST_F(TwVCalendarRuleTest, WeekNumbersFromEitherEndGiveTheirDaysAndComeBackWritten) {
    // Each rule starts on its own first day; the dates were worked out from
    // a printed calendar. Months without a fifth such day have none.
    const struct {
        const char* rule;
        Date start;
        uint16_t weekNumber;
        // Dates as year, month and day in one number. Only real occurrences use up a count: "5+ FR
        // #4" from 30 January 2026 passes over February, March and April and still yields four
        // dates.
        std::vector<uint32_t> dates;
    } cases[] = {
        {"MP1 1+ MO #4", Date(2026, 1, 5), 1, {20260105, 20260202, 20260302, 20260406}},
        {"MP1 2+ TU #4", Date(2026, 1, 13), 2, {20260113, 20260210, 20260310, 20260414}},
        {"MP1 3+ WE #4", Date(2026, 1, 21), 3, {20260121, 20260218, 20260318, 20260415}},
        {"MP1 4+ TH #4", Date(2026, 1, 22), 4, {20260122, 20260226, 20260326, 20260423}},
        {"MP1 5+ FR #4", Date(2026, 1, 30), 10, {20260130, 20260529, 20260731, 20261030}},
        {"MP1 1- SA #4", Date(2026, 1, 31), 5, {20260131, 20260228, 20260328, 20260425}},
        {"MP1 2- FR #4", Date(2026, 1, 23), 6, {20260123, 20260220, 20260320, 20260417}},
        {"MP1 3- SU #4", Date(2026, 1, 11), 7, {20260111, 20260208, 20260315, 20260412}},
        {"MP1 4- MO #4", Date(2026, 1, 5), 8, {20260105, 20260202, 20260309, 20260406}},
        {"MP1 5- TU #4", Date(2026, 3, 3), 9, {20260303, 20260602, 20260901, 20261201}},
        {"MP3 2- FR #17", Date(2005, 5, 20), 6,
         {20050520, 20050819, 20051118, 20060217, 20060519, 20060818, 20061117, 20070216, 20070518, 20070824,
          20071123, 20080222, 20080523, 20080822, 20081121, 20090220, 20090522}},
        {"MP12 5+ SU 20351231T000000Z", Date(2026, 3, 29), 10, {20260329, 20300331, 20310330}},
        {"MP12 5+ SU #3", Date(2026, 3, 29), 10, {20260329, 20300331, 20310330}},
        {"MP12 2- SU #3", Date(2005, 10, 23), 6, {20051023, 20061022, 20071021}},
    };
    const auto occurrences = [](const TwRecurrency& rule, Date start) {
        const tools::DateTime first(start, tools::Time(0));
        std::vector<tools::DateTime> found;
        // The limits of the year 2100 and of 100 finds lie well beyond the expected dates. A rule
        // that lost its end would therefore return too many dates and fail the comparison, but
        // would not run on without end.
        ExpandOccurrences(rule, first, first, tools::DateTime(Date(2100, 1, 1), tools::Time(0)), found, 100);
        std::vector<uint32_t> dates;
        // The first GetDate takes the date out of the date and time, the second turns it into the
        // number that the table holds.
        for (const tools::DateTime& o : found) dates.push_back(o.GetDate().GetDate());
        return dates;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Must come before the reading, because the reader works out the end of a counted rule
        // from the start of the event.
        event.StartDate = tools::DateTime(c.start, tools::Time(0));
        event.Recurrencies.Clear();
        std::vector<std::string> unread;
        auto item = TwVNode::Create("VEVENT");
        item->AddProperty("RRULE").SetText(c.rule);
        TwVCalendar::ReadRecurrences(*item, *row, nullptr, &unread);
        EXPECT_TRUE(unread.empty());
        ASSERT_EQ(event.Recurrencies.Count(), 1);
        // A copy and not a reference: the list is cleared before the second reading, and the first
        // result is still needed then for comparing the week day.
        const TwRecurrency read = *event.Recurrencies.At(0);
        EXPECT_EQ(read.WeekNumber, c.weekNumber);
        EXPECT_EQ(occurrences(read, c.start), c.dates);

        // Written and read again, the rule keeps its position and its days.
        const std::vector<std::string> written = Written();
        ASSERT_EQ(written.size(), 1u);
        event.Recurrencies.Clear();
        auto again = TwVNode::Create("VEVENT");
        // Written puts "RRULE:" in front of the value, so only the text after the first colon is a
        // rule the reader understands.
        again->AddProperty("RRULE").SetText(written[0].substr(written[0].find(':') + 1));
        TwVCalendar::ReadRecurrences(*again, *row);
        ASSERT_EQ(event.Recurrencies.Count(), 1);
        EXPECT_EQ(event.Recurrencies.At(0)->WeekNumber, c.weekNumber);
        EXPECT_EQ(event.Recurrencies.At(0)->WeekDay, read.WeekDay);
        EXPECT_EQ(occurrences(*event.Recurrencies.At(0), c.start), c.dates);
    }
}

TEST_F(TwVCalendarRuleTest, RulesWithoutTheirDayTakeTheStarts) {
    // Friday 2024-03-15: the third Friday, day 15, day 75 of a leap year.
    event.StartDate = tools::DateTime(Date(2024, 3, 15), tools::Time(9, 0));
    // Neither rule names its day. The 15th is taken as the day number for MD1, and as the third
    // Friday (1, 8, 15 March) for MP1.
    Read({{"RRULE", "MD1 #0"}, {"RRULE", "MP1 #0"}});
    ASSERT_EQ(event.Recurrencies.Count(), 2);
    EXPECT_EQ(event.Recurrencies.At(0)->DayOfMonth, 15);
    EXPECT_EQ(event.Recurrencies.At(1)->WeekNumber, 3);
    EXPECT_EQ(event.Recurrencies.At(1)->WeekDay, 5);
    event.Recurrencies.Clear();
    // The fifth Friday is not the last one; a yearly rule by day without
    // its day is every year on the start's date.
    event.StartDate = tools::DateTime(Date(2024, 3, 29), tools::Time(9, 0));
    Read({{"RRULE", "MP1 #0"}, {"RRULE", "YD1 #0"}, {"RRULE", "YM1 #0"}});
    ASSERT_EQ(event.Recurrencies.Count(), 3);
    // 29 March 2024 is both the fifth and the last Friday. Taking it as the last would add a date
    // in each month with four Fridays, so the rule keeps the fifth and skips those months.
    EXPECT_EQ(event.Recurrencies.At(0)->WeekNumber, TwRecurrency::kWeekNumberFifth);
    EXPECT_EQ(event.Recurrencies.At(0)->WeekDay, 5);
    // By day of the year and by month end in the same rule here: yearly, on the month and day of
    // the start.
    for (const uint16_t i : {1, 2}) {
        EXPECT_EQ(event.Recurrencies.At(i)->Type, 4);
        EXPECT_EQ(event.Recurrencies.At(i)->Month, 3);
        EXPECT_EQ(event.Recurrencies.At(i)->DayOfMonth, 29);
    }
}

TEST_F(TwVCalendarRuleTest, DaysCountedFromTheFirstAndYearlyByDayAreRead) {
    // A day may carry "+"; a day from the end or a list still has no
    // recurrence that holds it.
    const struct {
        const char* rule;
        Date start;
        // An empty list means that the rule must be refused and reported, not that it is held and
        // has no dates.
        std::vector<uint32_t> dates;  // the first four; none: not kept
    } cases[] = {
        {"MD1 13+ #3", Date(2009, 1, 13), {20090113, 20090213, 20090313}},
        {"MD2 13+ 20090630T000000Z", Date(2009, 1, 13), {20090113, 20090313, 20090513}},
        {"MD1 31+ #0", Date(2009, 1, 31), {20090131, 20090331, 20090531, 20090731}},
        {"YD1 #3", Date(2009, 3, 15), {20090315, 20100315, 20110315}},
        {"YD1 #0", Date(2008, 2, 29), {20080229, 20120229, 20160229, 20200229}},
        {"YD2 32+ #2", Date(2009, 2, 1), {20090201, 20110201}},
        {"MD1 13- #0", Date(2009, 1, 13), {}},
        {"MD1 13+ 14+ #0", Date(2009, 1, 13), {}},
        {"MD1 + #0", Date(2009, 1, 13), {}},
        {"YD1 60+ #0", Date(2009, 3, 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        event.StartDate = tools::DateTime(c.start, tools::Time(0));
        event.Recurrencies.Clear();
        auto item = TwVNode::Create("VEVENT");
        item->AddProperty("RRULE").SetText(c.rule);
        std::vector<std::string> unread;
        TwVCalendar::ReadRecurrences(*item, *row, nullptr, &unread);
        // Ties the two outcomes together: a rule with expected dates leaves nothing unread, and
        // one without them has to turn up in unread.
        EXPECT_EQ(unread.empty(), !c.dates.empty());
        std::vector<uint32_t> dates;
        if (event.Recurrencies.Count() > 0) {
            std::vector<tools::DateTime> found;
            // Four finds are enough to show the gaps. "MD1 31+" gives January, March, May and
            // July, and a yearly rule from 29 February gives leap years only. Open rules need this
            // limit, as they have no end of their own.
            ExpandOccurrences(*event.Recurrencies.At(0), event.StartDate, event.StartDate,
                              tools::DateTime(Date(2100, 1, 1), tools::Time(0)), found, 4);
            for (const tools::DateTime& o : found) dates.push_back(o.GetDate().GetDate());
        }
        EXPECT_EQ(dates, c.dates);
    }
}

TEST_F(TwVCalendarRuleTest, YearlyRulesTakeTheStartsMonthAndDay) {
    event.StartDate = tools::DateTime(Date(2024, 3, 17), tools::Time(0));
    // The two rules borrow different amounts from 17 March. "MD12 10" has its own day and takes
    // only the month, while YM3 names neither and takes both, keeping 3 as its interval in years.
    Read({{"RRULE", "MD12 10 #0"}, {"RRULE", "YM3 #0"}});
    ASSERT_EQ(event.Recurrencies.Count(), 2);
    EXPECT_EQ(event.Recurrencies.At(0)->Month, 3);
    EXPECT_EQ(event.Recurrencies.At(1)->Month, 3);
    EXPECT_EQ(event.Recurrencies.At(1)->DayOfMonth, 17);
    EXPECT_EQ(event.Recurrencies.At(1)->Frequency, 3);
}

TEST_F(TwVCalendarRuleTest, ExceptionDatesGoToTheFirstRuleInOrder) {
    // The dates stay in the order of the properties and are not sorted, even when a second rule
    // stands between the two lists. The time of 20240102T100000Z is dropped, and the entry that is
    // no date is passed over without losing the one before it.
    Read({{"RRULE", "D1 #0"},
          {"EXDATE", "20240105T000000Z;20240103T000000Z"},
          {"RRULE", "D2 #0"},
          {"EXDATE", "20240102T100000Z;garbage"}});
    ASSERT_EQ(event.Recurrencies.Count(), 2);
    EXPECT_EQ(Exceptions(*event.Recurrencies.At(0)),
              (std::vector<Date>{Date(2024, 1, 5), Date(2024, 1, 3), Date(2024, 1, 2)}));
    EXPECT_TRUE(Exceptions(*event.Recurrencies.At(1)).empty());

    event.Recurrencies.Clear();
    // Exception dates alone have no rule to belong to and must not create one.
    Read({{"EXDATE", "20240105T000000Z"}});
    EXPECT_EQ(event.Recurrencies.Count(), 0);
}

TEST_F(TwVCalendarRuleTest, WrittenRulesReadBack) {
    TwRecurrency& yearly = *event.Recurrencies.Append();
    yearly.Type = 4;
    yearly.Frequency = 5;
    // The same month as the start. A rule such as "MD12 10" carries no month, so the reader can
    // only take it from there.
    yearly.Month = 1;
    yearly.DayOfMonth = 10;
    yearly.EndDate.Set(Date(2040, 1, 10));
    TwRecurrency& weekly = *event.Recurrencies.Append();
    weekly.Type = 2;
    weekly.Frequency = 2;
    *static_cast<uint16_t*>(weekly.WeekDays.InsertDefault(0)) = 2;
    *static_cast<uint16_t*>(weekly.WeekDays.InsertDefault(1)) = 4;
    auto item = TwVNode::Create("VEVENT");
    calendar.WriteRecurrences(*row, *item);

    TwEvent back;
    back.StartDate = event.StartDate;
    Reference<binding::XPropertyAccessor> backRow;
    TwPropertySet::GetWrapper(backRow, nullptr, &back);
    // The interval makes the round trip by way of months: five years are written as 60 and divided
    // by 12 again on reading.
    TwVCalendar::ReadRecurrences(*item, *backRow);
    ASSERT_EQ(back.Recurrencies.Count(), 2);
    const TwRecurrency& y = *back.Recurrencies.At(0);
    EXPECT_EQ(y.Type, 4);
    EXPECT_EQ(y.Frequency, 5);
    EXPECT_EQ(y.DayOfMonth, 10);
    EXPECT_EQ(*y.EndDate.Get(), Date(2040, 1, 10));
    const TwRecurrency& w = *back.Recurrencies.At(1);
    EXPECT_EQ(w.Frequency, 2);
    // Days are written last first, so they come back reversed.
    EXPECT_EQ(Days(w), (std::vector<uint16_t>{4, 2}));
}

void SetDays(TwRecurrency& r, std::initializer_list<uint16_t> days) {
    // Inserts at the current count, so days are added behind those already there, in the order
    // given and with duplicates kept. One rule below relies on this to list Tuesday twice.
    for (const uint16_t d : days) *static_cast<uint16_t*>(r.WeekDays.InsertDefault(r.WeekDays.Count())) = d;
}

// The end of a counted rule as a plain walk finds it.
std::optional<Date> WalkedEnd(const TwRecurrency& rule, Date start, uint32_t count) {
    std::vector<tools::DateTime> all;
    const tools::DateTime first(start, tools::Time(0));
    // The slow but simple way, used as the reference: it collects up to count occurrences from the
    // start and stops at the end of the search range.
    ExpandOccurrences(rule, first, first, kOccurrenceSearchEnd, all, count);
    if (all.empty()) return std::nullopt;
    // If the range ends before the count is reached, the last date found is the end. With 100
    // finds for a count of 65535 the index is 99. The count has to be at least 1, as the index is
    // one less.
    return all[std::min<size_t>(count, all.size()) - 1].GetDate();
}

TEST(TwVCalendarCountTest, CountedEndsAreComputedWhereTheRuleAllowsAndMatchTheWalk) {
    struct Rule {
        const char* label;
        // False where the dates are irregular: working days every other day can land on a weekend,
        // and day 31 or 29 February is missing from some months or years. These cases are checked
        // for their result only, not for the effort.
        bool computed;  // found without walking the occurrences
        void (*fill)(TwRecurrency&);
    };
    const Rule rules[] = {
        {"D1", true, [](TwRecurrency& r) { r.Type = 1; }},
        {"D3", true, [](TwRecurrency& r) { r.Type = 1, r.Frequency = 3; }},
        {"working days", true, [](TwRecurrency& r) { r.Type = 1, r.OnlyWeekDays = 1; }},
        {"working days every other day", false,
         [](TwRecurrency& r) { r.Type = 1, r.Frequency = 2, r.OnlyWeekDays = 1; }},
        {"W1 MO WE", true, [](TwRecurrency& r) { r.Type = 2, SetDays(r, {1, 3}); }},
        {"W2 SU TU SA TU", true, [](TwRecurrency& r) { r.Type = 2, r.Frequency = 2, SetDays(r, {7, 2, 6, 2}); }},
        {"W3 FR", true, [](TwRecurrency& r) { r.Type = 2, r.Frequency = 3, SetDays(r, {5}); }},
        {"W1 without days", true, [](TwRecurrency& r) { r.Type = 2; }},
        {"MD1 15", true, [](TwRecurrency& r) { r.Type = 3, r.DayOfMonth = 15; }},
        {"MD5 28", true, [](TwRecurrency& r) { r.Type = 3, r.Frequency = 5, r.DayOfMonth = 28; }},
        {"MD1 31", false, [](TwRecurrency& r) { r.Type = 3, r.DayOfMonth = 31; }},
        {"MP1 1- FR", true, [](TwRecurrency& r) { r.Type = 3, r.ByWeekDay = 1, r.WeekNumber = 5, r.WeekDay = 5; }},
        {"MP2 4+ TU", true,
         [](TwRecurrency& r) { r.Type = 3, r.Frequency = 2, r.ByWeekDay = 1, r.WeekNumber = 4, r.WeekDay = 2; }},
        {"yearly 10 March", true, [](TwRecurrency& r) { r.Type = 4, r.Month = 3, r.DayOfMonth = 10; }},
        {"every 3 years 30 April", true,
         [](TwRecurrency& r) { r.Type = 4, r.Frequency = 3, r.Month = 4, r.DayOfMonth = 30; }},
        {"yearly 29 February", false, [](TwRecurrency& r) { r.Type = 4, r.Month = 2, r.DayOfMonth = 29; }},
        {"yearly second Sunday of May", true,
         [](TwRecurrency& r) { r.Type = 4, r.Month = 5, r.ByWeekDay = 1, r.WeekNumber = 2, r.WeekDay = 7; }},
        {"no interval", true, [](TwRecurrency& r) { r.Type = 1, r.Frequency = 0; }},
    };
    // Chosen for awkward beginnings: a leap day, a Saturday (2 March 2024) on which no working day
    // falls, and the last day of a year.
    const Date starts[] = {Date(2024, 1, 1), Date(2024, 2, 29), Date(2024, 3, 2), Date(1999, 12, 31),
                           Date(2999, 11, 15)};
    // 65535 is the largest count that fits 16 bits; the reader refuses 70000.
    const uint32_t counts[] = {1, 2, 5, 7, 100, 65535};
    for (const Rule& r : rules) {
        TwRecurrency rule;
        r.fill(rule);
        for (const Date start : starts) {
            for (const uint32_t count : counts) {
                SCOPED_TRACE(std::string(r.label) + " from " + std::to_string(start.GetDate()) + " #" +
                             std::to_string(count));
                uint64_t walked = 0;
                EXPECT_EQ(TwVCalendar::CountedEndDate(rule, start, count, walked), WalkedEnd(rule, start, count));
                // At most the days of the first block and of the block of the end.
                if (r.computed) {
                    // 14 is two weeks of days. It holds for a count of 65535 as well, which a
                    // plain walk could not meet, so an end found by walking would fail here even
                    // with the right date.
                    EXPECT_LE(walked, 14u);
                }
            }
        }
    }
}

TEST(TwVCalendarCountTest, BudgetLimitsTheRulesOfAnImport) {
    TwEvent::Class();
    TwEvent event;
    event.StartDate = tools::DateTime(Date(2024, 1, 1), tools::Time(0));
    Reference<binding::XPropertyAccessor> row;
    TwPropertySet::GetWrapper(row, nullptr, &event);
    auto item = TwVNode::Create("VEVENT");
    for (int i = 0; i < 4; ++i) item->AddProperty("RRULE").SetText("D1 #99");
    item->AddProperty("RRULE").SetText("W1 MO #0");
    TwVCalendar::ExpansionBudget budget;
    // Each counted rule costs one step for itself and one per occurrence. After two rules 200
    // steps are used and the third takes its first one, 201; its 99 more would make 300 and pass
    // the limit, so they are not charged.
    budget.limit = 250;
    TwVCalendar::ReadRecurrences(*item, *row, &budget);
    // Two rules of 1 + 99 steps fit; the third's count does not.
    EXPECT_TRUE(budget.exhausted);
    EXPECT_EQ(budget.used, 201u);
    // Three of the five rules come through. The third has no end date, because an end that was not
    // worked out must not be replaced by a guess.
    ASSERT_EQ(event.Recurrencies.Count(), 3);
    // The 99th day from 1 January 2024: January to March of a leap year have 91 days, which leaves
    // 8 in April.
    EXPECT_EQ(*event.Recurrencies.At(1)->EndDate.Get(), Date(2024, 4, 8));
    EXPECT_FALSE(event.Recurrencies.At(2)->EndDate.IsSet());
}

TEST(TwVCalendarTokenTest, TokenizerTakesFromTheFront) {
    // Every call removes what it took from the front of this string, so the checks below depend on
    // their order. Leading spaces are skipped by each kind of call.
    std::string text = "  MD12  10 #0";
    EXPECT_EQ(TwVCalendar::NextRuleChar(text), 'M');
    EXPECT_EQ(TwVCalendar::NextRuleChar(text), 'D');
    int16_t n = 0;
    EXPECT_TRUE(TwVCalendar::ReadRuleNumber(text, n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(TwVCalendar::ReadRuleNumber(text, n));
    EXPECT_EQ(n, 10);
    // "#0" is no number. The failed call must leave the text as it was, including the space in
    // front, so that the caller can try it as another kind of token.
    EXPECT_FALSE(TwVCalendar::ReadRuleNumber(text, n));
    EXPECT_EQ(text, " #0");
    EXPECT_EQ(TwVCalendar::NextRuleToken(text), "#0");
    // The text is used up by now, and a space is the answer for "nothing left".
    EXPECT_EQ(TwVCalendar::NextRuleChar(text), ' ');
    std::string big = "99999";
    // 99999 does not fit the 16-bit result. The call fails without taking any digits, so no
    // shortened number can slip through.
    EXPECT_FALSE(TwVCalendar::ReadRuleNumber(big, n));
    EXPECT_EQ(big, "99999");
}

}  // namespace
