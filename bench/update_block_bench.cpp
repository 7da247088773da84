// A month query's answer as the client reads it: a block of 103 entries,
// each a short Uid and three values (a Title text, StartDate and EndDate),
// turned back into an update list. "read" is the whole read of one block,
// the list freed after the timing; "write" makes the block, for scale.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/remote/TwScheduleRoxTypes.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

namespace {

constexpr int kEntries = 103;

// Entries as the server sends them for a month: added items with their
// titles and times.
TwPropertySetUpdateList MonthAnswer() {
    TwPropertySetUpdateList list;
    for (int i = 0; i < kEntries; ++i) {
        TwPropertySetUpdate* entry = list.Append();
        entry->Uid = binding::Wide("e0-" + std::to_string(i * 10));
        entry->Type = 2;
        const tools::DateTime start(tools::Date(20250301 + i % 28), tools::Time(8 + i % 9, 0));
        const tools::DateTime end(tools::Date(20250301 + i % 28), tools::Time(9 + i % 9, 0));
        TwPropertyValue* title = entry->Values.Append();
        title->PropertyName = u"Title";
        InsertUString(title->Value, binding::Wide("Event 0-" + std::to_string(i * 10)));
        TwPropertyValue* from = entry->Values.Append();
        from->PropertyName = u"StartDate";
        InsertDateTime(from->Value, start);
        TwPropertyValue* to = entry->Values.Append();
        to->PropertyName = u"EndDate";
        InsertDateTime(to->Value, end);
    }
    return list;
}

std::vector<uint8_t> MonthBlock() {
    std::vector<uint8_t> block;
    if (!WritePropertySetUpdateBlock(MonthAnswer(), block)) std::abort();
    return block;
}

void BM_ReadMonthBlock(benchmark::State& state) {
    const std::vector<uint8_t> block = MonthBlock();
    for (auto _ : state) {
        auto* list = new TwPropertySetUpdateList;
        if (!ReadPropertySetUpdateBlock(block.data(), block.size(), *list)) std::abort();
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
    state.counters["entries"] = kEntries;
    state.counters["per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEntries,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reading and freeing together, as a client that drops each answer.
void BM_ReadAndFreeMonthBlock(benchmark::State& state) {
    const std::vector<uint8_t> block = MonthBlock();
    for (auto _ : state) {
        TwPropertySetUpdateList list;
        if (!ReadPropertySetUpdateBlock(block.data(), block.size(), list)) std::abort();
        benchmark::DoNotOptimize(list.Count());
    }
}

void BM_WriteMonthBlock(benchmark::State& state) {
    const TwPropertySetUpdateList list = MonthAnswer();
    std::vector<uint8_t> block;
    for (auto _ : state) {
        if (!WritePropertySetUpdateBlock(list, block)) std::abort();
        benchmark::DoNotOptimize(block.data());
    }
}

BENCHMARK(BM_ReadMonthBlock)->Name("update_block/read");
BENCHMARK(BM_ReadAndFreeMonthBlock)->Name("update_block/read_and_free");
BENCHMARK(BM_WriteMonthBlock)->Name("update_block/write");

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
