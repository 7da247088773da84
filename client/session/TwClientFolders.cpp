/*
 * Resolves the client's folders and reads or writes its settings file, all through the path
 * settings table of the GUI layer. The configuration path in that table locates the settings file,
 * and LoadClientPathSettings feeds entries of the file back into the same table, so the
 * configuration path must be set before it runs. The file is opened anew by each function that
 * needs it, and no value is kept here between calls.
 */
#include "client/session/TwClientFolders.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/gui/path_settings.h"
#include "platform/os2/profile_file.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path.h"
#include "platform/tools/text.h"

namespace {

constexpr char kLocalCalendarName[] = "schedule.cal";
constexpr char kClientSettingsName[] = "tidewell.ini";
constexpr char kClientSection[] = "Client";

// Path settings the client settings fill, by key.
struct SettingsPath {
    const char* key;
    uint16_t entry;
};
// LoadClientPathSettings walks this table, so a new row is enough to have another path setting
// filled from the client settings.
constexpr SettingsPath kSettingsPaths[] = {
    {"AddressBookMapping", gui::kPathAddressBookColumns},
    {"AddressBookSource", gui::kPathAddressBookSource},
};

// Atomic, so one thread may ask for the mode while another sets it.
std::atomic<bool> g_noDesktop{false};

}  // namespace

binding::UString GetStorageDirectory() {
    return binding::Wide(gui::PathSettingsTable::Get().GetText(gui::kPathStorage));
}

binding::UString GetConfigDirectory() {
    return binding::Wide(gui::PathSettingsTable::Get().GetText(gui::kPathConfiguration));
}

binding::UString GetLocalCalendarPath() {
    const std::string storage = gui::PathSettingsTable::Get().GetText(gui::kPathStorage);
    const tools::Path folder = storage.empty() ? tools::GetTempFolder() : tools::Path(storage);
    return binding::Wide(folder.Append(kLocalCalendarName).GetFullText());
}

binding::UString GetContainerItemType(const binding::UString& container) {
    // Find gives a position, so 0 is a match at the very start. The match may lie anywhere in the
    // name, and Events is tried first: "TasksAndEvents" gives event.
    if (container.Find(u"Events") >= 0) return u"event";
    if (container.Find(u"Tasks") >= 0) return u"task";
    return {};
}

bool IsNoDesktopMode() { return g_noDesktop.load(); }

void SetNoDesktopMode() { g_noDesktop.store(true); }

std::string GetClientSettingsFile() {
    const std::string config = gui::PathSettingsTable::Get().GetText(gui::kPathConfiguration);
    // Appending to an empty folder would lose the sign that none is configured; the callers test
    // for the empty string before they open anything.
    return config.empty() ? std::string() : tools::Path(config).Append(kClientSettingsName).GetText();
}

void LoadClientPathSettings() {
    gui::PathSettingsTable& table = gui::PathSettingsTable::Get();
    const std::string file = GetClientSettingsFile();
    std::unique_ptr<os2::ProfileFile> profile = file.empty() ? nullptr : os2::ProfileFile::Open(file);
    for (const SettingsPath& path : kSettingsPaths) {
        std::optional<std::string> value;
        if (profile) {
            std::error_code error;
            value = profile->ReadString(kClientSection, path.key, {}, &error);
            if (error) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwClientSession",
                                "the client settings " + file + " cannot be read: " + error.message());
                // Dropping the profile after a failed read keeps the warning to one; the keys
                // after it go to SetPath as empty optionals.
                profile.reset();
            }
        }
        // Called for each row even without a file, so a missing entry is passed on as missing
        // instead of being skipped.
        table.SetPath(path.entry, value);
    }
}

std::string ReadClientSetting(const char* key, const std::string& fallback) {
    const std::string file = GetClientSettingsFile();
    std::unique_ptr<os2::ProfileFile> profile = file.empty() ? nullptr : os2::ProfileFile::Open(file);
    if (!profile) return fallback;
    std::error_code error;
    const std::optional<std::string> value = profile->ReadString(kClientSection, key, fallback, &error);
    if (error) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwClientSession",
                        "the client settings " + file + " cannot be read: " + error.message());
        return fallback;
    }
    return value ? *value : fallback;
}

bool WriteClientSetting(const char* key, const std::string& value, std::string& why) {
    const std::string file = GetClientSettingsFile();
    std::unique_ptr<os2::ProfileFile> profile = file.empty() ? nullptr : os2::ProfileFile::Open(file);
    if (!profile) {
        why = "there is no configuration folder";
        return false;
    }
    std::error_code error;
    if (!profile->WriteString(kClientSection, key, value, &error)) {
        why = "the client settings " + file + " cannot be written: " + error.message();
        return false;
    }
    return true;
}

bool ReadClientFlag(const char* key, bool fallback) {
    // The fallback travels as text and is parsed like a stored value. It stands in only for a
    // setting that is missing or unreadable: a stored word that ParseBool cannot take gives false,
    // even when fallback is true.
    return tools::ParseBool(ReadClientSetting(key, fallback ? "1" : "0")).value_or(false);
}
