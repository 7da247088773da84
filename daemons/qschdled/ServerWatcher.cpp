/*
 * Accepts clients of a named pipe on a thread of its own and keeps the newest connection, to which
 * Send writes single command bytes. lock_ guards that connection and the two flags shared by the
 * thread and the callers.
 */
#include "daemons/qschdled/ServerWatcher.h"

#include <cerrno>
#include <system_error>

namespace {

// A program that takes no byte within this time is not waited for.
constexpr int kWriteLimitMs = 2000;

}  // namespace

ServerWatcher::ServerWatcher(uint32_t port) : pipeName_(std::to_string(port)) {}

ServerWatcher::~ServerWatcher() { Terminate(); }

int ServerWatcher::Start() {
    const int error = pipe_.Create(pipeName_);
    if (error != 0) return error;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // A failed Start leaves nothing listening.
        pipe_.Close();
        return EAGAIN;
    }
    return 0;
}

void ServerWatcher::Run() {
    for (;;) {
        osl::StreamSocket client;
        const int error = pipe_.Accept(client);
        std::lock_guard<std::mutex> hold(lock_);
        // Looked at before the client is kept, since it may be the one Terminate made only to wake
        // the accept.
        if (terminating_) return;
        // These errors cost one connection attempt; another error ends the thread, though a
        // connection already taken still gets commands.
        if (error == EACCES || error == EINTR || error == ECONNABORTED) continue;
        if (error != 0) return;
        (void)os2::SetWriteLimit(client, kWriteLimitMs);
        connection_ = std::move(client);
        if (stopPending_) {
            const uint8_t stop = kStop;
            (void)connection_.Write(&stop, 1);
        }
    }
}

void ServerWatcher::Send(uint8_t command) {
    std::lock_guard<std::mutex> hold(lock_);
    if (connection_.IsValid()) (void)connection_.Write(&command, 1);
}

void ServerWatcher::MarkStopPending() {
    std::lock_guard<std::mutex> hold(lock_);
    stopPending_ = true;
}

void ServerWatcher::Terminate() {
    {
        // Released before the join: Run takes lock_ after each accept and could otherwise never
        // return.
        std::lock_guard<std::mutex> hold(lock_);
        if (terminating_) return;
        terminating_ = true;
    }
    if (thread_.joinable()) {
        // The accept waits for a client: be one, so that it returns.
        osl::StreamSocket wake;
        if (os2::DaemonPipe::Open(pipeName_, wake) != 0) pipe_.Close();
        thread_.join();
    }
    pipe_.Close();
    std::lock_guard<std::mutex> hold(lock_);
    connection_.Close();
}
