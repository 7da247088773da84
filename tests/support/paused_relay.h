// A TCP relay on 127.0.0.1 between one client and a server, for a client
// that stops reading (a stopped process, a frozen laptop): while paused it
// takes nothing more from the server, whose bytes then wait in the server's
// socket and in its own. The client's bytes always go through. When the
// server ends the connection the relay passes on what it had and ends the
// client's side too. Standard library and POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class PausedRelay {
public:
    // Listens on a free port for one client of the server at serverPort.
    explicit PausedRelay(uint16_t serverPort) : serverPort_(serverPort), wake_(::eventfd(0, EFD_CLOEXEC)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~PausedRelay() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        Wake();
        if (thread_.joinable()) thread_.join();
        for (int fd : {listener_, client_, server_, wake_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    PausedRelay(const PausedRelay&) = delete;
    PausedRelay& operator=(const PausedRelay&) = delete;

    // The URL the client connects to; empty when the relay could not listen.
    std::string Url() const { return port_ == 0 ? std::string() : "rox://127.0.0.1:" + std::to_string(port_); }

    void Pause() { SetPaused(true); }
    void Resume() { SetPaused(false); }
    // Waits until the server ended the connection (read on only while not
    // paused); the bytes the server sent in all.
    uint64_t WaitServerEnded() {
        std::unique_lock<std::mutex> hold(lock_);
        ended_.wait(hold, [this] { return serverEnded_; });
        return fromServer_;
    }

private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    void SetPaused(bool paused) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            paused_ = paused;
        }
        Wake();
    }
    void Wake() const {
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    // Writes all of n bytes to fd; false when it failed.
    static bool WriteAll(int fd, const char* bytes, size_t n) {
        while (n > 0) {
            const ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            bytes += sent;
            n -= static_cast<size_t>(sent);
        }
        return true;
    }
    void EndServer() {
        std::lock_guard<std::mutex> hold(lock_);
        serverEnded_ = true;
        ended_.notify_all();
    }

    void Run() {
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_) return;
            }
            pollfd waiting[2] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
            if (::poll(waiting, 2, -1) < 0 && errno != EINTR) return EndServer();
            if (waiting[0].revents != 0) {
                uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
            }
            if (waiting[1].revents != 0) break;
        }
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client_ < 0) return EndServer();
        server_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A small window, so the server's bytes wait at the server.
        const int small = 16384;
        (void)::setsockopt(server_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const sockaddr_in address = Loopback(serverPort_);
        if (::connect(server_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return EndServer();
        char buffer[65536];
        bool clientOpen = true;
        for (;;) {
            bool paused;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_) return;
                paused = paused_;
            }
            pollfd watched[3] = {{wake_, POLLIN, 0},
                                 {clientOpen ? client_ : -1, POLLIN, 0},
                                 {paused || serverEnded_ ? -1 : server_, POLLIN, 0}};
            if (::poll(watched, 3, -1) < 0 && errno != EINTR) return;
            if (watched[0].revents != 0) {
                uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
            }
            if (watched[1].revents != 0) {
                const ssize_t got = ::recv(client_, buffer, sizeof buffer, 0);
                if (got <= 0 || !WriteAll(server_, buffer, static_cast<size_t>(got))) {
                    clientOpen = false;
                    ::shutdown(server_, SHUT_WR);
                }
            }
            if (watched[2].revents != 0) {
                const ssize_t got = ::recv(server_, buffer, sizeof buffer, 0);
                if (got > 0) {
                    {
                        std::lock_guard<std::mutex> hold(lock_);
                        fromServer_ += static_cast<uint64_t>(got);
                    }
                    if (WriteAll(client_, buffer, static_cast<size_t>(got))) continue;
                }
                ::shutdown(client_, SHUT_RDWR);
                clientOpen = false;
                EndServer();
            }
        }
    }

    const uint16_t serverPort_;
    const int wake_;
    int listener_ = -1;
    int client_ = -1;  // the relay's thread's
    int server_ = -1;  // the relay's thread's
    uint16_t port_ = 0;
    std::mutex lock_;
    std::condition_variable ended_;
    bool paused_ = false;       // guarded by lock_
    bool stopping_ = false;     // guarded by lock_
    bool serverEnded_ = false;  // guarded by lock_; written by the relay's thread
    uint64_t fromServer_ = 0;   // guarded by lock_
    std::thread thread_;
};

}  // namespace test_support
