/*
 * Keeps a list of daemons with their last known states, polls them by timer and sends commands to
 * them. The constructor fills entries_ once; Tick then rereads each state and tells the observers
 * of changes. Command runs each request on its own thread, since the call may take time, and a
 * failure waits in failures_ until the next Tick reports it. Observers are thus called from Tick
 * alone, and commandsLock_ guards what the command threads share with the rest.
 */
#include "daemons/qdadmin/DaemonMonitor.h"

#include "daemons/manager/AdministrationRight.h"
#include "platform/tools/diagnostics.h"

#include <unistd.h>

#include <algorithm>

namespace {

// Not a daemon state: the manager could not tell.
constexpr uint32_t kStateUnread = 0xFF;

// One daemon state and how it is shown. Both lookups return the first matching row, so a state or
// display value used twice would hide the later row.
struct StateRow {
    uint32_t daemonState;
    DaemonMonitor::StateView view;
};
constexpr StateRow kStateRows[] = {
    {kStateStartPending, {DaemonMonitor::kDisplayStarting, 203, true}},
    {kStateStopPending, {DaemonMonitor::kDisplayStopping, 204, false}},
    {kStatePausePending, {DaemonMonitor::kDisplayPausing, 205, true}},
    {kStateRunning, {DaemonMonitor::kDisplayRunning, 201, true}},
    {kStateStopped, {DaemonMonitor::kDisplayStopped, 200, false}},
    {kStatePaused, {DaemonMonitor::kDisplayPaused, 202, true}},
};
constexpr DaemonMonitor::StateView kUnknownView{DaemonMonitor::kDisplayUnknown, 207, false};

}  // namespace

// A state without a row, such as kStateUnread, gets kUnknownView.
DaemonMonitor::StateView DaemonMonitor::ViewOf(uint32_t daemonState) {
    for (const StateRow& row : kStateRows) {
        if (row.daemonState == daemonState) return row.view;
    }
    return kUnknownView;
}

DaemonMonitor::StateView DaemonMonitor::ViewOfDisplay(uint8_t display) {
    for (const StateRow& row : kStateRows) {
        if (row.view.display == display) return row.view;
    }
    return kUnknownView;
}

// registry_ is built from the member shortName_, as the parameter has been moved from by then;
// shortName_ must therefore stay declared before registry_.
DaemonMonitor::DaemonMonitor(std::string shortName) : shortName_(std::move(shortName)), registry_(shortName_) {
    uint32_t count = 0;
    if (registry_.Count(count) == kResultDone) {
        for (uint32_t i = 0; i < count; ++i) {
            Entry entry;
            // A daemon whose name cannot be read is left out, so an index into entries_ may differ
            // from the registry's: if number 1 of 0 to 2 fails, number 2 becomes entry 1. Later
            // calls to the registry therefore go by name.
            if (registry_.GetName(i, entry.name) != kResultDone) continue;
            if (registry_.GetDisplayName(entry.name, entry.displayName) != kResultDone || entry.displayName.empty()) {
                entry.displayName = entry.name;
            }
            entry.state = ReadState(entry.name);
            entries_.push_back(std::move(entry));
        }
    }
    // One byte longer than the length passed to gethostname and filled with zeros, so a cut name
    // still ends in a zero byte.
    char host[kMaxHostName + 1] = {};
    if (::gethostname(host, kMaxHostName) == 0) hostName_ = host;
    administrator_ = AdministrationRight::IsGranted();
    timer_.SetTimeout(kPollMs);
    timer_.SetHandler([this] { Tick(); });
    timer_.Start();
}

// Waits for the commands still running, as their threads use this object. The joins run without
// commandsLock_, because a failing command needs it to record its failure.
DaemonMonitor::~DaemonMonitor() {
    timer_.Stop();
    std::vector<CommandThread> commands;
    {
        std::lock_guard<std::mutex> hold(commandsLock_);
        commands.swap(commands_);
    }
    for (CommandThread& command : commands) command.thread.join();
}

// A failed read counts as a state of its own, so losing contact with the manager reaches the
// observers as a change.
uint32_t DaemonMonitor::ReadState(const std::string& name) const {
    uint32_t state = kStateUnread;
    return registry_.GetState(name, state) == kResultDone ? state : kStateUnread;
}

// Takes the first free slot; when none is free the observer is not added. Adding one twice uses
// two slots and calls it twice.
void DaemonMonitor::AddObserver(DaemonMonitorObserver* observer) {
    const auto free = std::find(observers_.begin(), observers_.end(), nullptr);
    if (free != observers_.end()) *free = observer;
}

// Empties each slot that holds the observer without moving the others, so it may be called from
// within a notification in Tick.
void DaemonMonitor::RemoveObserver(DaemonMonitorObserver* observer) {
    std::replace(observers_.begin(), observers_.end(), observer, static_cast<DaemonMonitorObserver*>(nullptr));
}

std::string DaemonMonitor::GetName(uint32_t index) const {
    return index < entries_.size() ? entries_[index].displayName : std::string();
}

std::string DaemonMonitor::GetIdentifier(uint32_t index) const {
    return index < entries_.size() ? entries_[index].name : std::string();
}

uint8_t DaemonMonitor::GetState(uint32_t index) const {
    return index < entries_.size() ? ViewOf(entries_[index].state).display : uint8_t{kDisplayUnknown};
}

void DaemonMonitor::Tick() {
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        const uint32_t state = ReadState(entries_[i].name);
        // Compares raw states, not displays, and stores the new one before the calls, so an
        // observer asking GetState gets the new value.
        if (state == entries_[i].state) continue;
        entries_[i].state = state;
        // Slot by slot as they are now: an observer may remove one meanwhile.
        for (size_t slot = 0; slot < kObserverSlots; ++slot) {
            if (DaemonMonitorObserver* observer = observers_[slot]; observer != nullptr) observer->DaemonChanged(i);
        }
    }
    // After the states, so what the observers show last is the refusal.
    std::vector<Failure> failures;
    {
        std::lock_guard<std::mutex> hold(commandsLock_);
        // Taken out under the lock and reported after it, so an observer may call Command, which
        // takes the same lock, from CommandFailed.
        failures.swap(failures_);
    }
    for (const Failure& failure : failures) {
        for (size_t slot = 0; slot < kObserverSlots; ++slot) {
            if (DaemonMonitorObserver* observer = observers_[slot]; observer != nullptr) {
                observer->CommandFailed(failure.index, failure.command, failure.result);
            }
        }
    }
    timer_.Start();
}

// Returns at once; the outcome shows only through later ticks. Without the administration right,
// read once in the constructor, or with an index out of range, the request is dropped without a
// report.
void DaemonMonitor::Command(uint32_t index, uint32_t command) {
    if (!administrator_ || index >= entries_.size()) return;
    std::lock_guard<std::mutex> hold(commandsLock_);
    // Threads that ended are joined here, so they do not pile up.
    for (auto it = commands_.begin(); it != commands_.end();) {
        if (!it->done->load()) {
            ++it;
            continue;
        }
        // Joining under the lock cannot deadlock: a thread sets done as its last step, after it
        // has released commandsLock_.
        it->thread.join();
        it = commands_.erase(it);
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    ++commandCount_;
    // The thread gets copies of the names and opens its own registry, so it shares neither
    // entries_ nor registry_ with Tick.
    std::thread thread([this, shortName = shortName_, name = entries_[index].name, index, command, done] {
        const DaemonRegistry registry(shortName);
        // Stays in place for an unknown command, which is then reported like any other failure.
        uint32_t result = kResultMalformed;
        switch (command) {
            case kCommandStart: result = registry.Start(name); break;
            case kCommandStop: result = registry.Stop(name); break;
            case kCommandPause: result = registry.Pause(name); break;
            case kCommandContinue: result = registry.Continue(name); break;
            default: break;
        }
        // The state shows through the next tick, and so does a refusal:
        // the observers tell the user.
        if (result != kResultDone) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "qdadmin",
                            "command " + std::to_string(command) + " for daemon " + name + " failed (result " +
                                std::to_string(result) + ")");
            std::lock_guard<std::mutex> hold(commandsLock_);
            failures_.push_back({index, command, result});
        }
        done->store(true);
    });
    commands_.push_back({std::move(thread), std::move(done)});
}

// Counts the commands accepted since construction; it does not fall when one ends.
size_t DaemonMonitor::GetCommandCount() const {
    std::lock_guard<std::mutex> hold(commandsLock_);
    return commandCount_;
}
