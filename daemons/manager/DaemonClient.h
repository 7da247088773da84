// The steps a client of the daemon manager takes for one request: open the
// pipe (a pooled connection first), send the request, read the reply
// (none for "drop"), and put the connection back in the pool.
#pragma once

#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/PipeConnection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DaemonClient {
public:
    // Sends request (its done is set to 0) and, except for type 1, reads
    // the reply into reply. kResultDone, or kResultPipeFailed when the
    // manager is not running or the pipe failed, or kResultMalformed;
    // the manager's own answer is reply->result.
    [[nodiscard]] static uint32_t Call(DaemonMessage& request, std::unique_ptr<DaemonMessage>& reply,
                                       std::string_view shortName = kManagerPipeName);
    // Whether a manager answers on the pipe (a client end can be opened).
    static bool IsManagerRunning(std::string_view shortName = kManagerPipeName);
    // The program file of the manager answering on the pipe (links
    // resolved), as the kernel knows the process at its end; nothing when
    // none answers or its program cannot be told.
    static std::optional<std::string> ManagerProgram(std::string_view shortName = kManagerPipeName);
};
