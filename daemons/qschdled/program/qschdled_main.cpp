// qschdled: the scheduling-server daemon, started by the daemon manager.
#include "daemons/qschdled/ScheduleServerDaemon.h"

int main(int argc, char** argv) {
    ScheduleServerDaemon daemon;
    return DaemonSkeleton::Main(daemon, argc, argv);
}
