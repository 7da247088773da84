// vCalendar text beside libical: a generated calendar of 10,000 events (a
// summary, a two-line description, start and end, two attendees with keys, a
// weekly rule of ten weeks, an alarm and two categories), read into an
// exchange document and written back; and libical's parser and serialiser on
// the very same events as iCalendar text, in the same run. Each side's rate
// is given in MB/s of its own text and in events per second, the fair
// comparison, since the two formats spell the same event in different
// lengths. Before anything is timed, both sides must find every event in
// what they parse and in what they write. The summary at the end puts both
// side by side (the median of each row when it ran repeatedly).
// TW_BENCH_QUICK=1 uses 1,000 events.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcal/TwVCObjects.h"

namespace {

int EventCount() { return std::getenv("TW_BENCH_QUICK") != nullptr ? 1000 : 10000; }

std::string Day(int i) {
    char day[16];
    std::snprintf(day, sizeof day, "2024%02d%02d", 1 + (i / 28) % 12, 1 + i % 28);
    return day;
}

// The same events in both formats, property for property (the alarm is an
// AALARM line in one and a VALARM component in the other; the rule, the
// roles and the states are each format's spelling of the same thing).
struct Texts {
    std::string vcal;
    std::string ical;
};

const Texts& GetTexts() {
    static const Texts texts = [] {
        Texts t;
        t.vcal = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nPRODID:-//Tidewell//Bench//EN\r\n";
        t.ical = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tidewell//Bench//EN\r\n";
        for (int i = 0; i < EventCount(); ++i) {
            const std::string n = std::to_string(i);
            const std::string day = Day(i);
            const std::string week = std::to_string(i % 52 + 1);
            t.vcal += "BEGIN:VEVENT\r\nUID:tidewell-bench-" + n + "\r\nSUMMARY:Planning meeting " + n +
                      "\r\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:Agenda for meeting " + n +
                      "=0D=0A=\r\nBring the figures of week " + week + "\r\nDTSTART:" + day +
                      "T090000Z\r\nDTEND:" + day +
                      "T100000Z\r\nATTENDEE;ROLE=ORGANIZER;STATUS=CONFIRMED;X-KEY=K" + n + "A:ann" + n +
                      "@example.com\r\nATTENDEE;ROLE=ATTENDEE;STATUS=NEEDS ACTION;RSVP=YES;X-KEY=K" + n + "B:bob" +
                      n + "@example.com\r\nRRULE:W1 MO #10\r\nAALARM:" + day +
                      "T084500Z;;0;\r\nCATEGORIES:MEETING;BUSINESS\r\nEND:VEVENT\r\n";
            t.ical += "BEGIN:VEVENT\r\nUID:tidewell-bench-" + n + "\r\nSUMMARY:Planning meeting " +
                      n + "\r\nDESCRIPTION:Agenda for meeting " + n + "\\nBring the figures of week " + week +
                      "\r\nDTSTART:" + day + "T090000Z\r\nDTEND:" + day +
                      "T100000Z\r\nATTENDEE;ROLE=CHAIR;PARTSTAT=ACCEPTED;X-KEY=K" + n + "A:mailto:ann" + n +
                      "@example.com\r\nATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE;X-KEY=K" + n +
                      "B:mailto:bob" + n +
                      "@example.com\r\nRRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO\r\nCATEGORIES:MEETING,BUSINESS\r\n"
                      "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;VALUE=DATE-TIME:" +
                      day + "T084500Z\r\nEND:VALARM\r\nEND:VEVENT\r\n";
        }
        t.vcal += "END:VCALENDAR\r\n";
        t.ical += "END:VCALENDAR\r\n";
        return t;
    }();
    return texts;
}

// Bytes of the side's own text per iteration, and events per second.
void SetBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["events_per_s"] =
        benchmark::Counter(EventCount(), benchmark::Counter::kIsIterationInvariantRate);
}

bool ParseOurs(TwVCObjects& document) {
    const std::string& text = GetTexts().vcal;
    return document.ParseMemory(text.data(), static_cast<uint32_t>(text.size()));
}

// The events of a document: VEVENT objects at any depth.
size_t CountEvents(const TwVNode& node) {
    size_t n = node.GetNameView() == "VEVENT" ? 1 : 0;
    for (const auto& child : node.GetProperties()) n += CountEvents(*child);
    return n;
}

size_t CountEvents(const TwVCObjects& document) {
    size_t n = 0;
    for (const auto& object : document.GetObjects()) n += CountEvents(*object);
    return n;
}

size_t CountBegins(std::string_view text) {
    size_t n = 0;
    for (size_t at = text.find("BEGIN:VEVENT"); at != std::string_view::npos; at = text.find("BEGIN:VEVENT", at + 1)) {
        ++n;
    }
    return n;
}

void OursParse(benchmark::State& state) {
    for (auto _ : state) {
        TwVCObjects document;
        if (!ParseOurs(document)) state.SkipWithError("the text did not parse");
        benchmark::DoNotOptimize(document.GetObjects().data());
    }
    SetBytes(state, GetTexts().vcal.size());
}

void OursWrite(benchmark::State& state) {
    TwVCObjects document;
    if (!ParseOurs(document)) state.SkipWithError("the text did not parse");
    size_t written = 0;
    for (auto _ : state) {
        const auto text = document.WriteToMemory();
        written = text ? text->size() : 0;
        benchmark::DoNotOptimize(written);
    }
    SetBytes(state, written);
}

void OursParseWrite(benchmark::State& state) {
    for (auto _ : state) {
        TwVCObjects document;
        if (!ParseOurs(document)) state.SkipWithError("the text did not parse");
        const auto text = document.WriteToMemory();
        benchmark::DoNotOptimize(text ? text->data() : nullptr);
    }
    SetBytes(state, GetTexts().vcal.size());
}

icalcomponent* ParseIcal() { return icalparser_parse_string(GetTexts().ical.c_str()); }

// Both sides read every event and write every event back; why not, else.
bool CheckCounts(std::string& why) {
    const size_t n = static_cast<size_t>(EventCount());
    TwVCObjects document;
    if (!ParseOurs(document)) {
        why = "our parser refused the text";
        return false;
    }
    const auto written = document.WriteToMemory();
    icalcomponent* calendar = ParseIcal();
    const size_t theirs =
        calendar != nullptr ? static_cast<size_t>(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT)) : 0;
    const char* text = calendar != nullptr ? icalcomponent_as_ical_string(calendar) : nullptr;
    const size_t theirsWritten = text != nullptr ? CountBegins(text) : 0;
    if (calendar != nullptr) icalcomponent_free(calendar);
    const size_t ours = CountEvents(document);
    const size_t oursWritten = written ? CountBegins(*written) : 0;
    std::printf("events: %zu made; ours read %zu and wrote %zu, libical read %zu and wrote %zu\n", n, ours,
                oursWritten, theirs, theirsWritten);
    if (ours != n || oursWritten != n || theirs != n || theirsWritten != n) {
        why = "the sides do not read and write every event";
        return false;
    }
    return true;
}

void LibicalParse(benchmark::State& state) {
    for (auto _ : state) {
        icalcomponent* calendar = ParseIcal();
        if (calendar == nullptr) state.SkipWithError("libical did not parse the text");
        icalcomponent_free(calendar);
    }
    SetBytes(state, GetTexts().ical.size());
}

void LibicalWrite(benchmark::State& state) {
    icalcomponent* calendar = ParseIcal();
    size_t written = 0;
    for (auto _ : state) {
        const char* text = icalcomponent_as_ical_string(calendar);
        written = text != nullptr ? std::char_traits<char>::length(text) : 0;
        benchmark::DoNotOptimize(text);
    }
    icalcomponent_free(calendar);
    SetBytes(state, written);
}

void LibicalParseWrite(benchmark::State& state) {
    for (auto _ : state) {
        icalcomponent* calendar = ParseIcal();
        const char* text = icalcomponent_as_ical_string(calendar);
        benchmark::DoNotOptimize(text);
        icalcomponent_free(calendar);
    }
    SetBytes(state, GetTexts().ical.size());
}

// Keeps each row's rates for the summary: its median when it ran
// repeatedly, else its one run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    struct Rates {
        double mbps = 0;
        double events = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const std::string& name = run.run_name.function_name;
            if (!median && rates.count(name) != 0) continue;
            Rates r;
            if (const auto b = run.counters.find("bytes_per_second"); b != run.counters.end()) r.mbps = b->second.value / 1e6;
            if (const auto e = run.counters.find("events_per_s"); e != run.counters.end()) r.events = e->second.value;
            rates[name] = r;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Rates> rates;
};

}  // namespace

BENCHMARK(OursParse)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParse)->Unit(benchmark::kMillisecond);
BENCHMARK(OursWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(OursParseWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParseWrite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GetTexts();  // made before any run is timed
    std::string why;
    if (!CheckCounts(why)) {
        std::printf("vcalendar bench: %s\n", why.c_str());
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%d events: vCalendar %zu bytes, iCalendar %zu bytes\n", EventCount(), GetTexts().vcal.size(),
                GetTexts().ical.size());
    std::printf("%-12s %10s %10s %12s %12s %10s\n", "", "ours MB/s", "ical MB/s", "ours ev/s", "ical ev/s",
                "ours/ical");
    for (const char* what : {"Parse", "Write", "ParseWrite"}) {
        const auto ours = reporter.rates.find(std::string("Ours") + what);
        const auto theirs = reporter.rates.find(std::string("Libical") + what);
        if (ours == reporter.rates.end() || theirs == reporter.rates.end()) continue;
        const SummaryReporter::Rates& o = ours->second;
        const SummaryReporter::Rates& t = theirs->second;
        std::printf("%-12s %10.1f %10.1f %12.0f %12.0f %10.2f\n", what, o.mbps, t.mbps, o.events, t.events,
                    t.events > 0 ? o.events / t.events : 0.0);
    }
    return 0;
}
