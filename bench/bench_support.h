// Small pieces several benchmarks share: where their files go, and a
// reporter that keeps each row's time for a summary.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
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

}  // namespace bench
