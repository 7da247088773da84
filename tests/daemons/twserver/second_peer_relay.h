// A relay that makes a second peer address on one machine: connections
// made to it reach a server at 127.0.0.1 from the address 127.0.0.2.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

namespace twserver_test {

// Passes the connections made to it on to a server at 127.0.0.1 from the
// address 127.0.0.2, one at a time, so the server sees a second peer.
class SecondPeerRelay {
public:
    // If a step of the setup fails, no thread starts and port_ stays 0, so a Url() ending in ":0"
    // means there is no relay.
    explicit SecondPeerRelay(const std::string& targetPort) : target_(static_cast<uint16_t>(std::stoi(targetPort))) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the system pick a free one; getsockname then writes the chosen port back
        // into address.
        sockaddr_in address = Loopback("127.0.0.1", 0);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        // Started last, because Run uses listener_ and wake_ from its first step.
        thread_ = std::thread([this] { Run(); });
    }
    ~SecondPeerRelay() {
        // The byte is never read out of the pipe, so it stops Pump and Run alike, whichever is
        // waiting. The join comes before the closes because the thread still polls these
        // descriptors.
        if (thread_.joinable()) {
            (void)!::write(wake_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listener_, wake_[0], wake_[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }
    std::string Url() const { return "rox://127.0.0.1:" + std::to_string(port_); }

private:
    static sockaddr_in Loopback(const char* host, uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &address.sin_addr);
        return address;
    }
    // False once asked to stop.
    bool Wait(pollfd* fds, nfds_t count) {
        // Waits without a timeout, and starts again after a signal. Any other poll error counts as
        // a request to stop. fds[0] must be the wake pipe.
        while (::poll(fds, count, -1) < 0) {
            if (errno != EINTR) return false;
        }
        return (fds[0].revents & POLLIN) == 0;
    }
    void Run() {
        for (;;) {
            pollfd accepting[] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            if (!Wait(accepting, 2)) return;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Binding before connect fixes the source address the server sees; port 0 leaves the
            // source port to the system.
            const sockaddr_in from = Loopback("127.0.0.2", 0);
            const sockaddr_in to = Loopback("127.0.0.1", target_);
            const bool linked = upstream >= 0 && ::bind(upstream, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
                                ::connect(upstream, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
            const bool going = linked && Pump(client, upstream);
            ::close(client);
            if (upstream >= 0) ::close(upstream);
            // going is also false when the link to the server failed. Only a stop during Pump ends
            // the thread; a failed link just drops that client.
            if (linked && !going) return;
        }
    }
    // Until either side ends; false when asked to stop.
    bool Pump(int a, int b) {
        char buffer[16384];
        for (;;) {
            pollfd fds[] = {{wake_[0], POLLIN, 0}, {a, POLLIN, 0}, {b, POLLIN, 0}};
            if (!Wait(fds, 3)) return false;
            for (int i = 1; i <= 2; ++i) {
                // Any event counts, not only POLLIN, so a hang-up or error also reaches read,
                // whose result of 0 or less ends the link in both directions.
                if (fds[i].revents == 0) continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) return true;
                const int to = i == 1 ? b : a;
                // A write may take only part: with n 10000 and 6000 written, the next pass sends
                // the remaining 4000 from buffer + 6000.
                for (ssize_t done = 0; done < n;) {
                    const ssize_t written = ::write(to, buffer + done, static_cast<size_t>(n - done));
                    if (written <= 0) return true;
                    done += written;
                }
            }
        }
    }

    const uint16_t target_;
    uint16_t port_ = 0;
    int listener_ = -1;
    // Read end first, then write end; -1 marks one that was not opened, which the destructor
    // skips.
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace twserver_test
