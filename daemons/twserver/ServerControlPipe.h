// twserver's side of its watcher's control pipe "PAL_PIPE_<port>": when a
// watcher listens there, the server connects and takes one byte per
// command. Byte 1, or the end of the connection, stops the server as
// SIGTERM does (the signal is raised for the main thread's sigwait);
// 3 stops taking new client connections until 2.
#pragma once

#include "platform/osl/stream_socket.h"

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

class ServerControlPipe {
public:
    static constexpr unsigned char kStop = 1;
    static constexpr unsigned char kContinue = 2;
    static constexpr unsigned char kPause = 3;

    ServerControlPipe() = default;
    ~ServerControlPipe();
    ServerControlPipe(const ServerControlPipe&) = delete;
    ServerControlPipe& operator=(const ServerControlPipe&) = delete;

    // Connects to the pipe of port and starts reading; false when nobody
    // listens there (the server runs on its own). changed hears, on the
    // reading thread, each switch of IsAcceptingClients.
    bool Connect(std::string_view port, std::function<void(bool accepting)> changed = {});
    // Whether new client connections may be taken (false after 3 until 2).
    bool IsAcceptingClients() const { return accepting_.load(); }

private:
    void Run();

    osl::StreamSocket socket_;
    std::function<void(bool)> changed_;
    std::thread reader_;
    std::atomic<bool> accepting_{true};
    std::atomic<bool> closing_{false};
};
