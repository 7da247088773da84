// The daemon profile: which daemons exist, their descriptions and their
// settings, kept in one ini profile.
//
// Layout: section "daemons" lists every daemon (key = identifier, value =
// display name; a daemon exists when that value is not empty). The section
// named by the identifier holds the description ("Identifier", "Display
// Name", "Manufactor", "Path", "Version", "Mode") and the settings outside
// any named section, and "Sections", which names the section list. Each key
// of the section list is a settings section; its value names the profile
// section that holds that section's settings. Missing names are made up and
// written first: identifier + "-Section" for the list, identifier +
// "-Section-" + section for a section. Those names hold at most 127
// characters; a longer one is refused, never cut (a cut name could be
// another daemon's).
//
// Every operation takes the manager mutex (re-entrant, shared with the
// daemon table) for its whole run.
#pragma once

#include "daemons/manager/DaemonRecord.h"
#include "platform/os2/profile_file.h"
#include "platform/osl/mutex.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Results of the record operations.
inline constexpr uint32_t kDaemonDone = 0;
inline constexpr uint32_t kDaemonNotInProfile = 1;
inline constexpr uint32_t kDaemonExistsAlready = 2;
// A record whose texts cannot be stored, or a profile that cannot be written.
inline constexpr uint32_t kDaemonNotStored = 11;

class DaemonProfile {
public:
    static constexpr std::string_view kDaemonsSection = "daemons";
    static constexpr size_t kMaxApplicationName = 127;

    DaemonProfile(std::unique_ptr<os2::ProfileFile> file, osl::Mutex& managerMutex);

    const std::string& GetFileName() const { return file_->GetFileName(); }

    // The nine settings operations. A null section is the daemon's own one.
    bool DaemonExists(std::string_view identifier);
    // The identifiers as a packed name list (os2::PackNameList); with size
    // 0 the size needed; 0 when there are none listed.
    uint32_t ListDaemons(char* buffer, uint32_t size);
    bool AddDaemon(std::string_view identifier, std::string_view displayName);
    bool RemoveDaemon(std::string_view identifier);
    // The value cut to size - 1 characters and trimmed, or the default;
    // false only when the profile cannot be read or the names are refused.
    bool ReadDaemonValue(std::string_view identifier, std::optional<std::string_view> section, std::string_view key,
                         char* buffer, uint32_t size, std::string_view defaultText);
    bool WriteDaemonValue(std::string_view identifier, std::optional<std::string_view> section, std::string_view key,
                          std::string_view value);
    bool RemoveDaemonValue(std::string_view identifier, std::optional<std::string_view> section,
                           std::string_view key);
    uint32_t ListDaemonSections(std::string_view identifier, char* buffer, uint32_t size);
    uint32_t ListDaemonKeys(std::string_view identifier, std::optional<std::string_view> section, char* buffer,
                            uint32_t size);

    // The value of key among the daemon's own settings (names compare
    // without regard to case); nothing when the daemon or the key is
    // missing or the profile cannot be read.
    std::optional<std::string> FindDaemonValue(std::string_view identifier, std::string_view key);
    // Whether key names a field of a daemon's description or its section
    // list: the manager's bookkeeping beside the daemon's own settings.
    static bool IsDescriptionKey(std::string_view key);

    // The record operations (results above).
    uint32_t ReadDaemonRecord(std::string_view identifier, DaemonRecord& record);
    uint32_t AddDaemonRecord(const DaemonRecord& record);
    uint32_t CountDaemons(uint32_t& count);
    uint32_t GetDaemonName(uint32_t index, char* buffer, uint32_t size);
    uint32_t RemoveDaemonRecord(std::string_view identifier);

private:
    // The profile section holding the settings of section (the daemon's own
    // for none), writing the bookkeeping entries first where missing.
    std::optional<std::string> ResolveSection(std::string_view identifier, std::optional<std::string_view> section);
    std::optional<std::string> SectionListName(std::string_view identifier);
    bool RemoveAllKeys(std::string_view section);
    uint32_t PackKeys(std::string_view section, char* buffer, uint32_t size);

    std::unique_ptr<os2::ProfileFile> file_;  // guarded by managerMutex_
    osl::Mutex& managerMutex_;
};
