// The model behind the administration dialog: the daemons the manager knew
// at start, each with the last state seen, kept current by a 750 ms timer
// on the GUI thread that tells observers of every change. Commands (start,
// stop, pause, continue) run each on a short thread of their own and are
// not waited for; their result shows at a later tick, and a command that
// was refused is told to the observers at that tick with its result.
//
// Threads: everything but the command threads runs on the GUI thread. A
// command thread touches only a registry of its own, the daemon's name and
// the list of refused commands (under its lock); the monitor joins every
// one of them before it goes.
#pragma once

#include "daemons/skeleton/DaemonRegistry.h"
#include "platform/gui/timer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class DaemonMonitorObserver {
public:
    virtual ~DaemonMonitorObserver() = default;
    // The state of the daemon at index changed.
    virtual void DaemonChanged(uint32_t index) = 0;
    // The manager refused command (kCommandStart ...) for the daemon at
    // index with result (kResult...).
    virtual void CommandFailed(uint32_t /*index*/, uint32_t /*command*/, uint32_t /*result*/) {}
};

class DaemonMonitor {
public:
    static constexpr size_t kObserverSlots = 16;
    static constexpr uint32_t kPollMs = 750;
    static constexpr size_t kMaxHostName = 255;

    // Display states (GetState).
    enum DisplayState : uint8_t {
        kDisplayUnknown = 0,
        kDisplayStarting = 1,
        kDisplayRunning = 2,
        kDisplayPausing = 3,
        kDisplayPaused = 4,
        kDisplayStopping = 5,
        kDisplayStopped = 6,
    };
    // How a daemon state shows: its display state, the string id of its
    // name, and whether the list adds the name to the daemon's.
    struct StateView {
        uint8_t display;
        uint16_t textId;
        bool inList;
    };
    static StateView ViewOf(uint32_t daemonState);
    // The same for a display state.
    static StateView ViewOfDisplay(uint8_t display);

    // Reads the daemons and their states and starts the timer (GUI thread).
    explicit DaemonMonitor(std::string shortName = "qdaemon");
    // Waits for the command threads.
    ~DaemonMonitor();
    DaemonMonitor(const DaemonMonitor&) = delete;
    DaemonMonitor& operator=(const DaemonMonitor&) = delete;

    const std::string& GetHostName() const { return hostName_; }
    // Asked once, when the monitor was made.
    bool IsAdministrator() const { return administrator_; }

    // Into the first free slot; nothing when all are taken.
    void AddObserver(DaemonMonitorObserver* observer);
    void RemoveObserver(DaemonMonitorObserver* observer);

    uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
    // The daemon's display name; empty past the end.
    std::string GetName(uint32_t index) const;
    // The daemon's identifier; empty past the end.
    std::string GetIdentifier(uint32_t index) const;
    // The display state; kDisplayUnknown past the end.
    uint8_t GetState(uint32_t index) const;

    // Nothing without the right to administrate or past the end.
    void StartDaemon(uint32_t index) { Command(index, kCommandStart); }
    void StopDaemon(uint32_t index) { Command(index, kCommandStop); }
    void PauseDaemon(uint32_t index) { Command(index, kCommandPause); }
    void ContinueDaemon(uint32_t index) { Command(index, kCommandContinue); }

    // Command threads started so far.
    size_t GetCommandCount() const;

private:
    struct Entry {
        std::string name;
        std::string displayName;
        uint32_t state;  // the daemon state last seen
    };

    uint32_t ReadState(const std::string& name) const;
    void Tick();
    void Command(uint32_t index, uint32_t command);

    const std::string shortName_;
    const DaemonRegistry registry_;
    std::vector<Entry> entries_;
    std::string hostName_;
    bool administrator_ = false;
    std::array<DaemonMonitorObserver*, kObserverSlots> observers_{};
    struct CommandThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;  // set by the thread as it ends
    };
    struct Failure {
        uint32_t index;
        uint32_t command;
        uint32_t result;
    };

    mutable std::mutex commandsLock_;
    std::vector<CommandThread> commands_;  // guarded by commandsLock_
    std::vector<Failure> failures_;        // guarded by commandsLock_; told at the next tick
    size_t commandCount_ = 0;              // guarded by commandsLock_
    gui::Timer timer_;
};
