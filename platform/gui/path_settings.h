// The application's path settings: numbered folders and configured texts.
// The table starts with the entries the system derives (the configuration
// folder, its "data" folder, the install's "share" folder, the desktop
// folder); the client fills the entries of its settings file. Tests redirect
// any entry. Every entry may be read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/tools/path_settings.h"

namespace gui {

// Entry numbers.
constexpr uint16_t kPathConfiguration = tools::kPathConfiguration;  // 21
constexpr uint16_t kPathStorage = 42;                               // <configuration>/data
constexpr uint16_t kPathShare = 30;                                 // the install's "share"
constexpr uint16_t kPathDesktop = 45;
constexpr uint16_t kPathAddressBookColumns = tools::kPathAddressBookColumns;  // 13
constexpr uint16_t kPathAddressBookSource = tools::kPathAddressBookSource;    // 150

class PathSettingsTable final : public tools::PathSettings {
public:
    // The process's table, made with the derived entries on first use.
    static PathSettingsTable& Get();

    // Nothing for an entry that is not set or set empty.
    std::optional<std::string> GetPath(uint16_t entry) const override;
    // The entry's text; empty when unset.
    std::string GetText(uint16_t entry) const;
    // Sets the entry; nothing (or an empty text) unsets it.
    void SetPath(uint16_t entry, std::optional<std::string> text);
    // Back to the derived entries only.
    void Reset();

    // The derived entries from the environment: QUORHOME when set and not
    // empty, else $XDG_CONFIG_HOME/quorvel, else ~/.config/quorvel; the
    // desktop is $XDG_DESKTOP_DIR, else ~/Desktop; "share" lies beside the
    // program's "bin" folder.
    static std::string DefaultConfigurationFolder();
    static std::string DefaultDesktopFolder();
    static std::string DefaultShareFolder();

private:
    PathSettingsTable();

    mutable std::mutex lock_;
    std::map<uint16_t, std::string> entries_;  // guarded by lock_
};

}  // namespace gui
