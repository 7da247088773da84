// Recurrence expansion beside libical's recurrence iterator, on the same rules
// and windows: (a) one month, one year and ten years from the series start;
// (b) a one-month window of series that started 1, 10 and 50 years earlier.
// Ours is measured through the list API and through the plain-vector
// expansion; each reports its occurrence count and the time per occurrence.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdint>
#include <string>
#include <vector>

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

void Report(benchmark::State& state, size_t occurrences) {
    state.counters["occurrences"] = static_cast<double>(occurrences);
    state.counters["per_occurrence"] = benchmark::Counter(
        static_cast<double>(occurrences), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void OursList(benchmark::State& state, const RuleKind& kind, const Window& w) {
    TwRecurrency rule;
    kind.fill(rule);
    size_t n = 0;
    for (auto _ : state) {
        TwValueList list(GetDateTimeType());
        rule.GetOccurrences(w.start, w.from, w.to, list, TwValueList::kMaxCount);
        n = list.Count();
        benchmark::DoNotOptimize(list.GetObject(0));
    }
    Report(state, n);
}

void OursVector(benchmark::State& state, const RuleKind& kind, const Window& w) {
    TwRecurrency rule;
    kind.fill(rule);
    std::vector<DateTime> out;
    for (auto _ : state) {
        out.clear();
        ExpandOccurrences(rule, w.start, w.from, w.to, out, SIZE_MAX);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, out.size());
}

// libical's own way to a window: the iterator from DTSTART, moved to the
// window start with icalrecur_iterator_set_start.
void Libical(benchmark::State& state, const RuleKind& kind, const Window& w) {
    const icalrecurrencetype rule = icalrecurrencetype_from_string(kind.rrule);
    const icaltimetype dtstart = ToIcal(w.start);
    const icaltimetype from = ToIcal(w.from);
    const icaltimetype to = ToIcal(w.to);
    const bool jump = icaltime_compare(from, dtstart) > 0;
    size_t n = 0;
    for (auto _ : state) {
        icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
        if (it == nullptr) {
            state.SkipWithError("libical refused the rule");
            return;
        }
        if (jump) icalrecur_iterator_set_start(it, from);
        n = 0;
        for (icaltimetype next = icalrecur_iterator_next(it);
             !icaltime_is_null_time(next) && icaltime_compare(next, to) <= 0; next = icalrecur_iterator_next(it)) {
            if (icaltime_compare(next, from) >= 0) ++n;
        }
        icalrecur_iterator_free(it);
    }
    Report(state, n);
}

void RegisterAll() {
    static const std::vector<Window> windows = Windows();
    for (const Window& w : windows) {
        for (const RuleKind& kind : kKinds) {
            const std::string base = w.name + "/" + kind.name + "/";
            benchmark::RegisterBenchmark((base + "ours_list").c_str(), OursList, kind, w);
            benchmark::RegisterBenchmark((base + "ours_vector").c_str(), OursVector, kind, w);
            benchmark::RegisterBenchmark((base + "libical").c_str(), Libical, kind, w);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
