/*
 * Shows the registered daemons to a client that has logged in. The constructor copies the names
 * from the registry once; login raises a flag that the other two calls test first, so a login
 * counts for this object alone.
 */
#include "daemons/qadmind/AdminDaemonManager.h"

#include "daemons/manager/DaemonMessage.h"
#include "daemons/qadmind/DaemonController.h"
#include "daemons/qadmind/PasswordStore.h"
#include "daemons/skeleton/DaemonRegistry.h"

AdminDaemonManager::AdminDaemonManager(std::string keyText)
    : AdminObject(admin::kXDaemonManagerDecl), keyText_(std::move(keyText)) {
    const DaemonRegistry registry;
    uint32_t count = 0;
    if (registry.Count(count) != kResultDone) return;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (registry.GetName(i, name) != kResultDone || name.empty()) continue;
        DaemonRecord record;
        // A daemon whose record cannot be read stays in the list with an empty display name; one
        // without a name is skipped above.
        const std::string displayName = registry.GetRecord(name, record) == kResultDone ? record.displayName : "";
        daemons_.push_back({name, displayName});
    }
}

bool AdminDaemonManager::login(const std::string& user, const std::string& scrambled) {
    const bool accepted = PasswordStore(keyText_).Verify(user, scrambled);
    if (accepted) loggedIn_ = true;
    return accepted;
}

std::vector<admin::DaemonEntry> AdminDaemonManager::getDaemons() {
    if (!loggedIn_) return {};
    return daemons_;
}

RoxIfc AdminDaemonManager::getDaemonController(const std::string& name) {
    RoxIfc controller{nullptr, nullptr};
    if (!loggedIn_) return controller;
    for (const admin::DaemonEntry& daemon : daemons_) {
        // The search covers the snapshot, so a daemon registered later is not found through this
        // object.
        if (daemon.name != name) continue;
        (void)DaemonController::Offer(new DaemonController(name), &admin::kXDaemonControllerKey, &controller);
        break;
    }
    return controller;
}
