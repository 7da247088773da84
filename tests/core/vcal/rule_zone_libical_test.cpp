// Cross-check of rules read on a file's local days and moved onto UTC days:
// generated rules (fixed seed), each with a start near a local midnight in
// a zone of fixed offset, expanded by libical in local time and shifted to
// UTC, against the moved rule expanded in UTC.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwDuration.h"
#include "core/vcal/TwVCalendar.h"
#include "core/vcal/TwVNode.h"
#include "tests/support/libical_walk.h"

namespace {

using namespace test_support;
using tools::Date;
using tools::DateTime;
using tools::Time;

struct Generated {
    std::string vcal;   // the rule as the file writes it
    std::string rrule;  // the same for libical
    DateTime localStart;
    int32_t offset = 0;  // seconds east of UTC
    DateTime from, to;   // the window, UTC
};

std::string Show(const DateTime& dt) {
    return std::to_string(dt.GetDate().GetDate()) + "T" + std::to_string(dt.GetTime().GetWholeSeconds());
}

std::string Show(const std::vector<DateTime>& list) {
    std::string text;
    for (const DateTime& dt : list) text += Show(dt) + " ";
    return text;
}

// A rule the local start is an occurrence of, with an end.
Generated Generate(RuleGenerator& g) {
    Generated r;
    const Date day(static_cast<uint16_t>(1995 + g.Below(31)), static_cast<uint16_t>(1 + g.Below(12)),
                   static_cast<uint16_t>(1 + g.Below(28)));
    // Mostly within two hours of midnight, where the UTC day differs.
    const uint32_t near = g.Below(2) == 0 ? g.Below(120) : 22 * 60 + g.Below(120);
    const uint32_t minute = g.Below(3) == 0 ? g.Below(24 * 60) : near;
    r.localStart = DateTime(day, Time(minute / 60, minute % 60));
    r.offset = (static_cast<int32_t>(g.Below(51)) - 22) * 1800;  // -11:00 to +14:00
    const uint32_t interval = 1 + g.Below(3);
    const std::string n = std::to_string(interval);
    const int weekDay = static_cast<int>(day.GetDayOfWeek());  // 0 Monday
    switch (g.Below(6)) {
    case 0:
        r.vcal = "D" + n;
        r.rrule = "FREQ=DAILY;INTERVAL=" + n;
        break;
    case 1:
        if (weekDay < 5) {
            r.vcal = "W1 MO TU WE TH FR";
            r.rrule = "FREQ=WEEKLY;WKST=MO;BYDAY=MO,TU,WE,TH,FR";
            break;
        }
        [[fallthrough]];
    case 2: {
        uint32_t mask = (1u + g.Below(127)) | 1u << weekDay;
        // libical counts the weeks of a Sunday-only rule from Sunday.
        const std::string every = mask == 1u << 6 ? "1" : n;
        std::string days;
        std::string list;
        for (int d = 0; d < 7; ++d) {
            if ((mask & (1u << d)) == 0) continue;
            days += std::string(" ") + kIcalDayNames[d];
            list += std::string(list.empty() ? "" : ",") + kIcalDayNames[d];
        }
        r.vcal = "W" + every + days;
        r.rrule = "FREQ=WEEKLY;INTERVAL=" + every + ";WKST=MO;BYDAY=" + list;
        break;
    }
    case 3: {
        const std::string d = std::to_string(day.GetDay());
        r.vcal = "MD" + n + " " + d + (g.Below(2) == 0 ? "+" : "");
        r.rrule = "FREQ=MONTHLY;INTERVAL=" + n + ";BYMONTHDAY=" + d;
        break;
    }
    case 4: {
        const uint32_t week = (day.GetDay() + 6u) / 7u;
        const std::string position = std::to_string(week);
        r.vcal = "MP" + n + " " + position + "+ " + kIcalDayNames[weekDay];
        r.rrule = "FREQ=MONTHLY;INTERVAL=" + n + ";BYDAY=" + position + kIcalDayNames[weekDay];
        break;
    }
    default:
        r.vcal = "YD" + n;
        r.rrule = "FREQ=YEARLY;INTERVAL=" + n;
        break;
    }
    if (g.Below(2) == 0) {
        const uint32_t count = 1 + g.Below(60);
        r.vcal += " #" + std::to_string(count);
        r.rrule += ";COUNT=" + std::to_string(count);
    } else {
        const Date end = day + static_cast<int32_t>(g.Below(1500));
        r.vcal += " " + std::to_string(end.GetDate()) + "T235959";
        r.rrule += ";UNTIL=" + std::to_string(end.GetDate()) + "T235959";
    }
    r.from = DateTime(day + static_cast<int32_t>(g.Below(400)) - 1, Time(0));
    r.to = DateTime(r.from.GetDate() + static_cast<int32_t>(g.Below(1200)), Time(23, 59, 59));
    return r;
}

TEST(RuleZoneLibicalTest, RulesMovedOntoUtcDaysAgreeWithLibicalInTheFilesZone) {
    TwEvent::Class();
    RuleGenerator g(20261215);
    int compared = 0;
    int moved = 0;
    int kept = 0;
    for (int i = 0; i < 600; ++i) {
        const Generated r = Generate(g);
        const DateTime start = AddDurationToDateTime(r.localStart, -r.offset);
        const int localDays = r.localStart.GetDate() - start.GetDate();
        SCOPED_TRACE(r.vcal + " from " + Show(r.localStart) + " at " + std::to_string(r.offset) + "s, window " +
                     Show(r.from) + " .. " + Show(r.to));
        TwEvent event;
        event.StartDate = start;
        binding::Reference<binding::XPropertyAccessor> row;
        TwPropertySet::GetWrapper(row, nullptr, &event);
        auto item = TwVNode::Create("VEVENT");
        item->AddProperty("RRULE").SetText(r.vcal);
        std::vector<std::string> unread;
        TwVCalendar::ReadRecurrences(*item, *row, nullptr, &unread, localDays);
        if (!unread.empty()) {
            // Only a move may leave a rule out: no recurrence holds it.
            EXPECT_NE(localDays, 0);
            continue;
        }
        ASSERT_EQ(event.Recurrencies.Count(), 1);
        std::vector<DateTime> ours;
        ExpandOccurrences(*event.Recurrencies.At(0), start, r.from, r.to, ours, 100000);
        // libical walks the file's local time; shifted to UTC.
        const std::vector<DateTime> theirs = LibicalOccurrences(
            r.rrule, r.localStart, r.from, r.to, [&](const DateTime& o) { return AddDurationToDateTime(o, -r.offset); });
        EXPECT_EQ(Show(ours), Show(theirs));
        if (HasFailure()) return;
        compared += static_cast<int>(ours.size());
        ++kept;
        if (localDays != 0) ++moved;
    }
    EXPECT_GT(moved, 150) << "many starts should fall on another day in UTC";
    EXPECT_GT(kept, 400);
    EXPECT_GT(compared, 10000) << "the windows should hold enough occurrences to compare";
}

}  // namespace
