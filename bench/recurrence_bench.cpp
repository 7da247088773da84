// Recurrence expansion beside libical's recurrence iterator, on the same rules
// and windows: (a) one month, one year and ten years from the series start;
// (b) a one-month window of series that started 1, 10 and 50 years earlier.
// Ours is measured through the list API (GetOccurrences into a value list)
// and through the plain-vector expansion, each its own row; libical twice,
// parsing its rule text on every iteration and with the rule parsed once
// (as ours is filled once). Each row reports its occurrence count and the
// time per occurrence. Before anything is timed the sides must agree on
// every occurrence of every row (a row whose sides disagree fails instead of
// running). The rows run interleaved in one run; a summary closes it:
// libical's time over ours for both APIs and both libical rows, and the goal.
#include <benchmark/benchmark.h>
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

void Report(benchmark::State& state, size_t occurrences) {
    state.counters["occurrences"] = static_cast<double>(occurrences);
    state.counters["per_occurrence"] = benchmark::Counter(
        static_cast<double>(occurrences), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

std::vector<DateTime> FindList(const RuleKind& kind, const Window& w) {
    TwRecurrency rule;
    kind.fill(rule);
    TwValueList list(GetDateTimeType());
    rule.GetOccurrences(w.start, w.from, w.to, list, TwValueList::kMaxCount);
    std::vector<DateTime> found;
    for (uint16_t i = 0; i < list.Count(); ++i) found.push_back(*static_cast<const DateTime*>(list.GetObject(i)));
    return found;
}

std::vector<DateTime> FindVector(const RuleKind& kind, const Window& w) {
    TwRecurrency rule;
    kind.fill(rule);
    std::vector<DateTime> out;
    ExpandOccurrences(rule, w.start, w.from, w.to, out, SIZE_MAX);
    return out;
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

std::vector<DateTime> FindLibical(const RuleKind& kind, const Window& w) {
    std::vector<DateTime> found;
    WalkLibical(icalrecurrencetype_from_string(kind.rrule), w, [&](const icaltimetype& t) { found.push_back(FromIcal(t)); });
    return found;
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

// The rule text parsed on every iteration.
void Libical(benchmark::State& state, const RuleKind& kind, const Window& w) {
    size_t n = 0;
    for (auto _ : state) {
        n = 0;
        if (!WalkLibical(icalrecurrencetype_from_string(kind.rrule), w, [&n](const icaltimetype&) { ++n; })) {
            state.SkipWithError("libical refused the rule");
            return;
        }
    }
    Report(state, n);
}

// The rule parsed once, before the time, as ours is filled once.
void LibicalParsedOnce(benchmark::State& state, const RuleKind& kind, const Window& w) {
    const icalrecurrencetype rule = icalrecurrencetype_from_string(kind.rrule);
    size_t n = 0;
    for (auto _ : state) {
        n = 0;
        if (!WalkLibical(rule, w, [&n](const icaltimetype&) { ++n; })) {
            state.SkipWithError("libical refused the rule");
            return;
        }
    }
    Report(state, n);
}

void Disagree(benchmark::State& state, const std::string& why) {
    for (auto _ : state) {
    }
    state.SkipWithError(why.c_str());
}

struct Row {
    std::string base;  // window/kind/
    size_t count = 0;
    bool agreed = false;
};

std::vector<Row>& Rows() {
    static std::vector<Row> rows;
    return rows;
}

void RegisterAll() {
    static const std::vector<Window> windows = Windows();
    for (const Window& w : windows) {
        for (const RuleKind& kind : kKinds) {
            const std::string base = w.name + "/" + kind.name + "/";
            const std::vector<DateTime> libical = FindLibical(kind, w);
            std::string why = Difference(FindList(kind, w), libical);
            if (!why.empty()) {
                why = "list API, " + why;
            } else if (why = Difference(FindVector(kind, w), libical); !why.empty()) {
                why = "vector API, " + why;
            }
            Rows().push_back({base, libical.size(), why.empty()});
            if (!why.empty()) {
                benchmark::RegisterBenchmark((base + "disagree").c_str(), Disagree, "the sides disagree: " + why);
                continue;
            }
            benchmark::RegisterBenchmark((base + "ours_list").c_str(), OursList, kind, w);
            benchmark::RegisterBenchmark((base + "ours_vector").c_str(), OursVector, kind, w);
            benchmark::RegisterBenchmark((base + "libical").c_str(), Libical, kind, w);
            benchmark::RegisterBenchmark((base + "libical_parsed_once").c_str(), LibicalParsedOnce, kind, w);
        }
    }
}

// The console output as usual, and each row's time for the summary: its
// median when it ran repeatedly, else its one run.
using Recorder = bench::MedianRecorder;

// libical's time over ours per row, API and libical row; false when a row
// fell short of the goal against libical parsing once, or its sides
// disagreed.
bool PrintSummary(const Recorder& recorder) {
    constexpr double kGoal = 50;
    auto at = [&](const std::string& name) {
        auto it = recorder.times.find(name);
        return it != recorder.times.end() ? it->second : 0.0;
    };
    std::printf("\nlibical time / ours (goal: at least %.0fx through both APIs, every occurrence equal)\n", kGoal);
    std::printf("%-40s %11s %23s %23s\n", "", "", "libical parses each run", "libical parses once");
    std::printf("%-40s %11s %11s %11s %11s %11s\n", "row", "occurrences", "list API", "vector API", "list API",
                "vector API");
    double leastEach = 0;
    double leastOnce = 0;
    bool agreed = true;
    bool met = true;
    bool metEach = true;
    auto least = [](double& to, double value) { to = to == 0 ? value : std::min(to, value); };
    for (const Row& row : Rows()) {
        if (!row.agreed) {
            std::printf("%-40s the sides disagree\n", row.base.c_str());
            agreed = false;
            continue;
        }
        const double each = at(row.base + "libical");
        const double once = at(row.base + "libical_parsed_once");
        const double list = at(row.base + "ours_list");
        const double vector = at(row.base + "ours_vector");
        if (each <= 0 || once <= 0 || list <= 0 || vector <= 0) continue;
        std::printf("%-40s %11zu %10.0fx %10.0fx %10.0fx %10.0fx\n", row.base.c_str(), row.count, each / list,
                    each / vector, once / list, once / vector);
        least(leastEach, std::min(each / list, each / vector));
        least(leastOnce, std::min(once / list, once / vector));
        met = met && std::min(once / list, once / vector) >= kGoal;
        metEach = metEach && std::min(each / list, each / vector) >= kGoal;
    }
    std::printf("least: %.0fx against libical parsing each iteration, %.0fx against libical parsing once\n", leastEach,
                leastOnce);
    std::printf("every occurrence equal: %s; every row at least %.0fx through both APIs: %s against libical "
                "parsing each iteration, %s against libical parsing once\n",
                agreed ? "yes" : "no", kGoal, metEach && agreed ? "met" : "not met", met && agreed ? "met" : "not met");
    return met && agreed;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    RegisterAll();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    PrintSummary(recorder);
    benchmark::Shutdown();
    return 0;
}
