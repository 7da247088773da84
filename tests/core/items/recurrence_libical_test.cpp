// Cross-check of daily, weekly and monthly rules against libical: a few
// hundred generated rules (fixed seed), each expanded in a window by both,
// with the equivalent RRULE on the libical side.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/items/TwRecurrency.h"
#include "recurrence_test_support.h"
#include "tests/support/libical_walk.h"

using namespace recurrence_test;
using namespace test_support;
using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

struct Generated {
    RuleSpec spec;
    std::string rrule;
    DateTime start, from, to;
};

// An end date takes in its whole day, so UNTIL is set to the last second of it; without that an
// occurrence at 14:00 on the end date would be missing on the libical side.
std::string Until(uint32_t endDate) { return ";UNTIL=" + std::to_string(endDate) + "T235959"; }

Generated Generate(RuleGenerator& g) {
    Generated r;
    // Days stop at 28, so the date exists in whatever month and year is drawn.
    const Date startDay(static_cast<uint16_t>(1995 + g.Below(31)), static_cast<uint16_t>(1 + g.Below(12)),
                        static_cast<uint16_t>(1 + g.Below(28)));
    r.start = DateTime(startDay, Time(g.Below(24), g.Below(60)));
    const uint16_t frequency = static_cast<uint16_t>(1 + g.Below(4));
    r.spec.frequency = frequency;
    std::string interval = ";INTERVAL=" + std::to_string(frequency);
    switch (g.Below(4)) {
        case 0:
            r.spec.type = 1;
            r.spec.onlyWeekDays = g.Below(3) == 0;
            r.rrule = "FREQ=DAILY" + interval + (r.spec.onlyWeekDays ? ";BYDAY=MO,TU,WE,TH,FR" : "");
            break;
        case 1: {
            r.spec.type = 2;
            // Bit 0 is Monday and bit 6 Sunday. The mask runs from 1 to 127 and so names at least
            // one day; 65, for example, gives 1 and 7 in weekDays and MO,SU in the RRULE.
            const uint32_t mask = 1 + g.Below(127);
            // libical 3.0 counts the weeks of a Sunday-only rule from Sunday
            // whatever WKST says; with every week taken that cannot matter.
            if (mask == 1u << 6) {
                // The interval is held twice, as a number for our rule and as text for the RRULE,
                // and both have to change together.
                r.spec.frequency = 1;
                interval = ";INTERVAL=1";
            }
            std::string days;
            for (uint16_t d = 1; d <= 7; ++d) {
                if (!(mask & (1u << (d - 1)))) continue;
                r.spec.weekDays.push_back(d);
                days += std::string(days.empty() ? "" : ",") + kIcalDayNames[d - 1];
            }
            r.rrule = "FREQ=WEEKLY" + interval + ";WKST=MO;BYDAY=" + days;
            break;
        }
        case 2:
            r.spec.type = 3;
            // Days 29 to 31 are drawn too, which brings in months that lack the day; an RRULE
            // skips those.
            r.spec.dayOfMonth = static_cast<uint16_t>(1 + g.Below(31));
            r.rrule = "FREQ=MONTHLY" + interval + ";BYMONTHDAY=" + std::to_string(r.spec.dayOfMonth);
            break;
        default:
            r.spec.type = 3;
            r.spec.byWeekDay = true;
            r.spec.weekDay = static_cast<uint16_t>(1 + g.Below(7));
            // Week number 5 means the last such weekday, which an RRULE writes as -1.
            r.spec.weekNumber = static_cast<uint16_t>(1 + g.Below(5));
            r.rrule = "FREQ=MONTHLY" + interval + ";BYDAY=" +
                      (r.spec.weekNumber == 5 ? std::string("-1") : std::to_string(r.spec.weekNumber)) +
                      kIcalDayNames[r.spec.weekDay - 1];
            break;
    }
    if (g.Below(3) == 0) {
        // The end lies at most 1499 days after the start while the window may open up to 2999 days
        // after it, so some windows hold nothing and both lists must then be empty.
        r.spec.endDate = (startDay + static_cast<int32_t>(g.Below(1500))).GetDate();
        r.rrule += Until(r.spec.endDate);
    }
    r.from = DateTime(startDay + static_cast<int32_t>(g.Below(3000)), Time(0));
    r.to = DateTime(r.from.GetDate() + static_cast<int32_t>(g.Below(800)), Time(23, 59, 59));
    return r;
}

// Expects our occurrences of the rule in its window to be libical's; the
// number compared.
int ExpectLibicalAgrees(const Generated& r) {
    SCOPED_TRACE(r.rrule + " from " + Show(r.start) + ", window " + Show(r.from) + " .. " + Show(r.to));
    TwRecurrency rule;
    Fill(rule, r.spec);
    std::vector<DateTime> ours = Occurrences(rule, r.start, r.from, r.to);
    std::erase(ours, r.start);
    std::vector<DateTime> theirs =
        LibicalOccurrences(r.rrule, r.start, r.from, r.to, [](const DateTime& o) { return o; });
    // libical always reports DTSTART; a rule here only when it matches.
    std::erase(theirs, r.start);
    EXPECT_EQ(Show(ours), Show(theirs));
    // Returned so that the caller can tell real agreement from two empty lists; the start, removed
    // from both, is not counted.
    return static_cast<int>(ours.size());
}

TEST(RecurrenceLibicalTest, GeneratedRulesAgreeWithLibical) {
    RuleGenerator g(20240517);
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
        compared += ExpectLibicalAgrees(Generate(g));
        // A failed EXPECT does not end the loop by itself; stopping here leaves one rule in the
        // report instead of hundreds.
        if (HasFailure()) return;
    }
    EXPECT_GT(compared, 10000) << "the windows should hold enough occurrences to compare";
}

// Every position a by-weekday rule codes, monthly and yearly, each against
// the RRULE position that names the same day.
TEST(RecurrenceLibicalTest, EveryWeekPositionAgreesWithLibical) {
    // Indexed by code - 1: 5 is the last weekday, 6 to 9 count back from the one before it to the
    // fifth from the end, and 10 is the fifth from the start.
    constexpr const char* kPositions[] = {"1", "2", "3", "4", "-1", "-2", "-3", "-4", "-5", "5"};
    RuleGenerator g(20261215);
    int compared = 0;
    for (int i = 0; i < 200; ++i) {
        Generated r;
        // i % 10 picks the code and i % 20 the kind, so in 200 rounds each code comes ten times
        // monthly and ten times yearly.
        const uint16_t code = static_cast<uint16_t>(1 + i % 10);
        const Date startDay(static_cast<uint16_t>(1995 + g.Below(31)), static_cast<uint16_t>(1 + g.Below(12)),
                            static_cast<uint16_t>(1 + g.Below(28)));
        r.start = DateTime(startDay, Time(g.Below(24), 0));
        r.spec.byWeekDay = true;
        r.spec.weekNumber = code;
        r.spec.weekDay = static_cast<uint16_t>(1 + g.Below(7));
        const std::string day = std::string(kPositions[code - 1]) + kIcalDayNames[r.spec.weekDay - 1];
        if (i % 20 < 10) {
            r.spec.type = 3;
            r.spec.frequency = static_cast<uint16_t>(1 + g.Below(4));
            r.rrule = "FREQ=MONTHLY;INTERVAL=" + std::to_string(r.spec.frequency) + ";BYDAY=" + day;
        } else {
            r.spec.type = 4;
            r.spec.month = static_cast<uint16_t>(1 + g.Below(12));
            // Frequency stays 1, so no INTERVAL is needed, and with BYMONTH the position counts
            // within that month, not within the year.
            r.rrule = "FREQ=YEARLY;BYMONTH=" + std::to_string(r.spec.month) + ";BYDAY=" + day;
        }
        r.from = DateTime(startDay + static_cast<int32_t>(g.Below(3000)), Time(0));
        r.to = DateTime(r.from.GetDate() + static_cast<int32_t>(g.Below(3000)), Time(23, 59, 59));
        compared += ExpectLibicalAgrees(r);
        if (HasFailure()) return;
    }
    EXPECT_GT(compared, 1000) << "the windows should hold enough occurrences to compare";
}

}  // namespace
