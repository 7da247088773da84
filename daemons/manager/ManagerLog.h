// The log of a manager started in the background ("qdaemon -start"):
// $XDG_RUNTIME_DIR/quorvel/qdaemon.log, with its daemons' messages too.
// Each such start keeps the previous run's log as qdaemon.log.1. While the
// manager runs, what it and its daemons write goes through a pipe that one
// thread of the manager copies into the file; past kMostBytes the file
// becomes qdaemon.log.1 and a new one begins, so the two together never
// hold much more than twice that, however long the manager runs.
#pragma once

#include <cstddef>
#include <string>

class ManagerLog {
public:
    static constexpr size_t kMostBytes = 4 * 1024 * 1024;

    // The log's full name; empty when there is no runtime folder.
    static std::string FileName();
    // The name the previous log keeps.
    static std::string KeptName(const std::string& file) { return file + ".1"; }

    // For a start in the background: keeps the last run's log and opens a
    // new one for the manager's output. The descriptor, or -1 with why.
    static int Begin(std::string& why);

    // The last line of the log by name ("name: ...") or by the manager
    // about it (its program refused, say); empty when none. Where a start
    // failed, it is the daemon's own reason.
    static std::string LastMessageOf(const std::string& name);

    // In the manager: when its standard error is the log Begin made, its
    // output and its daemons' go through the copying thread from here on.
    // False (nothing changed) when it runs with output of its own.
    static bool TakeOver();
    // Before the manager ends: lets the thread copy what is still in the
    // pipe (bounded, as a daemon may hold the pipe a little longer).
    static void Finish();
};
