// vCalendar text beside libical: a generated calendar of 10,000 events (a
// summary, a two-line quoted-printable description, start and end, two
// attendees with keys, a weekly rule, an alarm and categories), read into an
// exchange document and written back, in MB/s of text; and libical's parser
// and serialiser on the same events as iCalendar text, in the same run. The
// summary at the end puts both side by side with their ratio.
// TW_BENCH_QUICK=1 uses 1,000 events.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/vcal/TwVCObjects.h"

namespace {

int EventCount() { return std::getenv("TW_BENCH_QUICK") != nullptr ? 1000 : 10000; }

std::string Day(int i) {
    char day[16];
    std::snprintf(day, sizeof day, "2024%02d%02d", 1 + (i / 28) % 12, 1 + i % 28);
    return day;
}

// The same events in both formats.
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
            t.ical += "BEGIN:VEVENT\r\nUID:tidewell-bench-" + n + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Planning meeting " +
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

void SetBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

bool ParseOurs(TwVCObjects& document) {
    const std::string& text = GetTexts().vcal;
    return document.ParseMemory(text.data(), static_cast<uint32_t>(text.size()));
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

// Keeps each run's MB/s for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end() && !run.error_occurred) {
                mbps[run.benchmark_name()] = found->second.value / 1e6;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> mbps;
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
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%d events: vCalendar %zu bytes, iCalendar %zu bytes\n", EventCount(), GetTexts().vcal.size(),
                GetTexts().ical.size());
    std::printf("%-14s %12s %12s %8s\n", "MB/s", "ours", "libical", "ratio");
    for (const char* what : {"Parse", "Write", "ParseWrite"}) {
        const auto ours = reporter.mbps.find(std::string("Ours") + what);
        const auto theirs = reporter.mbps.find(std::string("Libical") + what);
        if (ours == reporter.mbps.end() || theirs == reporter.mbps.end()) continue;
        std::printf("%-14s %12.1f %12.1f %8.2f\n", what, ours->second, theirs->second, ours->second / theirs->second);
    }
    return 0;
}
