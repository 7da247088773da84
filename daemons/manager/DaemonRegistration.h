// The daemon's side of the pipe: a daemon registers under its identifier
// (type 6), and from then on its connection belongs to the manager, which
// pings it, asks its state, commands it and relays property requests to
// it. Serve answers each request through the daemon's handler until the
// manager drops the daemon or the pipe fails; either way the daemon is
// then no longer registered, and a daemon is expected to stop.
#pragma once

#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/DaemonProperty.h"
#include "daemons/manager/PipeConnection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// What a daemon answers to the manager's requests; called on the thread
// that runs Serve.
class DaemonRequestHandler {
public:
    virtual ~DaemonRequestHandler() = default;
    // 3 running, 4 stopped or 5 paused.
    virtual uint32_t GetState() = 0;
    // kResultDone when the command is accepted; the daemon then moves to
    // the command's state.
    virtual uint32_t Control(uint32_t command) = 0;
    virtual uint32_t CountProperties() = 0;
    // The daemon's properties; arg is the client's number, passed on.
    virtual std::vector<DaemonProperty> GetProperties(uint32_t arg) = 0;
    // Checks (and unless the first entry is "verify", stores) the request's
    // properties: whether all passed, the daemon's own result code, and a
    // message for it. A request that fails travels as kResultRefused.
    virtual bool HandleProperties(const std::vector<DaemonProperty>& request, uint32_t& code,
                                  std::string& message) = 0;
};

class DaemonRegistration {
public:
    DaemonRegistration() = default;
    ~DaemonRegistration();
    DaemonRegistration(const DaemonRegistration&) = delete;
    DaemonRegistration& operator=(const DaemonRegistration&) = delete;

    // Registers identifier with value (the manager keeps it). The manager's
    // result (kResultDone: registered; kResultInUse: a live daemon has the
    // name), or kResultPipeFailed / kResultMalformed.
    [[nodiscard]] uint32_t Register(std::string_view identifier, uint32_t value,
                                    std::string_view shortName = kManagerPipeName);
    bool IsRegistered() const;

    // Answers the manager's requests until it drops the daemon
    // (kResultDone) or the pipe fails or is stopped (kResultPipeFailed,
    // kResultMalformed). The registration ends either way.
    uint32_t Serve(DaemonRequestHandler& handler);
    // Ends a Serve running on another thread.
    void Stop();

private:
    // The reply to one request, or null for none.
    std::unique_ptr<DaemonMessage> Answer(DaemonRequestHandler& handler, const DaemonMessage& request);

    mutable std::mutex lock_;
    std::unique_ptr<PipeConnection> connection_;  // guarded by lock_ (set and reset; Serve reads it alone)
    std::atomic<bool> stopped_{false};
};
