// The application's path settings: numbered entries (folders and configured
// texts) that the client's settings hold. Code below the client reads them
// through this interface; the application installs its table at start, tests
// install their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tools {

class PathSettings {
public:
    virtual ~PathSettings() = default;
    // The entry's UTF-8 text; nothing when the entry is not set.
    virtual std::optional<std::string> GetPath(uint16_t entry) const = 0;
};

// Entries used below the client.
inline constexpr uint16_t kPathConfiguration = 21;
inline constexpr uint16_t kPathAddressBookColumns = 13;
inline constexpr uint16_t kPathAddressBookSource = 150;

// The installed settings, or null; the caller keeps them alive while installed.
void SetPathSettings(const PathSettings* settings) noexcept;
const PathSettings* GetPathSettings() noexcept;

}  // namespace tools
