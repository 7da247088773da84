// The daemons the manager knows, as a client of its pipe sees them: their
// count and names, their states, the commands start, stop, pause and
// continue, and the three property operations the manager relays to a
// running daemon. Every operation is one request on the pipe; results are
// the manager's (DaemonResult) unless said otherwise. Property sections are
// the exception: they are read and written in the daemon profile itself,
// where the daemons read them.
#pragma once

#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/PipeConnection.h"
#include "daemons/skeleton/DaemonPropertySection.h"
#include "daemons/skeleton/DaemonPropertyValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DaemonRegistry {
public:
    // shortName: the manager's pipe.
    explicit DaemonRegistry(std::string shortName = std::string(kManagerPipeName));

    [[nodiscard]] uint32_t Count(uint32_t& count) const;
    [[nodiscard]] uint32_t GetName(uint32_t index, std::string& name) const;
    // The display name of the daemon's record.
    [[nodiscard]] uint32_t GetDisplayName(std::string_view name, std::string& displayName) const;
    [[nodiscard]] uint32_t GetState(std::string_view name, uint32_t& state) const;
    // The daemon's record as the profile describes it (display name,
    // manufacturer, path).
    [[nodiscard]] uint32_t GetRecord(std::string_view name, DaemonRecord& record) const;
    [[nodiscard]] uint32_t Start(std::string_view name) const { return Control(name, kCommandStart); }
    [[nodiscard]] uint32_t Stop(std::string_view name) const { return Control(name, kCommandStop); }
    [[nodiscard]] uint32_t Pause(std::string_view name) const { return Control(name, kCommandPause); }
    [[nodiscard]] uint32_t Continue(std::string_view name) const { return Control(name, kCommandContinue); }

    // The daemon's property count; 0 when it cannot be reached.
    uint32_t PropertyCount(std::string_view name) const;
    // Up to capacity properties; none when the daemon has more or cannot be
    // reached.
    std::vector<DaemonPropertyValue> GetProperties(std::string_view name, uint32_t capacity) const;
    // The daemon's verdict on the request (false too when it cannot be
    // reached), its code and message.
    bool HandleRequest(std::string_view name, const std::vector<DaemonPropertyValue>& values, uint32_t& code,
                       std::string& message) const;

    // The daemon's property section; null when the daemon profile cannot be
    // opened or lists no such daemon. Closed by destroying it.
    std::unique_ptr<DaemonPropertySection> OpenPropertySection(std::string_view name) const;

private:
    [[nodiscard]] uint32_t Control(std::string_view name, uint32_t command) const;
    // Sends request; kResultDone with reply set, or the failure.
    [[nodiscard]] uint32_t Call(DaemonMessage& request, std::unique_ptr<DaemonMessage>& reply) const;

    const std::string shortName_;
};
