// Small pieces several benchmarks share: where their files go, a reporter
// that keeps each row's time for a summary, and the loop that times two
// sides in turn with the table of their ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// This program's own path; false, with why, when it cannot be read.
inline bool OwnPath(std::filesystem::path& exe, std::string& why) {
    std::error_code ec;
    exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) why = "cannot find the program's own path";
    return !ec;
}

// Whether folder lies on a RAM disk.
inline bool IsTmpfs(const std::filesystem::path& folder) {
    struct statfs st {};
    return statfs(folder.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
}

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

// Runs args (the program first) with descriptor fd as the write end of a
// pipe, reads what it writes there to the end into text and waits for it;
// false, with why, when it cannot start.
inline bool RunForResult(const std::vector<std::string>& args, int fd, std::string& text, std::string& why) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], fd);  // dup2 clears close-on-exec
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc == 0) {
        char buffer[512];
        for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno != EINTR) break;
            if (got > 0) text.append(buffer, static_cast<size_t>(got));
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        why = std::string("cannot start ") + args.front() + ": " + std::strerror(rc);
    }
    close(fds[0]);
    return rc == 0;
}

// ---- two sides timed in turn, and the table of their ratios ----

// Set (TW_BENCH_BREAK=1) only to prove the checks: each benchmark then spoils
// one element of one side's results (a row, a box, a field, a line), and the
// rows that compare it must fail.
// TW_BENCH_BREAK=<name> spoils instead only the one thing a benchmark names
// so, to prove the check of that one thing: "fill" (the server fills connect
// nothing), "ruler" (one week picture loses its ruler labels).
constexpr const char* kNamedBreaks[] = {"fill", "ruler"};

inline bool Broken() {
    const char* v = std::getenv("TW_BENCH_BREAK");
    if (v == nullptr || *v == '\0' || std::strcmp(v, "0") == 0) return false;
    for (const char* name : kNamedBreaks)
        if (std::strcmp(v, name) == 0) return false;
    return true;
}

// Whether TW_BENCH_BREAK names the break name (one of kNamedBreaks).
inline bool BrokenAs(const char* name) {
    const char* v = std::getenv("TW_BENCH_BREAK");
    return v != nullptr && std::strcmp(v, name) == 0;
}

// Set by --report-only or TW_BENCH_REPORT_ONLY=1 (not "0"): a missed goal
// is printed but does not fail the program, for runs on a loaded machine.
inline bool ReportOnly() {
    const char* v = std::getenv("TW_BENCH_REPORT_ONLY");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Whether any goal printed so far was missed.
inline bool& GoalMissed() {
    static bool missed = false;
    return missed;
}

// "met" or "NOT met" for a printed goal; a miss is remembered for ExitStatus.
inline const char* Met(bool met) {
    if (!met) GoalMissed() = true;
    return met ? "met" : "NOT met";
}

// The program's status: 1 when the sides' results differed, or when a goal
// was missed unless only a report was asked for.
inline int ExitStatus(bool resultsMatched) {
    if (!resultsMatched) return 1;
    if (!GoalMissed()) return 0;
    if (ReportOnly()) {
        std::printf("a goal was missed (reported only)\n");
        return 0;
    }
    std::printf("a goal was missed (--report-only or TW_BENCH_REPORT_ONLY=1 only reports it)\n");
    return 1;
}

// One side of a row: run is timed; prepare, when set, runs before each run
// outside the time.
struct Side {
    std::function<void()> run;
    std::function<void()> prepare;
};

struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const size_t n = values.size();
    s.median = n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

// Seconds per run of each side, block by block, and ours / peer per block;
// or, for a memory row, megabytes.
struct Timing {
    std::vector<double> ours, peer, ratios;
    int runs = 0;  // per side and block
    bool megabytes = false;

    // One block's figures, from sides measured in turn outside Interleave.
    void AddBlock(double o, double p) {
        ours.push_back(o);
        peer.push_back(p);
        ratios.push_back(p > 0 ? o / p : 0);
    }
};

// The calling thread's CPU seconds: what a run on it costs, whatever else
// the machine runs meanwhile.
inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double SecondsPerRun(const Side& side, int runs, bool cpu = false) {
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        if (side.prepare) side.prepare();
        if (cpu) {
            const double t0 = ThreadCpuSeconds();
            side.run();
            total += ThreadCpuSeconds() - t0;
            continue;
        }
        const auto t0 = std::chrono::steady_clock::now();
        side.run();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return total / runs;
}

// How long the sides take: blocks of the given count, or by default 5 (quick)
// or 11; runs per block so that the slower side's block lasts about 50 ms
// (quick) or 200 ms, at least one run. Without a peer only ours runs.
struct Plan {
    bool quick = false;
    int blocks = 0;   // 0: the default
    int runs = 0;     // 0: from one warm-up run of each side
    bool cpu = false;  // the thread's CPU time instead of the wall clock's
};

// The sides take turns in blocks, ours first in even blocks and the peer
// first in odd ones, after one untimed warm-up run of each.
inline Timing Interleave(const Side& ours, const Side* peer, Plan plan) {
    const double first = SecondsPerRun(ours, 1, plan.cpu);
    const double other = peer != nullptr ? SecondsPerRun(*peer, 1, plan.cpu) : 0;
    const int blocks = plan.blocks > 0 ? plan.blocks : plan.quick ? 5 : 11;
    Timing t;
    t.runs = plan.runs;
    if (t.runs <= 0) {
        const double target = plan.quick ? 0.05 : 0.2;
        const double slower = std::max({first, other, 1e-9});
        t.runs = static_cast<int>(std::clamp(target / slower, 1.0, 100000.0));
    }
    for (int b = 0; b < blocks; ++b) {
        double o = 0, p = 0;
        if (peer == nullptr) {
            o = SecondsPerRun(ours, t.runs, plan.cpu);
        } else if (b % 2 == 0) {
            o = SecondsPerRun(ours, t.runs, plan.cpu);
            p = SecondsPerRun(*peer, t.runs, plan.cpu);
        } else {
            p = SecondsPerRun(*peer, t.runs, plan.cpu);
            o = SecondsPerRun(ours, t.runs, plan.cpu);
        }
        t.ours.push_back(o);
        if (peer == nullptr) continue;
        t.peer.push_back(p);
        t.ratios.push_back(p > 0 ? o / p : 0);
    }
    return t;
}

inline Timing Interleave(const Side& ours, const Side& peer, Plan plan) { return Interleave(ours, &peer, plan); }

// A time in the unit that suits it.
inline std::string FormatSeconds(double s) {
    char text[32];
    if (s >= 1)
        std::snprintf(text, sizeof text, "%.2f s", s);
    else if (s >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
    else if (s >= 1e-6)
        std::snprintf(text, sizeof text, "%.2f us", s * 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f ns", s * 1e9);
    return text;
}

inline std::string FormatFigure(double v, bool megabytes) {
    if (!megabytes) return FormatSeconds(v);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", v);
    return text;
}

// The rows of one benchmark: both sides' median time per run, the ratio's
// min, median and max over the blocks (ours / peer: below 1 is faster; for a
// row without a peer, ours' own min, median and max), and whether both
// sides' full results matched. Printed at the end; each row
// also goes to the file TW_BENCH_TABLE names, when set, for scripts/bench.
class RatioTable {
public:
    RatioTable(std::string program, std::string peer) : program_(std::move(program)), peer_(std::move(peer)) {}

    // difference: the first one between the sides' results, empty when
    // they match; "-" when the row has nothing to compare.
    void Add(const std::string& row, const Timing& t, const std::string& difference) {
        rows_.push_back({row, t, difference});
        if (!difference.empty() && difference != "-") {
            failed_ = true;
            std::printf("%s: %s: the results differ: %s\n", program_.c_str(), row.c_str(), difference.c_str());
        }
        std::fflush(stdout);
    }
    // A row that could not run.
    void Fail(const std::string& row, const std::string& why) { Add(row, Timing{}, why.empty() ? "failed" : why); }

    bool AllMatched() const { return !failed_; }
    // A line printed under the table's title, e.g. why a row has no peer.
    void SetNote(std::string note) { note_ = std::move(note); }

    void Print() const {
        if (peer_ == "-")
            std::printf("\n%s: ours alone, the median over blocks of runs\n", program_.c_str());
        else
            std::printf("\n%s: ratio = ours / %s per run (below 1: ours is faster or smaller), over blocks that "
                        "interleave the sides\n",
                        program_.c_str(), peer_.c_str());
        if (!note_.empty()) std::printf("%s\n", note_.c_str());
        std::printf("%-46s %12s %12s %9s %9s %9s %6s  %s\n", "row", "ours", peer_.substr(0, 12).c_str(), "min",
                    "median", "max", "blocks", "results");
        std::ofstream file;
        if (const char* path = std::getenv("TW_BENCH_TABLE"); path != nullptr && *path != '\0')
            file.open(path, std::ios::app);
        for (const Row& r : rows_) {
            const Spread ours = SpreadOf(r.timing.ours), peer = SpreadOf(r.timing.peer);
            const Spread ratio = SpreadOf(r.timing.ratios);
            const bool timed = !r.timing.ours.empty();
            const bool paired = !r.timing.ratios.empty();
            const std::string result = r.difference.empty() ? "match" : r.difference == "-" ? "-" : "DIFFER";
            const auto spread = [&](double ratioValue, double oursValue) {
                return paired ? Fixed(ratioValue) : timed ? FormatFigure(oursValue, r.timing.megabytes) : "-";
            };
            char line[512];
            std::snprintf(line, sizeof line, "%-46s %12s %12s %9s %9s %9s %6zu  %s", r.row.c_str(),
                          timed ? FormatFigure(ours.median, r.timing.megabytes).c_str() : "-",
                          paired ? FormatFigure(peer.median, r.timing.megabytes).c_str() : "-",
                          spread(ratio.min, ours.min).c_str(), spread(ratio.median, ours.median).c_str(),
                          spread(ratio.max, ours.max).c_str(), r.timing.ours.size(), result.c_str());
            std::printf("%s\n", line);
            if (file) file << program_ << "\t" << line << "\n";
        }
        std::fflush(stdout);
    }

private:
    // Two decimals, or three digits for a small ratio.
    static std::string Fixed(double v) {
        char text[16];
        std::snprintf(text, sizeof text, v >= 0.1 ? "%.2f" : "%.2g", v);
        return text;
    }
    struct Row {
        std::string row;
        Timing timing;
        std::string difference;
    };
    std::string program_, peer_, note_;
    std::vector<Row> rows_;
    bool failed_ = false;
};

}  // namespace bench
