// The log of a manager started in the background ("qdaemon -start"):
// $XDG_RUNTIME_DIR/quorvel/qdaemon.log, with its daemons' messages too.
// Each such start keeps the previous run's log as qdaemon.log.1. While the
// manager runs, what it and its daemons write goes through a pipe that a
// small process of its own copies into the file; past kMostBytes the file
// becomes qdaemon.log.1 and a new one begins, so the two together never
// hold much more than twice that, however long the manager runs.
//
// The copier is a process, not a thread: it reads until the last writer
// (the manager or a daemon still ending) has gone, so nobody writes into a
// pipe without a reader, and it outlives a manager that was killed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ManagerLog {
public:
    static constexpr size_t kMostBytes = 4 * 1024 * 1024;

    // The log's full name; empty when there is no runtime folder.
    static std::string FileName();
    // The name the previous log keeps.
    static std::string KeptName(const std::string& file) { return file + ".1"; }

    // The last line of the log by name ("name: ...") or by the manager
    // about it (its program refused, say); empty when none. Where a start
    // failed, it is the daemon's own reason.
    static std::string LastMessageOf(const std::string& name);
    // The same, among the lines written from offset on (as Size gave it
    // before); when the log was begun anew since, among all of it.
    static std::string LastMessageOf(const std::string& name, uint64_t offset);
    // How many bytes the log holds now; 0 when there is none.
    static uint64_t Size();

    // For a start in the background: keeps the last run's log and opens a
    // new one for the manager's output. The descriptor, or -1 with why.
    static int Begin(std::string& why);

    // In the manager, before it starts any thread: when its standard error
    // is the log Begin made, its output and its daemons' go through the
    // copier from here on. False (nothing changed) when it runs with output
    // of its own, or the copier cannot be made.
    static bool TakeOver();
};
