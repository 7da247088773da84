// The control pipe of one run of a scheduling-server program: a local pipe
// "PAL_PIPE_<port>" that listens before the program starts. The program
// connects to it; the daemon sends it one byte per command (1 stop,
// 2 continue, 3 pause). A program that connects after a stop was asked
// gets 1 at once.
#pragma once

#include "platform/os2/daemon_pipe.h"
#include "platform/osl/stream_socket.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class ServerWatcher {
public:
    static constexpr uint8_t kStop = 1;
    static constexpr uint8_t kContinue = 2;
    static constexpr uint8_t kPause = 3;

    explicit ServerWatcher(uint32_t port);
    ~ServerWatcher();
    ServerWatcher(const ServerWatcher&) = delete;
    ServerWatcher& operator=(const ServerWatcher&) = delete;

    // Listens on the pipe and starts the thread that takes connections.
    // 0, or an errno value.
    [[nodiscard]] int Start();
    // Writes the byte to the current connection, if there is one.
    void Send(uint8_t command);
    void MarkStopPending();
    // Ends the thread and the listening.
    void Terminate();

    const std::string& GetPipeName() const { return pipeName_; }

private:
    void Run();

    const std::string pipeName_;  // the port as decimal text
    os2::DaemonPipe pipe_;
    std::thread thread_;
    std::mutex lock_;
    osl::StreamSocket connection_;  // guarded by lock_
    bool stopPending_ = false;      // guarded by lock_
    bool terminating_ = false;      // guarded by lock_
};
