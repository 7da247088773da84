// A peer that starts a runtime connection and stops in its set-up: it
// connects from a loopback address of its choice, sends the client's
// handshake record and never answers the question the server asks next.
// Every wait is bounded by the deadline given to it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

class StalledSetUp {
public:
    using Clock = std::chrono::steady_clock;

    StalledSetUp() = default;
    ~StalledSetUp() {
        if (fd_ >= 0) ::close(fd_);
    }
    StalledSetUp(const StalledSetUp&) = delete;
    StalledSetUp& operator=(const StalledSetUp&) = delete;

    // Connects from the address from to 127.0.0.1:port and sends the
    // handshake record; false when either did not happen by deadline.
    bool Start(const std::string& from, uint16_t port, Clock::time_point deadline) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1) return false;
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return false;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
            if (errno != EINPROGRESS || !WaitFor(POLLOUT, deadline)) return false;
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
        }
        static constexpr uint8_t kHello[12] = {0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x02, 0x03, 0x02, 0x08, 0x00, 0x7F};
        return ::send(fd_, kHello, sizeof kHello, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kHello);
    }

    // Whether the server answered the handshake by deadline (so it took the
    // connection on); reads the answer.
    bool Answered(Clock::time_point deadline) {
        while (answer_ < kAnswerLength) {
            if (!WaitFor(POLLIN, deadline)) return false;
            uint8_t bytes[kAnswerLength];
            const ssize_t got = ::recv(fd_, bytes, kAnswerLength - answer_, 0);
            if (got <= 0) return false;
            answer_ += static_cast<size_t>(got);
        }
        return true;
    }

    // Whether the server has closed the connection: the end of the stream
    // comes by deadline, after whatever the server sent before it.
    bool Closed(Clock::time_point deadline) {
        uint8_t bytes[4096];
        for (;;) {
            const ssize_t got = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
            if (got < 0 && !WaitFor(POLLIN, deadline)) return false;
        }
    }

private:
    static constexpr size_t kAnswerLength = 12;

    bool WaitFor(short events, Clock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{fd_, events, 0};
            const int n = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (n > 0) return true;
            if (n == 0 || errno != EINTR) return false;
        }
    }

    int fd_ = -1;
    size_t answer_ = 0;
};

}  // namespace test_support
