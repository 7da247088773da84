// Recurrence expansion beside libical's recurrence iterator, on the same rules
// and windows: (a) one month, one year and ten years from the series start;
// (b) a one-month window of series that started 1, 10 and 50 years earlier.
// Ours is measured through the list API (GetOccurrences into a value list)
// and through the plain-vector expansion, each its own row, beside libical
// with its rule parsed once (as ours is filled once), collecting its
// occurrences. The sides run in turn in blocks; after them every occurrence
// of each side's last run is compared. TW_BENCH_BREAK=1 moves one of
// libical's occurrences.
#include <libical/ical.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "core/items/TwRecurrency.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwDuration.h"

using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

struct RuleKind {
    const char* name;
    const char* rrule;  // the same rule for libical
    void (*fill)(TwRecurrency&);
};

const RuleKind kKinds[] = {
    {"daily", "FREQ=DAILY", [](TwRecurrency& r) { r.Type = 1; }},
    {"weekly_3days", "FREQ=WEEKLY;WKST=MO;BYDAY=MO,WE,FR",
     [](TwRecurrency& r) {
         r.Type = 2;
         for (uint16_t d : {1, 3, 5}) r.WeekDays.Insert(r.WeekDays.Count(), &d);
     }},
    {"monthly_day", "FREQ=MONTHLY;BYMONTHDAY=15",
     [](TwRecurrency& r) {
         r.Type = 3;
         r.DayOfMonth = 15;
     }},
    {"monthly_weekday", "FREQ=MONTHLY;BYDAY=2TU",
     [](TwRecurrency& r) {
         r.Type = 3;
         r.ByWeekDay = 1;
         r.WeekDay = 2;
         r.WeekNumber = 2;
     }},
    {"yearly", "FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=15",
     [](TwRecurrency& r) {
         r.Type = 4;
         r.Month = 6;
         r.DayOfMonth = 15;
     }},
};

struct Window {
    std::string name;
    DateTime start, from, to;  // series start, then the window [from, to]
};

DateTime At(uint16_t year, uint16_t month, uint16_t day) { return DateTime(Date(year, month, day), Time(9, 0)); }

// The window ends one second before the next period so both sides agree.
DateTime EndBefore(uint16_t year, uint16_t month, uint16_t day) {
    return AddDurationToDateTime(DateTime(Date(year, month, day), Time(0)), -1);
}

std::vector<Window> Windows() {
    return {
        {"expand_1month", At(2024, 6, 1), At(2024, 6, 1), EndBefore(2024, 7, 1)},
        {"expand_1year", At(2024, 6, 1), At(2024, 6, 1), EndBefore(2025, 6, 1)},
        {"expand_10years", At(2024, 6, 1), At(2024, 6, 1), EndBefore(2034, 6, 1)},
        {"month_of_series_1y_old", At(2023, 6, 1), At(2024, 6, 1), EndBefore(2024, 7, 1)},
        {"month_of_series_10y_old", At(2014, 6, 1), At(2024, 6, 1), EndBefore(2024, 7, 1)},
        {"month_of_series_50y_old", At(1974, 6, 1), At(2024, 6, 1), EndBefore(2024, 7, 1)},
    };
}

icaltimetype ToIcal(const DateTime& dt) {
    icaltimetype t = icaltime_null_time();
    t.year = static_cast<int>(dt.GetDate().GetYear());
    t.month = dt.GetDate().GetMonth();
    t.day = dt.GetDate().GetDay();
    t.hour = dt.GetTime().GetHour();
    t.minute = dt.GetTime().GetMinute();
    t.second = dt.GetTime().GetSecond();
    return t;
}

std::string Text(const DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%08u %08d", t.GetDate().GetDate(), t.GetTime().GetTime());
    return text;
}

// Where two sides' occurrences first differ; empty when they are the same.
std::string Difference(const std::vector<DateTime>& ours, const std::vector<DateTime>& theirs) {
    const size_t common = std::min(ours.size(), theirs.size());
    for (size_t i = 0; i < common; ++i) {
        if (!(ours[i] == theirs[i])) {
            return "occurrence " + std::to_string(i) + ": " + Text(ours[i]) + " against " + Text(theirs[i]);
        }
    }
    if (ours.size() == theirs.size()) return {};
    const std::vector<DateTime>& longer = ours.size() > theirs.size() ? ours : theirs;
    return std::to_string(ours.size()) + " occurrences against " + std::to_string(theirs.size()) + ", the first extra " +
           Text(longer[common]);
}

DateTime FromIcal(const icaltimetype& t) {
    return DateTime(Date(static_cast<uint16_t>(t.year), static_cast<uint16_t>(t.month), static_cast<uint16_t>(t.day)),
                    Time(static_cast<uint32_t>(t.hour), static_cast<uint32_t>(t.minute), static_cast<uint32_t>(t.second)));
}

// libical's own way to a window: the iterator from DTSTART, moved to the
// window start with icalrecur_iterator_set_start; what it gives before the
// window start is not counted. add sees every occurrence of the window.
template <class Add>
bool WalkLibical(const icalrecurrencetype& rule, const Window& w, Add&& add) {
    const icaltimetype dtstart = ToIcal(w.start);
    const icaltimetype from = ToIcal(w.from);
    const icaltimetype to = ToIcal(w.to);
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    if (it == nullptr) return false;
    if (icaltime_compare(from, dtstart) > 0) icalrecur_iterator_set_start(it, from);
    for (icaltimetype next = icalrecur_iterator_next(it);
         !icaltime_is_null_time(next) && icaltime_compare(next, to) <= 0; next = icalrecur_iterator_next(it)) {
        if (icaltime_compare(next, from) >= 0) add(next);
    }
    icalrecur_iterator_free(it);
    return true;
}

// One row's sides: ours through one API, and libical with its rule parsed
// once, before the time, as ours is filled once. Each side keeps the
// occurrences of its last run, compared after the runs.
bench::Timing RunRow(const RuleKind& kind, const Window& w, bool listApi, bool quick, std::string& why) {
    TwRecurrency rule;
    kind.fill(rule);
    std::vector<DateTime> ours;
    TwValueList list(GetDateTimeType());
    bench::Side oursSide;
    if (listApi) {
        oursSide.run = [&] {
            list.Clear();
            rule.GetOccurrences(w.start, w.from, w.to, list, TwValueList::kMaxCount);
        };
    } else {
        oursSide.run = [&] {
            ours.clear();
            ExpandOccurrences(rule, w.start, w.from, w.to, ours, SIZE_MAX);
        };
    }
    const icalrecurrencetype parsed = icalrecurrencetype_from_string(kind.rrule);
    std::vector<icaltimetype> theirs;
    bool refused = false;
    const bench::Side libical{[&] {
                                  theirs.clear();
                                  refused = !WalkLibical(parsed, w, [&](const icaltimetype& t) { theirs.push_back(t); });
                              },
                              {}};
    const bench::Timing t = bench::Interleave(oursSide, libical, {quick, 0, 0});
    if (listApi) {
        ours.clear();
        for (uint16_t i = 0; i < list.Count(); ++i) ours.push_back(*static_cast<const DateTime*>(list.GetObject(i)));
    }
    std::vector<DateTime> found;
    for (const icaltimetype& o : theirs) found.push_back(FromIcal(o));
    if (bench::Broken() && !found.empty()) found[found.size() / 2] = AddDurationToDateTime(found[found.size() / 2], 60);
    why = refused ? "libical refused the rule" : Difference(ours, found);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    constexpr double kGoal = 50;
    bench::RatioTable table("bench_recurrence", "libical");
    double worst = 0;
    for (const Window& w : Windows()) {
        for (const RuleKind& kind : kKinds) {
            for (const bool listApi : {true, false}) {
                std::string why;
                const bench::Timing t = RunRow(kind, w, listApi, quick, why);
                table.Add(w.name + "/" + kind.name + (listApi ? "/list" : "/vector"), t, why);
                worst = std::max(worst, bench::SpreadOf(t.ratios).median);
            }
        }
    }
    table.Print();
    std::printf("slowest row: ours %.4f of libical's time, libical %.0fx ours (goal: at least %.0fx): %s\n", worst,
                worst > 0 ? 1 / worst : 0.0, kGoal, bench::Met(worst > 0 && 1 / worst >= kGoal));
    benchmark::Shutdown();
    return bench::ExitStatus(table.AllMatched());
}
