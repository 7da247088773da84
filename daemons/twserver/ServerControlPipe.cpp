/*
 * Connect opens the socket and starts one thread in Run, which turns command bytes into accepting_
 * until the destructor joins it.
 */
#include "daemons/twserver/ServerControlPipe.h"

#include "platform/os2/daemon_pipe.h"

#include <signal.h>
#include <unistd.h>

#include <utility>

ServerControlPipe::~ServerControlPipe() {
    // Set before Shutdown, so that Run, once its read ends, sees it and raises no SIGTERM.
    closing_ = true;
    socket_.Shutdown();
    if (reader_.joinable()) reader_.join();
}

bool ServerControlPipe::Connect(std::string_view port, std::function<void(bool accepting)> changed) {
    if (reader_.joinable()) return false;
    if (os2::DaemonPipe::Open(port, socket_) != 0) return false;
    changed_ = std::move(changed);
    reader_ = std::thread([this] { Run(); });
    return true;
}

void ServerControlPipe::Run() {
    for (;;) {
        unsigned char command = 0;
        if (socket_.Read(&command, 1) != 1 || command == kStop) break;
        if (command != kPause && command != kContinue) continue;
        const bool accepting = command == kContinue;
        // exchange returns the old value, so a second 3 in a row calls nothing.
        if (accepting_.exchange(accepting) != accepting && changed_) changed_(accepting);
    }
    // The watcher asked for the end or went away: stop as SIGTERM does.
    if (!closing_) ::kill(::getpid(), SIGTERM);
}
