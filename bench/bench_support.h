// Small pieces several benchmarks share: where their files go, and a
// reporter that keeps each row's time for a summary.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench {

// <prefix>-PID in TW_BENCH_DIR, by default in the build folder that holds
// bin/ (of exe), or in the temporary folder when exe is unknown.
inline std::filesystem::path WorkFolder(const std::filesystem::path& exe, const std::string& prefix) {
    const char* dir = std::getenv("TW_BENCH_DIR");
    const std::filesystem::path base = dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                       : !exe.empty()                ? exe.parent_path().parent_path()
                                                                     : std::filesystem::temp_directory_path();
    return base / (prefix + "-" + std::to_string(getpid()));
}

// Each row's seconds: the median where rows repeat, else its first run.
class MedianRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median || times.count(run.run_name.function_name) == 0) times[run.run_name.function_name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace bench
