/*
 * Keeps a mutex-guarded map from entry numbers to texts and fills it with folders worked out from
 * the environment and the program's own location. The constructor runs Reset, so the table that
 * Get returns starts with those folders; SetPath then replaces or removes single entries. The map
 * holds no empty texts: an unset entry is simply absent, which GetPath reports as nothing and
 * GetText as an empty string.
 */
#include "platform/gui/path_settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace gui {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder() { return Environment("HOME"); }

// The folder of the running program; empty when it cannot be read.
std::filesystem::path ProgramFolder() {
    // With the error code, a failed read gives an empty path here instead of an exception, and
    // DefaultShareFolder then gives no folder.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace

PathSettingsTable& PathSettingsTable::Get() {
    static PathSettingsTable table;
    return table;
}

PathSettingsTable::PathSettingsTable() { Reset(); }

std::string PathSettingsTable::DefaultConfigurationFolder() {
    if (std::string home = Environment("QUORHOME"); !home.empty()) return home;
    if (std::string config = Environment("XDG_CONFIG_HOME"); !config.empty()) return config + "/quorvel";
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config/quorvel";
}

std::string PathSettingsTable::DefaultDesktopFolder() {
    if (std::string desktop = Environment("XDG_DESKTOP_DIR"); !desktop.empty()) return desktop;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/Desktop";
}

std::string PathSettingsTable::DefaultShareFolder() {
    std::filesystem::path folder = ProgramFolder();
    if (folder.empty()) return {};
    // /opt/app/bin/run gives /opt/app/share; without a "bin" folder, /opt/app/run gives
    // /opt/app/share too.
    if (folder.filename() == "bin") folder = folder.parent_path();
    return (folder / "share").string();
}

std::optional<std::string> PathSettingsTable::GetPath(uint16_t entry) const {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = entries_.find(entry);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::string PathSettingsTable::GetText(uint16_t entry) const { return GetPath(entry).value_or(std::string()); }

void PathSettingsTable::SetPath(uint16_t entry, std::optional<std::string> text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!text || text->empty()) {
        entries_.erase(entry);
    } else {
        entries_[entry] = std::move(*text);
    }
}

void PathSettingsTable::Reset() {
    const std::string config = DefaultConfigurationFolder();
    std::map<uint16_t, std::string> entries;
    if (!config.empty()) {
        entries[kPathConfiguration] = config;
        entries[kPathStorage] = config + "/data";
    }
    if (std::string share = DefaultShareFolder(); !share.empty()) entries[kPathShare] = std::move(share);
    if (std::string desktop = DefaultDesktopFolder(); !desktop.empty()) entries[kPathDesktop] = std::move(desktop);
    // The new map is built before the lock is taken, so environment and file system reads hold up
    // no reader, and a reader sees either the old table or the new one, not a mix.
    std::lock_guard<std::mutex> hold(lock_);
    entries_ = std::move(entries);
}

}  // namespace gui
