// The process's one daemon profile and the table of its nine settings
// operations, as the pipe requests and the daemon support call them.
// OpenDaemonProfile at start-up opens "qdaemon.ini" in the profile location
// and keeps it until CloseDaemonProfile; the operations fail (false, 0)
// while no profile is open.
#pragma once

#include "daemons/manager/DaemonProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct DaemonProfileOps {
    bool (*DaemonExists)(std::string_view identifier);
    uint32_t (*ListDaemons)(char* buffer, uint32_t size);
    bool (*AddDaemon)(std::string_view identifier, std::string_view displayName);
    bool (*RemoveDaemon)(std::string_view identifier);
    bool (*ReadDaemonValue)(std::string_view identifier, std::optional<std::string_view> section,
                            std::string_view key, char* buffer, uint32_t size, std::string_view defaultText);
    bool (*WriteDaemonValue)(std::string_view identifier, std::optional<std::string_view> section,
                             std::string_view key, std::string_view value);
    bool (*RemoveDaemonValue)(std::string_view identifier, std::optional<std::string_view> section,
                              std::string_view key);
    uint32_t (*ListDaemonSections)(std::string_view identifier, char* buffer, uint32_t size);
    uint32_t (*ListDaemonKeys)(std::string_view identifier, std::optional<std::string_view> section, char* buffer,
                               uint32_t size);
};

const DaemonProfileOps& GetDaemonProfileOps();

// One name for every program (prpctl, the daemons, setup): each must open the
// manager's profile, not one named after itself.
inline constexpr std::string_view kDaemonProfileName = "qdaemon.ini";
inline constexpr const char* kDaemonDebugEnvironment = "PAL_DAEMON_DEBUG_ENV";
// Full profile names beyond this are refused.
inline constexpr size_t kMaxDaemonProfileName = 511;

// The full name of the daemon profile the process opens; nothing when it
// cannot be resolved.
std::optional<std::string> DaemonProfileFileName();

// Opens the daemon profile for the process, guarded by managerMutex (which
// must outlive it). False, with no profile open, when the name cannot be
// resolved; true when one is open already.
bool OpenDaemonProfile(osl::Mutex& managerMutex);
void CloseDaemonProfile();
// The open profile, or null.
DaemonProfile* GetDaemonProfile();
