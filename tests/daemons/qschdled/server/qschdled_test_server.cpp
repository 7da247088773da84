// A scheduling-server program for the daemon's tests, run as
//   qschdled_test_server -p PORT -c CONFIGDIR -d DATADIR
// It writes "start", "connected" and each control byte it gets, one line
// each, to DATADIR/server.log. CONFIGDIR/behaviour holds one word: "log"
// (ends on byte 1), "exit" (ends at once), "ignore-stop" (takes byte 1
// and runs on) or "ignore-all" (runs on after byte 1 and SIGTERM too).
#include "platform/os2/daemon_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string logFile;

void Log(const std::string& line) {
    const std::string text = line + "\n";
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    const std::string port = argv[2];
    const std::string config = argv[4];
    logFile = std::string(argv[6]) + "/server.log";
    std::ifstream in(config + "/behaviour");
    std::string behaviour;
    in >> behaviour;
    Log("start");
    if (behaviour == "exit") return 0;
    const bool ignoreStop = behaviour == "ignore-stop" || behaviour == "ignore-all";
    if (behaviour == "ignore-all") ::signal(SIGTERM, SIG_IGN);
    osl::StreamSocket pipe;
    if (os2::DaemonPipe::Open(port, pipe) != 0) return 3;
    Log("connected");
    for (;;) {
        unsigned char command = 0;
        if (pipe.Read(&command, 1) != 1) {
            Log("end");
            if (ignoreStop) {
                for (;;) ::pause();
            }
            return 0;
        }
        Log(std::to_string(command));
        if (command == 1 && !ignoreStop) return 0;
    }
}
