// One daemon's property section: its own settings in the daemon profile,
// the very ones its DaemonPropertyAccessor reads when it starts (key names
// compare without regard to case). Made by DaemonRegistry for a daemon the
// profile lists; the profile file serialises this process's writes with
// the manager's and the daemons'.
//
// Values travel at most kMaxDaemonText characters on the manager's pipe; a
// longer one is refused, never cut. The manager's description of the
// daemon (its "Path" among them) is no property and is never written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DaemonPropertySection {
public:
    explicit DaemonPropertySection(std::string daemonName) : daemonName_(std::move(daemonName)) {}

    const std::string& GetDaemonName() const { return daemonName_; }

    // The text of key; nothing when there is no such property.
    std::optional<std::string> ReadText(std::string_view key) const;
    int32_t ReadInteger(std::string_view key, int32_t defaultValue) const;
    // True when written.
    [[nodiscard]] bool WriteText(std::string_view key, std::string_view value);
    [[nodiscard]] bool WriteInteger(std::string_view key, int32_t value);

private:
    const std::string daemonName_;
};
