// The remote object that controls one daemon through the daemon registry:
// start, pause, continue and stop it, read its state and its properties,
// and verify or set properties (names lowered to ASCII lower case on the
// way, as the daemons compare them). Handed out only by a logged-in daemon
// manager; its own calls check nothing more.
//
// Observers are kept under their cookie, a counter of the object; the list
// is guarded by lock_. Destruction releases every observer still listed.
#pragma once

#include "daemons/qadmind/AdminObject.h"
#include "daemons/skeleton/DaemonPropertyValue.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class DaemonController : public AdminObject<admin::XDaemonController> {
public:
    explicit DaemonController(std::string daemonName);

    uint32_t addObserver(const RoxIfc& observer) override;
    void removeObserver(uint32_t cookie) override;
    uint32_t notifyObservers() override { return 0; }

    void start() override;
    void pause() override;
    void resume() override;
    void stop() override;
    admin::StatusOfDaemon getStatus() override;
    std::vector<admin::PropertyEntry> getProperties() override;
    bool verifyProperty(uint16_t number, const admin::PropertyEntry& property, uint16_t& code,
                        std::string& message) override;
    void setProperties(const std::vector<admin::PropertyEntry>& properties) override;

    // The daemon support's state as the interface reports it.
    static admin::StatusOfDaemon ToStatus(uint32_t state);
    // A property as the daemons take it: name in lower case; "1..." true
    // for a boolean, a decimal for a number (0 when it does not scan).
    static DaemonPropertyValue ToValue(const admin::PropertyEntry& property);
    static admin::PropertyEntry ToEntry(const DaemonPropertyValue& value);

protected:
    ~DaemonController() override;

private:
    const std::string daemonName_;
    std::mutex lock_;
    std::map<uint32_t, RoxIfc> observers_;  // guarded by lock_
    uint32_t nextCookie_ = 1;               // guarded by lock_
};
