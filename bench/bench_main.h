// What the benchmarks with a quick mode share in main: "--quick" or
// TW_BENCH_QUICK=1 (not "0") picks the quick mode; unless the caller gives
// its own --benchmark_repetitions, every row runs three times (the machine
// may be shared) and only the aggregates are shown, the quick mode once.
// "--report-only" sets TW_BENCH_REPORT_ONLY=1: a missed goal does not fail.
// Initializes Google Benchmark; false after an unknown argument.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

inline bool EnvFlag(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

inline bool InitializeBenchmarks(int argc, char** argv, bool& quick, bool interleave) {
    quick = quick || EnvFlag("TW_BENCH_QUICK");
    std::vector<char*> args;
    bool repetitions = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--report-only") == 0) {
            setenv("TW_BENCH_REPORT_ONLY", "1", 1);
        } else {
            repetitions = repetitions || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
            args.push_back(argv[i]);
        }
    }
    static char repeat[] = "--benchmark_repetitions=3";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
    if (!repetitions && !quick && !args.empty()) {
        args.insert(args.begin() + 1, {repeat, aggregatesOnly});
        if (interleave) args.insert(args.begin() + 1, interleaved);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

}  // namespace bench
