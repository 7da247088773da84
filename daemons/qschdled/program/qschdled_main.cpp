// qschdled: the scheduling-server daemon, started by the daemon manager.
#include "daemons/qschdled/ScheduleServerDaemon.h"
#include "platform/tools/program_arguments.h"

#include <optional>

// Hands the process to the daemon skeleton with a ScheduleServerDaemon once the arguments are
// parsed; when Parse gives false, the process ends at once with the exit code it left in code.
int main(int argc, char** argv) {
    tools::ProgramDescription description(
        "qschdled", "the scheduling-server daemon: starts, watches and stops the configured twserver programs");
    description.usage = {""};
    description.notes = "It runs as a daemon: the daemon manager qdaemon starts it.\n";
    int code = 0;
    if (!tools::ProgramArguments::Parse(description, argc, argv, code)) return code;
    ScheduleServerDaemon daemon;
    return DaemonSkeleton::Main(daemon, argc, argv);
}
