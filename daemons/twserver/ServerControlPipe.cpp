#include "daemons/twserver/ServerControlPipe.h"

#include "platform/os2/daemon_pipe.h"

#include <signal.h>
#include <unistd.h>

ServerControlPipe::~ServerControlPipe() {
    closing_ = true;
    socket_.Shutdown();
    if (reader_.joinable()) reader_.join();
}

bool ServerControlPipe::Connect(std::string_view port) {
    if (reader_.joinable()) return false;
    if (os2::DaemonPipe::Open(port, socket_) != 0) return false;
    reader_ = std::thread([this] { Run(); });
    return true;
}

void ServerControlPipe::Run() {
    for (;;) {
        unsigned char command = 0;
        if (socket_.Read(&command, 1) != 1 || command == kStop) break;
        if (command == kPause) accepting_ = false;
        if (command == kContinue) accepting_ = true;
    }
    // The watcher asked for the end or went away: stop as SIGTERM does.
    if (!closing_) ::kill(::getpid(), SIGTERM);
}
