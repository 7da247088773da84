// Runs one scheduling-server program and starts it again whenever it ends:
//   PROGRAM -p PORT -c CONFIGDIR -d DATADIR
// with a watcher on its control pipe for each run.
//
// A program that ran under kShortRun is started again after a delay that
// doubles from kFirstDelay up to kLongestDelay; a longer run resets it, and
// a stop cuts it short. After kMostShortRuns short runs in a row it is left
// stopped, with its last end told, until the daemon is started again: a
// program that cannot come up (its port held, its data refused) does not
// fill the log for ever. Messages name the server by its name where it has
// one, else by its port. Stop sends byte 1; a program still running
// stopTimeout later gets SIGTERM, and SIGKILL kKillDelay after that, so a
// stop always ends. Pause sends 3 and continue 2; a program that ends while
// paused starts again on continue.
#pragma once

#include "daemons/qschdled/ServerWatcher.h"
#include "daemons/skeleton/DaemonWorker.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class ServerRunner final : public DaemonWorker {
public:
    static constexpr std::chrono::seconds kShortRun{10};
    static constexpr std::chrono::seconds kFirstDelay{1};
    static constexpr std::chrono::seconds kLongestDelay{60};
    static constexpr std::chrono::seconds kKillDelay{3};
    static constexpr int kMostShortRuns = 5;

    ServerRunner(std::string program, uint32_t port, std::string configDir, std::string dataDir,
                 std::chrono::milliseconds stopTimeout, std::string name = {});
    ~ServerRunner() override;

    void Pause() override;
    void Continue() override;
    void Terminate() override;

    uint32_t GetPort() const { return port_; }

private:
    void Run() override;
    // Sends command through the current watcher. Called with lock_ held.
    void SendLocked(uint8_t command);

    const std::string program_;
    const uint32_t port_;
    const std::string configDir_;
    const std::string dataDir_;
    const std::chrono::milliseconds stopTimeout_;
    const std::string server_;  // how the messages name it
    std::mutex lock_;
    ServerWatcher* watcher_ = nullptr;  // guarded by lock_; the current run's
};
