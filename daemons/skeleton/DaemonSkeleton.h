// The common base of the daemon programs: the daemon's identity, typed
// properties in the daemon profile with the request that verifies or sets
// them (and the "pingpong" probe), and start, stop, pause and continue over
// a list of workers, with the states the manager sees.
//
// Main registers the daemon with the manager and answers its requests on
// the main thread. Control commands are answered at once and carried out,
// in order, on a control thread of their own, so a long stop never holds up
// the pipe. Command 4 (shut down), a drop or a lost connection stop the
// daemon and end the program.
//
// A stop ends and forgets the listed workers; each start lists the workers
// its Initialize makes (a worker runs once). A start whose Initialize fails
// (a daemon that cannot serve) leaves the daemon stopped, so the manager
// reports what it is.
#pragma once

#include "daemons/manager/DaemonRegistration.h"
#include "daemons/skeleton/DaemonPropertyAccessor.h"
#include "daemons/skeleton/DaemonPropertyValue.h"
#include "daemons/skeleton/DaemonWorker.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DaemonSkeleton : public DaemonRequestHandler {
public:
    DaemonSkeleton(std::string name, std::string description, std::string vendor);
    ~DaemonSkeleton() override;

    const std::string& GetName() const { return name_; }
    const std::string& GetDescription() const { return description_; }
    const std::string& GetVendor() const { return vendor_; }

    // The number of properties GetProperties delivers.
    virtual uint32_t PropertyCount() = 0;
    // Fills values (resized to the count); 0 when capacity is below it.
    virtual uint32_t GetProperties(std::vector<DaemonPropertyValue>& values, uint32_t capacity) = 0;
    // The first value's name is the request word: "verify" only checks,
    // any other word checks and stores. True when every property passed.
    virtual bool HandleRequest(const std::vector<DaemonPropertyValue>& values, uint32_t& code,
                               std::string& message);

    // Control, carried out on the calling thread.
    void Start();
    void Stop();
    void Pause();
    void Continue();
    void Shutdown() { Stop(); }

    // The program's main: registers, serves, stops, cleans up. 0, 1 when
    // no manager answers or it refuses the registration, 2 for arguments.
    static int Main(DaemonSkeleton& daemon, int argc, char** argv);

    // DaemonRequestHandler, for the pipe.
    uint32_t GetState() override { return state_.load(); }
    uint32_t Control(uint32_t command) override;
    uint32_t CountProperties() override { return PropertyCount(); }
    // arg is the capacity the client offers.
    std::vector<DaemonProperty> GetProperties(uint32_t capacity) override;
    bool HandleProperties(const std::vector<DaemonProperty>& request, uint32_t& code,
                          std::string& message) override;

protected:
    // Checks one property; flag is always 1.
    virtual bool VerifyProperty(const DaemonPropertyValue& value, int flag, uint32_t& code,
                                std::string& message) = 0;
    // False when the daemon cannot serve (said through the diagnostics).
    virtual bool Initialize() = 0;
    virtual void ReleaseResources() = 0;

    // There is no RemoveThread: a stop forgets the whole list, and no daemon
    // drops a single worker while it runs.
    void AddThread(DaemonWorker* worker);
    virtual void StartThreads();
    virtual void JoinThreads();
    virtual void PauseThreads();
    virtual void ContinueThreads();
    virtual void StopThreads();
    void Cleanup() { ReleaseResources(); }

    void SetState(uint32_t state) { state_.store(state); }
    // The started daemon's accessor; null while stopped. For the control
    // operations, which alone change it.
    DaemonPropertyAccessor* GetAccessor() { return accessor_.get(); }

private:
    void RunCommands();
    void Carry(uint32_t command);

    const std::string name_;
    const std::string description_;
    const std::string vendor_;
    std::vector<DaemonWorker*> threads_;  // changed by Initialize (before the threads start) and Stop
    // Requests run on the pipe's thread while the control thread may stop
    // the daemon: a request holds accessorLock_, so the accessor it reads
    // through is never deleted under it.
    std::mutex accessorLock_;
    std::unique_ptr<DaemonPropertyAccessor> accessor_;  // changed under accessorLock_ by the control operations
    std::atomic<uint32_t> state_{kStateStopped};

    std::mutex commandLock_;
    std::condition_variable commandAdded_;
    std::deque<uint32_t> commands_;  // guarded by commandLock_
    bool commandsEnd_ = false;       // guarded by commandLock_
    DaemonRegistration* registration_ = nullptr;  // set by Main before serving
};
