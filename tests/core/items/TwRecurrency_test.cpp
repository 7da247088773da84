// Recurrence rules: expansion in a window, next and previous occurrence,
// coverage of a date-time, rules that can never occur, following a moved
// start, and typed access for holders.
#include "core/items/TwRecurrency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "list_insert_test_support.h"
#include "recurrence_test_support.h"

using namespace recurrence_test;
using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

// Builds recurrence rules from compact specs and compares what they give with dates written out by
// hand: occurrences in a window, the next and previous one, coverage of an instant, period steps
// and the rule after its start has moved. Rule fills a TwRecurrency from a RuleSpec, and Show
// turns results into text such as "20240105 1000", so that a mismatch can be read. Rules that
// offer no day and bounds outside the calendar check that each walk ends. One test with
// pseudo-random windows holds expansion and searches against a whole series expanded from its
// start.
TwRecurrency Rule(const RuleSpec& spec) {
    TwRecurrency rule;
    Fill(rule, spec);
    return rule;
}

// The series begins at start, and from and to bound the window, both included. The expected dates
// carry the time of day of the start.
struct ExpandCase {
    const char* what;
    RuleSpec spec;
    DateTime start, from, to;
    std::vector<std::string> expected;
    // A limit on the number of occurrences, high enough to play no part unless a case sets its
    // own.
    uint16_t max = 65535;
};

// Periods are counted from the series' start and not from the window. Every second day from 1
// January gives the 1st, 3rd and 5th, so a window from the 4th begins with the 5th. Every second
// week from Monday 1 January takes the weeks of the 1st, 15th and 29th. A day that a month lacks
// is skipped and not moved: day 31 goes from January straight to March.
TEST(TwRecurrencyTest, GetOccurrencesInAWindow) {
    // WeekNumber 1 to 4 count from the month's beginning and 5 is the last. From 6 to 9 they count
    // from the end, beginning with the second-last, 10 is a true fifth, and higher codes act as
    // the last. Type 21 takes the weekday on or after a day, and may leave the month: the Sunday
    // on or after Tuesday 30 April 2024 is 5 May. Type 20 takes the one on or before it. Without
    // byWeekDay the day itself counts.
    const ExpandCase cases[] = {
        {"daily every second day", {.type = 1, .frequency = 2}, At(20240101, 1000), At(20240104), At(20240110, 2359),
         {"20240105 1000", "20240107 1000", "20240109 1000"}},
        {"daily on weekdays only", {.type = 1, .onlyWeekDays = true}, At(20240101, 800), At(20240101),
         At(20240114, 2359),
         {"20240101 800", "20240102 800", "20240103 800", "20240104 800", "20240105 800", "20240108 800", "20240109 800",
          "20240110 800", "20240111 800", "20240112 800"}},
        {"weekly from a Wednesday", {.type = 2, .weekDays = {1, 3}}, At(20240103, 900), At(20240101),
         At(20240114, 2359), {"20240103 900", "20240108 900", "20240110 900"}},
        {"weekly every second week", {.type = 2, .frequency = 2, .weekDays = {2, 5}}, At(20240101, 900),
         At(20240101), At(20240131, 2359),
         {"20240102 900", "20240105 900", "20240116 900", "20240119 900", "20240130 900"}},
        {"every fourth week across month ends and a leap February", {.type = 2, .frequency = 4, .weekDays = {1, 7}},
         At(20240129, 900), At(20240129), At(20240430, 2359),
         {"20240129 900", "20240204 900", "20240226 900", "20240303 900", "20240325 900", "20240331 900",
          "20240422 900", "20240428 900"}},
        {"weekly into the last days of the calendar", {.type = 2, .weekDays = {1, 7}}, At(99991220), At(99991220),
         At(99991231, 2359), {"99991220 0", "99991226 0", "99991227 0"}},
        {"every 28 days through a century's February", {.type = 1, .frequency = 28}, At(19000130, 800),
         At(19000101), At(19000630, 2359),
         {"19000130 800", "19000227 800", "19000327 800", "19000424 800", "19000522 800", "19000619 800"}},
        {"every 27 days through a leap century's February", {.type = 1, .frequency = 27}, At(20000203, 800),
         At(20000101), At(20000430, 2359), {"20000203 800", "20000301 800", "20000328 800", "20000424 800"}},
        {"weekly days stored out of order and twice", {.type = 2, .weekDays = {5, 1, 5}}, At(20240101, 900),
         At(20240101), At(20240107, 2359), {"20240101 900", "20240105 900"}},
        {"monthly on day 31", {.type = 3, .dayOfMonth = 31}, At(20240131, 700), At(20240101), At(20241231, 2359),
         {"20240131 700", "20240331 700", "20240531 700", "20240731 700", "20240831 700", "20241031 700", "20241231 700"}},
        {"yearly on 29 February", {.type = 4, .dayOfMonth = 29, .month = 2}, At(20240229, 1200), At(20240101),
         At(20331231), {"20240229 1200", "20280229 1200", "20320229 1200"}},
        {"yearly every second year, range years later", {.type = 4, .frequency = 2, .dayOfMonth = 10, .month = 3},
         At(20010310, 900), At(20100101), At(20161231), {"20110310 900", "20130310 900", "20150310 900"}},
        {"monthly on the last Sunday", {.type = 3, .byWeekDay = true, .weekDay = 7, .weekNumber = 5},
         At(20240101, 1000), At(20240101), At(20240430, 2359),
         {"20240128 1000", "20240225 1000", "20240331 1000", "20240428 1000"}},
        {"monthly on the fourth Sunday, also with five", {.type = 3, .byWeekDay = true, .weekDay = 7, .weekNumber = 4},
         At(20240101, 1000), At(20240101), At(20240331, 2359), {"20240128 1000", "20240225 1000", "20240324 1000"}},
        {"monthly on the second Tuesday", {.type = 3, .byWeekDay = true, .weekDay = 2, .weekNumber = 2},
         At(20240101, 1000), At(20240101), At(20240229, 2359), {"20240109 1000", "20240213 1000"}},
        {"monthly on the second-last Friday", {.type = 3, .byWeekDay = true, .weekDay = 5, .weekNumber = 6},
         At(20260101, 1000), At(20260101), At(20260430, 2359),
         {"20260123 1000", "20260220 1000", "20260320 1000", "20260417 1000"}},
        {"monthly on the fifth-last Tuesday, in months with five", {.type = 3, .byWeekDay = true, .weekDay = 2,
         .weekNumber = 9}, At(20260101), At(20260101), At(20261231, 2359),
         {"20260303 0", "20260602 0", "20260901 0", "20261201 0"}},
        {"monthly on the fifth Friday, in months with five", {.type = 3, .byWeekDay = true, .weekDay = 5,
         .weekNumber = 10}, At(20260101), At(20260101), At(20261231, 2359),
         {"20260130 0", "20260529 0", "20260731 0", "20261030 0"}},
        // Codes above the others were stored as the last and stay so.
        {"week number 11 is the last", {.type = 3, .byWeekDay = true, .weekDay = 7, .weekNumber = 11},
         At(20240101, 1000), At(20240101), At(20240331, 2359), {"20240128 1000", "20240225 1000", "20240331 1000"}},
        {"week number 65535 is the last", {.type = 3, .byWeekDay = true, .weekDay = 7, .weekNumber = 65535},
         At(20240101, 1000), At(20240101), At(20240331, 2359), {"20240128 1000", "20240225 1000", "20240331 1000"}},
        {"yearly on the fourth-last Thursday of November",
         {.type = 4, .byWeekDay = true, .month = 11, .weekDay = 4, .weekNumber = 8}, At(20260101), At(20260101),
         At(20271231), {"20261105 0", "20271104 0"}},
        {"second Sunday of March (on or after the 8th)",
         {.type = 21, .byWeekDay = true, .dayOfMonth = 8, .month = 3, .weekDay = 7}, At(20240101, 200), At(20240101),
         At(20251231), {"20240310 200", "20250309 200"}},
        {"last Sunday on or before 25 March", {.type = 20, .byWeekDay = true, .dayOfMonth = 25, .month = 3, .weekDay = 7},
         At(20240101, 200), At(20240101), At(20251231), {"20240324 200", "20250323 200"}},
        {"on or after a day, into the next month",
         {.type = 21, .byWeekDay = true, .dayOfMonth = 30, .month = 4, .weekDay = 7}, At(20240101), At(20240101),
         At(20241231), {"20240505 0"}},
        {"yearly by day, no weekday", {.type = 21, .dayOfMonth = 8, .month = 3, .weekDay = 7}, At(20240101),
         At(20240101), At(20241231), {"20240308 0"}},
        {"yearly on the last Sunday of October", {.type = 4, .byWeekDay = true, .month = 10, .weekDay = 7, .weekNumber = 5},
         At(10101, 300), At(20230101), At(20241231), {"20231029 300", "20241027 300"}},
        {"the year's date before the start is not an occurrence", {.type = 4, .dayOfMonth = 10, .month = 3},
         At(20240601), At(20240101), At(20261231), {"20250310 0", "20260310 0"}},
        {"a window before the start begins at the start", {.type = 1}, At(20240105, 900), At(20240101),
         At(20240107, 2359), {"20240105 900", "20240106 900", "20240107 900"}},
        {"EndDate keeps its last hour", {.type = 1, .endDate = 20240630}, At(20240628, 2300), At(20240628),
         At(20240705), {"20240628 2300", "20240629 2300", "20240630 2300"}},
        {"EndDate drops the next midnight", {.type = 1, .endDate = 20240630}, At(20240629), At(20240629),
         At(20240705), {"20240629 0", "20240630 0"}},
        {"an exception day removes its occurrence", {.type = 1, .exceptions = {20240103}}, At(20240101, 1000),
         At(20240101), At(20240105, 2359), {"20240101 1000", "20240102 1000", "20240104 1000", "20240105 1000"}},
        {"the count is tested between periods", {.type = 2, .weekDays = {1, 3, 5}}, At(20240101, 900), At(20240101),
         At(20240131), {"20240101 900", "20240103 900", "20240105 900"}, 1},
        {"a series fifty years old", {.type = 1, .frequency = 3}, At(19740101, 800), At(20240601), At(20240610, 2359),
         {"20240601 800", "20240604 800", "20240607 800", "20240610 800"}},
    };
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TwRecurrency rule = Rule(c.spec);
        // EndDate counts as a whole day: with 20240630 the occurrence at 2300 that day stays, and
        // midnight of 1 July is gone. The limit is looked at between periods, so a limit of 1
        // still gives all three days of the first week.
        EXPECT_EQ(Show(Occurrences(rule, c.start, c.from, c.to, c.max)), c.expected);
        std::vector<DateTime> plain;
        // The same case goes into a plain vector as well, so the two ways to expand a rule cannot
        // drift apart.
        ExpandOccurrences(rule, c.start, c.from, c.to, plain, c.max);
        EXPECT_EQ(Show(plain), c.expected);
    }
}

// The limit is on the list's total and not on what one call adds. The first call leaves two dates,
// so with a limit of 3 the second call stops after 10 January although its window runs to the
// 20th.
TEST(TwRecurrencyTest, GetOccurrencesAppendsToWhatTheListHolds) {
    const TwRecurrency rule = Rule({.type = 1});
    TwValueList list(GetDateTimeType());
    rule.GetOccurrences(At(20240101), At(20240101), At(20240102), list, 65535);
    rule.GetOccurrences(At(20240101), At(20240110), At(20240120), list, 3);  // two held, so one more period
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(Show(Values(list)), (std::vector<std::string>{"20240101 0", "20240102 0", "20240110 0"}));

    TwValueList wrongType(GetDateType());  // a list of other values is left alone
    rule.GetOccurrences(At(20240101), At(20240101), At(20240102), wrongType, 65535);
    EXPECT_EQ(wrongType.Count(), 0);
}

// One search in a series. The query need not be an occurrence, and inclusive decides whether an
// occurrence exactly at the query may be the answer.
struct SearchCase {
    const char* what;
    RuleSpec spec;
    DateTime start;
    bool next;  // else previous
    DateTime query;
    bool inclusive;
    std::optional<std::string> expected;  // none: the search fails
};

// Searches count periods from the series' start as the expansion does. Every second year from 2001
// means odd years, so from 1 January 2012 the previous is 2011 and the next 2013. The time of day
// counts too: at 759 on 15 June a daily 800 series last occurred on the 14th.
TEST(TwRecurrencyTest, NextAndPreviousOccurrence) {
    const RuleSpec weekly{.type = 2, .weekDays = {1, 3}};
    const RuleSpec ending{.type = 1, .endDate = 20240103};
    const RuleSpec day31{.type = 3, .dayOfMonth = 31};
    // Leap years decide here: after the end of 2096 the next 29 February is in 2104, because 2100
    // has none. A search has to step over eight years without giving up.
    const RuleSpec leapDay{.type = 4, .dayOfMonth = 29, .month = 2};
    const RuleSpec lastSunday{.type = 3, .byWeekDay = true, .weekDay = 7, .weekNumber = 5};
    // Code 10 needs a month with five Fridays. In 2026 that is January and then May, so from 1
    // February the search passes three months and finds 29 May.
    const RuleSpec fifthFriday{.type = 3, .byWeekDay = true, .weekDay = 5, .weekNumber = 10};
    const RuleSpec everyOtherYear{.type = 4, .frequency = 2, .dayOfMonth = 10, .month = 3};
    const RuleSpec excepted{.type = 1, .exceptions = {20240103}};
    const SearchCase cases[] = {
        {"first weekly occurrence is the start", weekly, At(20240103, 900), true, At(20240103, 900), true, "20240103 900"},
        {"next after an occurrence", weekly, At(20240103, 900), true, At(20240103, 900), false, "20240108 900"},
        {"previous of a Tuesday", weekly, At(20240103, 900), false, At(20240109, 1200), true, "20240108 900"},
        {"previous of an occurrence, not inclusive", weekly, At(20240103, 900), false, At(20240108, 900), false,
         "20240103 900"},
        {"previous of an occurrence, inclusive", weekly, At(20240103, 900), false, At(20240108, 900), true,
         "20240108 900"},
        {"nothing before the first", weekly, At(20240103, 900), false, At(20240103, 900), false, std::nullopt},
        {"nothing before the start", weekly, At(20240103, 900), false, At(20240102, 1200), true, std::nullopt},
        {"next after the last one", ending, At(20240101, 1000), true, At(20240103, 1000), false, std::nullopt},
        {"the last one, inclusive", ending, At(20240101, 1000), true, At(20240103, 1000), true, "20240103 1000"},
        {"previous after EndDate", ending, At(20240101, 1000), false, At(20240601), true, "20240103 1000"},
        {"previous skips months without day 31", day31, At(20240131, 700), false, At(20240715), true, "20240531 700"},
        {"next skips months without day 31", day31, At(20240131, 700), true, At(20240401), true, "20240531 700"},
        {"previous 29 February", leapDay, At(19000101), false, At(20270601), true, "20240229 0"},
        {"next 29 February", leapDay, At(19000101), true, At(20250101), true, "20280229 0"},
        {"2100 is no leap year", leapDay, At(19000101), true, At(20961231), true, "21040229 0"},
        {"previous last Sunday", lastSunday, At(20240101, 1000), false, At(20240301), true, "20240225 1000"},
        {"previous fifth Friday skips months without", fifthFriday, At(20260101), false, At(20260515), true,
         "20260130 0"},
        {"next fifth Friday skips months without", fifthFriday, At(20260101), true, At(20260201), true, "20260529 0"},
        {"previous in an odd year", everyOtherYear, At(20010310, 900), false, At(20120101), true, "20110310 900"},
        {"next in an odd year", everyOtherYear, At(20010310, 900), true, At(20120101), true, "20130310 900"},
        {"next skips an exception", excepted, At(20240101, 1000), true, At(20240102, 1000), false, "20240104 1000"},
        {"previous skips an exception", excepted, At(20240101, 1000), false, At(20240104, 900), true, "20240102 1000"},
        {"previous in an old daily series", {.type = 1}, At(19700101, 800), false, At(20240615, 759), true,
         "20240614 800"},
        {"previous in an old quarterly series", {.type = 3, .frequency = 3, .dayOfMonth = 15}, At(18500115), false,
         At(20240301), true, "20240115 0"},
        {"previous in a month-end series a century old", day31, At(19000131), false, At(20240430), true,
         "20240331 0"},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TwRecurrency rule = Rule(c.spec);
        // Starts as a date that no case expects, so a search that reports success without writing
        // its result fails the comparison.
        DateTime out = At(11111111);
        const bool found = c.next ? rule.GetNextOccurrence(c.start, c.query, out, c.inclusive)
                                  : rule.GetPreviousOccurrence(c.start, c.query, out, c.inclusive);
        EXPECT_EQ(found, c.expected.has_value());
        // Read only when the search and the table both have a date. A disagreement is already
        // reported above, and an empty optional must not be dereferenced.
        if (found && c.expected) {
            EXPECT_EQ(Show(out), *c.expected);
        }
    }
}

// Without an EndDate the answer is true at once, even for 30 February, and out is not written; so
// true alone does not show that a date exists. With an EndDate a search is made: from 20 January
// day 15 first comes on 15 February, which an EndDate of the 14th shuts out.
TEST(TwRecurrencyTest, HasOccurrenceFrom) {
    DateTime out = At(11111111);
    EXPECT_TRUE(Rule({.type = 4, .dayOfMonth = 30, .month = 2}).HasOccurrenceFrom(At(20240101), out));
    EXPECT_EQ(out, At(11111111)) << "without EndDate the answer is immediate";

    EXPECT_TRUE(Rule({.type = 3, .endDate = 20240301, .dayOfMonth = 15}).HasOccurrenceFrom(At(20240120), out));
    EXPECT_EQ(Show(out), "20240215 0");
    EXPECT_FALSE(Rule({.type = 3, .endDate = 20240214, .dayOfMonth = 15}).HasOccurrenceFrom(At(20240120), out));
}

// itemStart and itemEnd belong to the first occurrence. Later occurrences have the same length.
struct CoverCase {
    const char* what;
    RuleSpec spec;
    DateTime itemStart, itemEnd, at;
    bool expected;
};

// Both ends of an occurrence count as covered: with 1000 to 1100, 1100 is inside and 1101 is not.
// EndDate limits the day on which an occurrence starts and not how long it runs. One that starts
// at 2300 on 5 January and lasts two hours still covers 0030 on the 6th. An item that ends before
// it starts covers nothing, not even its own start.
TEST(TwRecurrencyTest, CoversDateTime) {
    const RuleSpec daily{.type = 1};
    // Occurrences may overlap. The item from Monday 2200 to Wednesday 600 is met on its second
    // day, so the day asked about need not be a day on which one starts. The item from 1 January
    // to 1 May lasts 121 days, and on 15 June at 0030 all those that started since 16 February
    // still run.
    const CoverCase cases[] = {
        {"inside an occurrence", daily, At(20240101, 1000), At(20240101, 1100), At(20240103, 1030), true},
        {"at its end", daily, At(20240101, 1000), At(20240101, 1100), At(20240103, 1100), true},
        {"just after its end", daily, At(20240101, 1000), At(20240101, 1100), At(20240103, 1101), false},
        {"just before its start", daily, At(20240101, 1000), At(20240101, 1100), At(20240103, 959), false},
        {"before the series", daily, At(20240101, 1000), At(20240101, 1100), At(20231231, 1030), false},
        {"on an exception day", {.type = 1, .exceptions = {20240103}}, At(20240101, 1000), At(20240101, 1100),
         At(20240103, 1030), false},
        {"a two-day item, second day", {.type = 2, .weekDays = {1}}, At(20240101, 2200), At(20240103, 600),
         At(20240109, 2300), true},
        {"a two-day item, after it", {.type = 2, .weekDays = {1}}, At(20240101, 2200), At(20240103, 600),
         At(20240111), false},
        {"an item ending before it starts", daily, At(20240101, 1000), At(20240101, 900), At(20240101, 1000), false},
        {"the last occurrence runs past EndDate", {.type = 1, .endDate = 20240105}, At(20240101, 2300),
         At(20240102, 100), At(20240106, 30), true},
        {"nothing after EndDate", {.type = 1, .endDate = 20240105}, At(20240101, 1000), At(20240101, 1100),
         At(20240106, 1030), false},
        {"an occurrence of an old series", daily, At(19700101), At(19700101, 100), At(20240615, 30), true},
        {"a long item with many occurrences in reach", daily, At(20240101), At(20240501), At(20240615, 30), true},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Rule(c.spec).CoversDateTime(c.at, c.itemStart, c.itemEnd), c.expected);
    }
}

struct NeverCase {
    const char* what;
    RuleSpec spec;
    // A Monday, used by the cases whose fault lies in the rule alone. Those that depend on where
    // the series begins give their own start.
    DateTime start = At(20240101, 1000);
};

// Rules whose periods can never offer a day: each search must come back
// (none) instead of walking for ever, whatever the bounds.
TEST(TwRecurrencyTest, RulesWithoutOccurrencesReturn) {
    // Some rules are wrong in a field, others only never meet a fitting day. Every 7 days from a
    // Saturday stays on Saturdays, every 4 years from 2001 misses each leap year, and every 12
    // months from April never has a 31st. Days and months past two digits must not carry over in a
    // yyyymmdd number: February 2024 with day 131 would add up to 20240331, which is a real date.
    const NeverCase cases[] = {
        {"Frequency 0", {.type = 1, .frequency = 0}},
        {"Type 0", {.type = 0}},
        {"an unknown Type", {.type = 7}},
        {"weekly without days", {.type = 2}},
        {"weekly with no day of the week", {.type = 2, .weekDays = {0, 8}}},
        {"monthly on day 0", {.type = 3, .dayOfMonth = 0}},
        {"monthly on day 32", {.type = 3, .dayOfMonth = 32}},
        {"monthly on day 131", {.type = 3, .dayOfMonth = 131}},
        {"yearly on 30 February", {.type = 4, .dayOfMonth = 30, .month = 2}},
        {"yearly in month 13", {.type = 4, .month = 13}},
        {"yearly in month 101", {.type = 4, .month = 101}},
        {"monthly by weekday 0", {.type = 3, .byWeekDay = true, .weekDay = 0}},
        {"last weekday 8 of the month", {.type = 3, .byWeekDay = true, .weekDay = 8, .weekNumber = 5}},
        {"on or before a day, weekday 9",
         {.type = 20, .byWeekDay = true, .dayOfMonth = 25, .month = 3, .weekDay = 9}},
        {"on or after a day, weekday 0", {.type = 21, .byWeekDay = true, .dayOfMonth = 8, .month = 3, .weekDay = 0}},
        {"week number 0", {.type = 3, .byWeekDay = true, .weekDay = 1, .weekNumber = 0}},
        {"weekdays only, every 7 days from a Saturday", {.type = 1, .frequency = 7, .onlyWeekDays = true},
         At(20240106, 1000)},
        {"29 February every 4 years from 2001", {.type = 4, .frequency = 4, .dayOfMonth = 29, .month = 2},
         At(20010101)},
        {"day 31 every 12 months from April", {.type = 3, .frequency = 12, .dayOfMonth = 31}, At(20240401)},
        {"day 31 every 12 months from April, series in year 1", {.type = 3, .frequency = 12, .dayOfMonth = 31},
         At(10401)},
        {"everything excepted", {.type = 1, .endDate = 20240103, .exceptions = {20240101, 20240102, 20240103}}},
    };
    // The largest raw date and time values, far outside the calendar, so a walk cannot count on
    // reaching its bound.
    const DateTime farEnd(Date(0xFFFFFFFFu), Time(0x7FFFFFFF));
    for (const NeverCase& c : cases) {
        SCOPED_TRACE(c.what);
        TwRecurrency rule = Rule(c.spec);
        EXPECT_TRUE(Occurrences(rule, c.start, c.start, At(99991231, 2359)).empty());
        // The widest window there is: from an unset date-time, which lies before the series, to
        // the far end.
        EXPECT_TRUE(Occurrences(rule, c.start, DateTime(), farEnd).empty());
        DateTime out;
        // Next and previous are each tried once with a bound in the calendar and once with one
        // outside it, and with both values of inclusive.
        EXPECT_FALSE(rule.GetNextOccurrence(c.start, c.start, out, true));
        EXPECT_FALSE(rule.GetNextOccurrence(c.start, DateTime(), out, false));
        EXPECT_FALSE(rule.GetPreviousOccurrence(c.start, At(99991231, 2359), out, true));
        EXPECT_FALSE(rule.GetPreviousOccurrence(c.start, farEnd, out, false));
        EXPECT_FALSE(rule.CoversDateTime(At(20240615, 1030), c.start, At(20240101, 1100)));
        // Without an EndDate HasOccurrenceFrom says true without a search, so the last calendar
        // day is set to make it look. This comes after the other checks because it changes the
        // rule they use.
        if (!rule.EndDate.IsSet()) rule.EndDate.Set(Date(99991231));
        EXPECT_FALSE(rule.HasOccurrenceFrom(c.start, out));
    }
}

// Bounds and starts outside the calendar: the walk stays within the years a
// date can hold and never stalls on a clamped date.
TEST(TwRecurrencyTest, BoundsOutsideTheCalendar) {
    const DateTime farEnd(Date(0xFFFFFFFFu), Time(0x7FFFFFFF));
    const TwRecurrency daily = Rule({.type = 1});
    // The limit of 3 ends this walk long before the far bound does.
    EXPECT_EQ(Occurrences(daily, At(20240101), At(20240101), farEnd, 3).size(), 3u);
    // With no useful limit the series has to end by itself on the last day of year 9999. A step
    // that clamps to that day and goes on would repeat it.
    EXPECT_EQ(Show(Occurrences(daily, At(99991230), At(99991230), farEnd)),
              (std::vector<std::string>{"99991230 0", "99991231 0"}));
    // Start and window are all date 0, which is no day, so nothing may come back.
    EXPECT_TRUE(Occurrences(daily, At(0), At(0), At(0)).empty());

    // A start in year 0 (a period beginning that was never set): its first
    // valid day is in year 1.
    const TwRecurrency yearly = Rule({.type = 4, .byWeekDay = true, .month = 10, .weekDay = 7, .weekNumber = 5});
    DateTime out;
    ASSERT_TRUE(yearly.GetNextOccurrence(DateTime(), DateTime(), out, true));
    // Show writes the year without leading zeros, so this is 28 October of year 1, the last Sunday
    // of that month.
    EXPECT_EQ(Show(out), "11028 0");
    ASSERT_TRUE(yearly.GetPreviousOccurrence(DateTime(), At(20240701), out, true));
    EXPECT_EQ(Show(out), "20231029 0");
    // The start is 25 December of year 0. Its days are no dates yet, so the daily walk has to pass
    // them and first answers with 1 January of year 1.
    ASSERT_TRUE(daily.GetNextOccurrence(At(1225), At(1225), out, true));
    EXPECT_EQ(Show(out), "10101 0");

    // A start whose day the month lacks: the first period is skipped, the
    // rest follow from the day it counts as.
    EXPECT_EQ(Show(Occurrences(daily, At(20240431, 900), At(20240101), At(20240502, 2359))),
              (std::vector<std::string>{"20240502 900"}));
}

// The period that a walk towards target should begin with, and the one a single step later. Both
// keep the start's time of day.
struct PeriodCase {
    const char* what;
    RuleSpec spec;
    DateTime start, target;
    std::string firstPeriod, nextPeriod;
};

// The first period is the latest in the series that does not begin after the target, and never one
// before the start's own. Weeks begin on Monday, months on the 1st and years on 1 January,
// whatever day the start has. Every third week from Wednesday 3 January gives 1 January, 22
// January and 12 February, so a target of 1 February begins at the 22nd. An unknown Type does not
// move at all, so its callers cannot rely on the step for progress.
TEST(TwRecurrencyTest, FirstPeriodStartAndAdvance) {
    const PeriodCase cases[] = {
        {"daily, two days", {.type = 1, .frequency = 2}, At(20240101, 1000), At(20240104, 1200), "20240103 1000",
         "20240105 1000"},
        {"daily, target before the start", {.type = 1, .frequency = 2}, At(20240101, 1000), At(20231201),
         "20240101 1000", "20240103 1000"},
        {"weekly, back to Monday", {.type = 2}, At(20240103, 900), At(20240110), "20240101 900", "20240108 900"},
        {"weekly, every third week", {.type = 2, .frequency = 3}, At(20240103, 900), At(20240201), "20240122 900",
         "20240212 900"},
        {"monthly, every second month", {.type = 3, .frequency = 2}, At(20240115, 800), At(20240610), "20240501 800",
         "20240701 800"},
        {"monthly into the next year", {.type = 3, .frequency = 5}, At(20241015, 800), At(20241101), "20241001 800",
         "20250301 800"},
        {"yearly, every second year", {.type = 4, .frequency = 2}, At(20010310, 900), At(20100601), "20090101 900",
         "20110101 900"},
        {"yearly, target in the start's year", {.type = 21}, At(20240310, 900), At(20241231), "20240101 900",
         "20250101 900"},
        {"an unknown Type stays put", {.type = 9}, At(20240101), At(20250101), "20240101 0", "20240101 0"},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TwRecurrency rule = Rule(c.spec);
        DateTime p = rule.GetFirstPeriodStart(c.start, c.target);
        EXPECT_EQ(Show(p), c.firstPeriod);
        // Moves p itself, so the second comparison is one step on from the first period. Five
        // months after October 2024 is March 2025, which checks the carry into the next year.
        rule.AdvancePeriod(p);
        EXPECT_EQ(Show(p), c.nextPeriod);
    }
    // The year never wraps past the last one a date can hold.
    const TwRecurrency yearly = Rule({.type = 4, .frequency = 65535});
    // 101 is month 1 and day 1 in a yyyymmdd number, so this is 1 January of the last year.
    DateTime p(Date(Date::kMaxYear * 10000 + 101), Time(0));
    yearly.AdvancePeriod(p);
    // A step of 65535 years has to stop at the last year instead of running into a number that
    // reads as an early one.
    EXPECT_EQ(p.GetDate().GetYear(), Date::kMaxYear);
}

// Looks at the two steps under an expansion. AddOccurrence takes one date-time and drops it when
// the day does not exist or is excepted; AddOccurrencesInPeriod finds the days of one period and
// keeps those in the window.
TEST(TwRecurrencyTest, AddOccurrenceAndPeriod) {
    const TwRecurrency rule = Rule({.type = 2, .weekDays = {1, 7}, .exceptions = {20240107}});
    TwValueList list(GetDateTimeType());
    rule.AddOccurrence(At(20240230, 900), list);  // no such day
    rule.AddOccurrence(At(20240107, 900), list);  // excepted
    rule.AddOccurrence(At(20240108, 900), list);
    EXPECT_EQ(Show(Values(list)), (std::vector<std::string>{"20240108 900"}));

    // The week of Monday 15 January offers the 15th and Sunday the 21st, both inside the window.
    // They are added behind the entry already there.
    rule.AddOccurrencesInPeriod(At(20240115, 900), At(20240101), At(20240131), list);
    EXPECT_EQ(Show(Values(list)), (std::vector<std::string>{"20240108 900", "20240115 900", "20240121 900"}));
    // Of the 22nd and the 28th only the 22nd lies before the window's end on the 27th, which makes
    // four entries.
    rule.AddOccurrencesInPeriod(At(20240122, 900), At(20240101), At(20240127), list);  // Sunday out of range
    EXPECT_EQ(list.Count(), 4);

    // A list of dates is no list of date-times, so nothing may be added to it.
    TwValueList dates(GetDateType());
    rule.AddOccurrence(At(20240108, 900), dates);
    EXPECT_EQ(dates.Count(), 0);
}

// A window anywhere in a series gives exactly the slice of the series that
// was expanded from its start, and the searches agree with that series.
TEST(TwRecurrencyTest, WindowsAndSearchesMatchTheWholeSeries) {
    // The specs cover the known types, with steps that make many periods empty. 29 February every
    // third year from 1995 first falls in 2004 and then in 2016. The types 20 and 21 leave their
    // own year at times: the Monday on or before 3 January 2025 is 30 December 2024, and the
    // Saturday on or after 29 December 2025 is 3 January 2026. Of the two exceptions 19950102 is
    // not in its series, while 19960401 is, 456 days after the start.
    const RuleSpec specs[] = {
        {.type = 1, .frequency = 3, .onlyWeekDays = true, .exceptions = {19950102, 19960401}},
        {.type = 2, .frequency = 2, .weekDays = {2, 4, 6}},
        {.type = 3, .frequency = 5, .dayOfMonth = 30},
        {.type = 3, .frequency = 1, .byWeekDay = true, .weekDay = 3, .weekNumber = 2},
        {.type = 3, .frequency = 7, .byWeekDay = true, .weekDay = 5, .weekNumber = 5},
        {.type = 4, .frequency = 3, .dayOfMonth = 29, .month = 2},
        {.type = 4, .frequency = 1, .byWeekDay = true, .month = 11, .weekDay = 4, .weekNumber = 4},
        {.type = 20, .frequency = 1, .byWeekDay = true, .dayOfMonth = 3, .month = 1, .weekDay = 1},
        {.type = 21, .frequency = 2, .byWeekDay = true, .dayOfMonth = 29, .month = 12, .weekDay = 6},
        {.type = 1, .frequency = 10, .endDate = 20011231},
    };
    const DateTime start = At(19950101, 1330);
    const DateTime end = At(21000101);  // well past every query, so "next" is in the series too
    const DateTime lastQuery = At(20300101);
    // A fixed seed gives the same windows and queries in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // A linear congruential generator modulo 2^32. Its lowest bits repeat after short cycles, so
    // they are shifted out before the remainder is taken. The range must not be 0.
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (const RuleSpec& spec : specs) {
        SCOPED_TRACE("rule type " + std::to_string(spec.type) + " frequency " + std::to_string(spec.frequency));
        const TwRecurrency rule = Rule(spec);
        std::vector<DateTime> all;
        // The series to compare with is expanded in one go from its start and without a limit, so
        // the windows below take a different way to the same dates.
        ExpandOccurrences(rule, start, start, end, all, SIZE_MAX);
        const auto queryable = static_cast<uint32_t>(
            std::count_if(all.begin(), all.end(), [&](const DateTime& o) { return o < lastQuery; }));
        // Stops here if there is no occurrence to query, because the count is used below as the
        // range of next, which divides by it.
        ASSERT_GT(queryable, 0u);
        for (int i = 0; i < 40; ++i) {
            // Up to ten years after the start. The largest value, 3649 days and 86399 seconds, is
            // 315359999 seconds and fits an int32_t.
            const DateTime from = AddDurationToDateTime(start, static_cast<int32_t>(next(3650) * 86400 + next(86400)));
            // May be 0 days after from. The window is then a single instant and nearly always
            // empty.
            const DateTime to = AddDurationToDateTime(from, static_cast<int32_t>(next(800) * 86400));
            std::vector<DateTime> slice;
            for (const DateTime& o : all) {
                if (from <= o && o <= to) slice.push_back(o);
            }
            ASSERT_EQ(Show(Occurrences(rule, start, from, to)), Show(slice)) << Show(from) << " .. " << Show(to);

            // Searches from a date-time, and from an occurrence itself.
            for (const DateTime& q : {from, all[next(queryable)]}) {
                for (bool inclusive : {true, false}) {
                    // The series is in ascending order, so the first entry that fits is the next
                    // occurrence.
                    auto after = std::find_if(all.begin(), all.end(),
                                              [&](const DateTime& o) { return inclusive ? o >= q : o > q; });
                    DateTime out;
                    const bool hasNext = rule.GetNextOccurrence(start, q, out, inclusive);
                    // A missing result is a real case: one rule ends in 2001 while the windows
                    // begin as late as 2004.
                    ASSERT_EQ(hasNext, after != all.end()) << Show(q);
                    if (hasNext) {
                        ASSERT_EQ(Show(out), Show(*after)) << Show(q);
                    }

                    // The same series read from its end, so the first entry that fits is the
                    // nearest one before the query.
                    auto before = std::find_if(all.rbegin(), all.rend(),
                                               [&](const DateTime& o) { return inclusive ? o <= q : o < q; });
                    const bool hasPrevious = rule.GetPreviousOccurrence(start, q, out, inclusive);
                    ASSERT_EQ(hasPrevious, before != all.rend()) << Show(q);
                    if (hasPrevious) {
                        ASSERT_EQ(Show(out), Show(*before)) << Show(q);
                    }
                }
            }
        }
    }
}

// Puts the fields that a moved start can touch into one line of text, so that rules are compared
// in one step and a difference can be read. The entries of both lists are written in their stored
// order, so the order counts. Fields not named here are not compared.
std::string Describe(const TwRecurrency& r) {
    std::string text = "weekDays";
    for (uint16_t i = 0; i < r.WeekDays.Count(); ++i) {
        // The list hands out untyped pointers, so the cast has to match the element type: uint16_t
        // for weekdays and Date for exceptions below.
        text += " " + std::to_string(*static_cast<const uint16_t*>(r.WeekDays[i]));
    }
    text += " exceptions";
    for (uint16_t i = 0; i < r.Exceptions.Count(); ++i) {
        text += " " + std::to_string(static_cast<const Date*>(r.Exceptions[i])->GetDate());
    }
    return text + " onlyWeekDays " + std::to_string(r.OnlyWeekDays) + " day " + std::to_string(r.DayOfMonth) +
           " month " + std::to_string(r.Month) + " weekDay " + std::to_string(r.WeekDay) + " weekNumber " +
           std::to_string(r.WeekNumber);
}

// A rule before and after the start of its item moves from oldStart to newStart.
struct MoveCase {
    const char* what;
    RuleSpec before;
    DateTime oldStart, newStart;
    RuleSpec after;
};

// A weekly rule trades the old start's weekday for the new one and stays sorted without repeats:
// 1, 3, 5 moved from Monday to Tuesday gives 2, 3, 5, and to Wednesday gives 3, 5. If the old day
// does not exist, the days stay as they are. A rule for weekdays only loses that limit when moved
// to a Saturday, since the new start would otherwise not occur. Exceptions on the new start go,
// repeated ones included.
TEST(TwRecurrencyTest, MoveStartDate) {
    const RuleSpec monthlyByWeekDay{.type = 3, .byWeekDay = true, .weekDay = 1, .weekNumber = 1};
    // The new week number keeps the way of counting of the old one. Counted from the front, 22
    // April 2024 is the fourth Monday and stays 4 because the 29th follows, while the last Friday
    // becomes 5. Counted from the end, 12 April is the third-last Friday and becomes 7. Code 10
    // remains for another fifth and turns into 3 for a third. Type 21 keeps its fields.
    const MoveCase cases[] = {
        {"weekly, Monday to Wednesday", {.type = 2, .weekDays = {1, 3, 5}}, At(20240101), At(20240103),
         {.type = 2, .weekDays = {3, 5}}},
        {"weekly, Monday to Tuesday", {.type = 2, .weekDays = {1, 3, 5}}, At(20240101), At(20240102),
         {.type = 2, .weekDays = {2, 3, 5}}},
        {"weekly, Monday to Sunday", {.type = 2, .weekDays = {1, 3, 5}}, At(20240101), At(20240107),
         {.type = 2, .weekDays = {3, 5, 7}}},
        {"weekly, same weekday", {.type = 2, .weekDays = {3}}, At(20240103), At(20240110),
         {.type = 2, .weekDays = {3}}},
        {"weekly, from a day that does not exist", {.type = 2, .weekDays = {1, 3}}, At(20240231), At(20240102),
         {.type = 2, .weekDays = {1, 3}}},
        {"monthly by weekday to the last Friday", monthlyByWeekDay, At(20240101), At(20240329),
         {.type = 3, .byWeekDay = true, .month = 3, .weekDay = 5, .weekNumber = 5}},
        {"monthly by weekday to the third Friday", monthlyByWeekDay, At(20240101), At(20240315),
         {.type = 3, .byWeekDay = true, .month = 3, .weekDay = 5, .weekNumber = 3}},
        {"monthly by weekday to the fourth, not last, Monday", monthlyByWeekDay, At(20240101), At(20240422),
         {.type = 3, .byWeekDay = true, .month = 4, .weekDay = 1, .weekNumber = 4}},
        {"yearly by weekday into another month",
         {.type = 4, .byWeekDay = true, .month = 3, .weekDay = 7, .weekNumber = 5}, At(20240331), At(20241027),
         {.type = 4, .byWeekDay = true, .month = 10, .weekDay = 7, .weekNumber = 5}},
        {"second-last stays counted from the end", {.type = 3, .byWeekDay = true, .weekDay = 5, .weekNumber = 6},
         At(20240322), At(20240412), {.type = 3, .byWeekDay = true, .month = 4, .weekDay = 5, .weekNumber = 7}},
        {"from the end, moved into the last week", {.type = 3, .byWeekDay = true, .weekDay = 5, .weekNumber = 8},
         At(20240308), At(20240329), {.type = 3, .byWeekDay = true, .month = 3, .weekDay = 5, .weekNumber = 5}},
        {"the fifth moved to another fifth", {.type = 3, .byWeekDay = true, .weekDay = 5, .weekNumber = 10},
         At(20240329), At(20240530), {.type = 3, .byWeekDay = true, .month = 5, .weekDay = 4, .weekNumber = 10}},
        {"the fifth moved to a third", {.type = 3, .byWeekDay = true, .weekDay = 5, .weekNumber = 10},
         At(20240329), At(20240315), {.type = 3, .byWeekDay = true, .month = 3, .weekDay = 5, .weekNumber = 3}},
        {"from the end, from a day that does not exist",
         {.type = 3, .byWeekDay = true, .weekDay = 5, .weekNumber = 6}, At(20240301), At(20240231),
         {.type = 3, .byWeekDay = true, .month = 2, .weekDay = 6, .weekNumber = 5}},
        {"monthly by day", {.type = 3, .dayOfMonth = 1}, At(20240101), At(20240415),
         {.type = 3, .dayOfMonth = 15, .month = 4}},
        {"weekdays only, moved to a Saturday", {.type = 1, .onlyWeekDays = true}, At(20240101), At(20240106),
         {.type = 1}},
        {"weekdays only, moved to a Monday", {.type = 1, .onlyWeekDays = true}, At(20240101), At(20240108),
         {.type = 1, .onlyWeekDays = true}},
        {"the new start is no longer excepted", {.type = 1, .exceptions = {20240103, 20240110, 20240110}},
         At(20240101), At(20240110), {.type = 1, .exceptions = {20240103}}},
        {"on or after a day keeps its fields", {.type = 21, .byWeekDay = true, .dayOfMonth = 8, .month = 3},
         At(20240310), At(20240512), {.type = 21, .byWeekDay = true, .dayOfMonth = 8, .month = 3}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        TwRecurrency rule = Rule(c.before);
        rule.MoveStartDate(c.oldStart, c.newStart);
        // The expected rule goes through Rule as well, so fields that a spec leaves out have the
        // same defaults on both sides.
        EXPECT_EQ(Describe(rule), Describe(Rule(c.after)));
    }
}

// One entry with a changed Type makes the list differ from an empty one, so a holder with an empty
// list would not pass as a copy.
TEST(TwRecurrencyTest, InsertHoldsACopyAsTheFixedType) {
    TwRecurrencyList rules;
    rules.Append()->Type = 2;
    items_test::ExpectListInsert(InsertRecurrencyList, rules, GetTwRecurrencyClass());
}

}  // namespace
