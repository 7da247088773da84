/*
 * Holds the process's one DaemonProfile and offers its settings operations as a table of functions
 * that can be called whether or not it is open. OpenDaemonProfile resolves the file name, opens
 * the file and creates the object; each table entry then fetches the pointer through Profile and
 * forwards its call, answering false or 0 when there is none. The lock here covers only the
 * pointer, while the operations are serialised by the manager mutex passed at opening, which must
 * outlive the profile.
 */
#include "daemons/manager/DaemonProfileOps.h"

#include "platform/os2/profile_name.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr std::string_view kUserSetting = "user";
constexpr size_t kMaxDebugSetting = 63;

std::mutex g_profileLock;
// Set at start-up and cleared at exit, while no operation runs.
std::unique_ptr<DaemonProfile> g_profile;  // guarded by g_profileLock for open and close

// The lock ends with the return, so it does not keep the object alive while the caller uses it.
DaemonProfile* Profile() {
    std::lock_guard<std::mutex> hold(g_profileLock);
    return g_profile.get();
}

// Entries are matched by position. The first and fourth have the same signature, so swapping them
// would compile and remove daemons where a check was meant.
const DaemonProfileOps kOps{
    [](std::string_view identifier) {
        DaemonProfile* p = Profile();
        return p != nullptr && p->DaemonExists(identifier);
    },
    [](char* buffer, uint32_t size) -> uint32_t {
        DaemonProfile* p = Profile();
        return p != nullptr ? p->ListDaemons(buffer, size) : 0;
    },
    [](std::string_view identifier, std::string_view displayName) {
        DaemonProfile* p = Profile();
        return p != nullptr && p->AddDaemon(identifier, displayName);
    },
    [](std::string_view identifier) {
        DaemonProfile* p = Profile();
        return p != nullptr && p->RemoveDaemon(identifier);
    },
    [](std::string_view identifier, std::optional<std::string_view> section, std::string_view key, char* buffer,
       uint32_t size, std::string_view defaultText) {
        DaemonProfile* p = Profile();
        return p != nullptr && p->ReadDaemonValue(identifier, section, key, buffer, size, defaultText);
    },
    [](std::string_view identifier, std::optional<std::string_view> section, std::string_view key,
       std::string_view value) {
        DaemonProfile* p = Profile();
        return p != nullptr && p->WriteDaemonValue(identifier, section, key, value);
    },
    [](std::string_view identifier, std::optional<std::string_view> section, std::string_view key) {
        DaemonProfile* p = Profile();
        return p != nullptr && p->RemoveDaemonValue(identifier, section, key);
    },
    [](std::string_view identifier, char* buffer, uint32_t size) -> uint32_t {
        DaemonProfile* p = Profile();
        return p != nullptr ? p->ListDaemonSections(identifier, buffer, size) : 0;
    },
    [](std::string_view identifier, std::optional<std::string_view> section, char* buffer,
       uint32_t size) -> uint32_t {
        DaemonProfile* p = Profile();
        return p != nullptr ? p->ListDaemonKeys(identifier, section, buffer, size) : 0;
    },
};

}  // namespace

const DaemonProfileOps& GetDaemonProfileOps() {
    return kOps;
}

std::optional<std::string> DaemonProfileFileName() {
    // Both settings name the same folder here; the choice is kept so a
    // per-user location can follow without changing callers.
    const char* debug = std::getenv(kDaemonDebugEnvironment);
    // At most 64 characters are examined; a longer value, or anything but exactly "user", counts
    // as not set.
    const bool user = debug != nullptr && ::strnlen(debug, kMaxDebugSetting + 1) <= kMaxDebugSetting &&
                      std::string_view(debug) == kUserSetting;
    std::optional<std::string> name = os2::ResolveProfileName(user ? "?~" : "?$", kDaemonProfileName);
    if (!name || name->size() > kMaxDaemonProfileName) return std::nullopt;
    return name;
}

bool OpenDaemonProfile(osl::Mutex& managerMutex) {
    std::lock_guard<std::mutex> hold(g_profileLock);
    if (g_profile != nullptr) return true;
    // This runs with g_profileLock held, so it must not call Profile: std::mutex is not
    // re-entrant.
    const std::optional<std::string> name = DaemonProfileFileName();
    if (!name) return false;
    std::unique_ptr<os2::ProfileFile> file = os2::ProfileFile::Open(*name);
    if (file == nullptr) return false;
    // Set only after every step has worked, so a failed opening leaves no profile and can be tried
    // again.
    g_profile = std::make_unique<DaemonProfile>(std::move(file), managerMutex);
    return true;
}

void CloseDaemonProfile() {
    std::lock_guard<std::mutex> hold(g_profileLock);
    // Pointers from GetDaemonProfile dangle from here on; closing twice does nothing more.
    g_profile.reset();
}

DaemonProfile* GetDaemonProfile() {
    return Profile();
}
