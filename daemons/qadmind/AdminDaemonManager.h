// The remote object through which a client lists the daemons of the
// machine and obtains a controller for one, after logging in with the
// administration password. Its list is a snapshot of the daemon registry
// taken when the object was made. (Named apart from the manager program's
// own DaemonManager.)
#pragma once

#include "daemons/qadmind/AdminObject.h"

#include <atomic>
#include <string>
#include <vector>

class AdminDaemonManager : public AdminObject<admin::XDaemonManager> {
public:
    explicit AdminDaemonManager(std::string keyText);

    // Observers are not kept: the object sends no notifications.
    uint32_t addObserver(const RoxIfc&) override { return 0; }
    void removeObserver(uint32_t) override {}
    uint32_t notifyObservers() override { return 0; }

    bool login(const std::string& user, const std::string& scrambled) override;
    // Empty until logged in.
    std::vector<admin::DaemonEntry> getDaemons() override;
    // A new controller for the daemon of exactly that name; empty until
    // logged in or for an unknown name.
    RoxIfc getDaemonController(const std::string& name) override;

private:
    const std::string keyText_;
    std::vector<admin::DaemonEntry> daemons_;  // set at construction
    std::atomic<bool> loggedIn_{false};
};
