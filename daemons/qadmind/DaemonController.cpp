/*
 * Turns remote calls on one daemon into calls to the daemon registry, using the daemon name fixed
 * at construction. Control and state calls go straight through, while verifying and setting
 * properties send a list of values headed by a boolean named "verify" or "set". ToValue and
 * ToEntry translate properties between the interface's form and the daemons' form. Observers are
 * held as counted references in a map under a lock, and the lock is not held while a reference is
 * released, since that may be a call to the peer.
 */
#include "daemons/qadmind/DaemonController.h"

#include "daemons/manager/DaemonMessage.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "rox/ORoxException.h"
#include "rox/RoxExceptionRegistry.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

namespace {

// Releases a reference of the peer's; a failure of the remote release is
// the runtime's to handle.
void ReleaseRemote(RoxIfc& ifc) {
    // The reference is cleared at once so that it cannot be released twice. A runtime exception
    // left pending by the release is raised and dropped here, which keeps it out of the destructor
    // and lets its loop reach the remaining observers.
    RoxReleaseIfc(ifc);
    ifc = RoxIfc{nullptr, nullptr};
    try {
        ROX_handleException(1);
    } catch (const ORoxException&) {
    }
}

}  // namespace

DaemonController::DaemonController(std::string daemonName)
    : AdminObject(admin::kXDaemonControllerDecl), daemonName_(std::move(daemonName)) {}

DaemonController::~DaemonController() {
    std::map<uint32_t, RoxIfc> observers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The map is emptied under the lock and the references are released after the lock is
        // gone.
        observers.swap(observers_);
    }
    for (auto& [cookie, observer] : observers) ReleaseRemote(observer);
}

uint32_t DaemonController::addObserver(const RoxIfc& observer) {
    // An empty reference is not stored and gets cookie 0; the counter starts at 1.
    if (!observer.object) return 0;
    RoxAcquireIfc(observer);
    std::lock_guard<std::mutex> hold(lock_);
    const uint32_t cookie = nextCookie_++;
    observers_[cookie] = observer;
    return cookie;
}

void DaemonController::removeObserver(uint32_t cookie) {
    RoxIfc observer{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = observers_.find(cookie);
        // An unknown cookie, or one already removed, is ignored.
        if (found == observers_.end()) return;
        observer = found->second;
        observers_.erase(found);
    }
    ReleaseRemote(observer);
}

// The remote interface carries no result for these: a client sees the
// outcome in getStatus (and a setting in getProperties).
void DaemonController::start() { (void)DaemonRegistry().Start(daemonName_); }
void DaemonController::pause() { (void)DaemonRegistry().Pause(daemonName_); }
void DaemonController::resume() { (void)DaemonRegistry().Continue(daemonName_); }
void DaemonController::stop() { (void)DaemonRegistry().Stop(daemonName_); }

admin::StatusOfDaemon DaemonController::ToStatus(uint32_t state) {
    switch (state) {
        case kStateStartPending: return admin::kStartPending;
        case kStateRunning: return admin::kRunning;
        case kStatePausePending: return admin::kPausePending;
        case kStatePaused: return admin::kPaused;
        case kStateStopPending: return admin::kStopPending;
        case kStateStopped: return admin::kStopped;
        default: return admin::kUnknown;
    }
}

admin::StatusOfDaemon DaemonController::getStatus() {
    uint32_t state = 0;
    // A failed query reports unknown, the same answer as for a state the switch does not list.
    if (DaemonRegistry().GetState(daemonName_, state) != kResultDone) return admin::kUnknown;
    return ToStatus(state);
}

DaemonPropertyValue DaemonController::ToValue(const admin::PropertyEntry& property) {
    std::string name = property.name;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 0x7F can be.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    switch (property.type) {
        case admin::kBoolean:
            // Only the first character counts: "1" and "10" are true, while "0", "true" and empty
            // text are false.
            return DaemonPropertyValue::Boolean(name, property.value.rfind('1', 0) == 0);
        case admin::kUnsigned: {
            long number = 0;
            // Scanning stops at the first character that is no digit, so "42 days" gives 42 and
            // "abc" gives 0.
            if (std::sscanf(property.value.c_str(), "%ld", &number) != 1) number = 0;
            return DaemonPropertyValue::Number(name, static_cast<uint32_t>(number));
        }
        case admin::kString:
            return DaemonPropertyValue::String(name, property.value);
        default:
            // No value a daemon takes: nameless, so every check refuses it.
            return DaemonPropertyValue::String("", "");
    }
}

admin::PropertyEntry DaemonController::ToEntry(const DaemonPropertyValue& value) {
    switch (value.type) {
        case DaemonProperty::kBoolean:
            // Booleans are written as "1" or "0", the form ToValue reads back to the same value.
            return {value.name, admin::kBoolean, value.GetBoolean() ? "1" : "0"};
        case DaemonProperty::kInteger:
            return {value.name, admin::kUnsigned, std::to_string(value.number)};
        case DaemonProperty::kText:
            return {value.name, admin::kString, value.text};
        default:
            return {value.name, admin::kString, ""};
    }
}

std::vector<admin::PropertyEntry> DaemonController::getProperties() {
    const DaemonRegistry registry;
    std::vector<admin::PropertyEntry> properties;
    const uint32_t count = registry.PropertyCount(daemonName_);
    if (count == 0) return properties;
    for (const DaemonPropertyValue& value : registry.GetProperties(daemonName_, count)) {
        properties.push_back(ToEntry(value));
    }
    return properties;
}

bool DaemonController::verifyProperty(uint16_t /*number*/, const admin::PropertyEntry& property, uint16_t& code,
                                      std::string& message) {
    // The first value tells the daemon what is asked, and the property to check follows it.
    const std::vector<DaemonPropertyValue> values = {DaemonPropertyValue::Boolean("verify", false),
                                                     ToValue(property)};
    uint32_t result = 0;
    const bool accepted = DaemonRegistry().HandleRequest(daemonName_, values, result, message);
    code = static_cast<uint16_t>(result);
    return accepted;
}

void DaemonController::setProperties(const std::vector<admin::PropertyEntry>& properties) {
    // All properties go in one request, in the caller's order: two properties make three values,
    // "set" first.
    std::vector<DaemonPropertyValue> values = {DaemonPropertyValue::Boolean("set", false)};
    for (const admin::PropertyEntry& property : properties) values.push_back(ToValue(property));
    uint32_t code = 0;
    std::string message;
    (void)DaemonRegistry().HandleRequest(daemonName_, values, code, message);
}
