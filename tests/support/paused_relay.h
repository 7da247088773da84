// A TCP relay on 127.0.0.1 between clients and a server, for a client that
// stops reading (a stopped process, a frozen laptop): while paused it takes
// nothing more from the server on any of its connections, whose bytes then
// wait in the server's socket and in its own. The clients' bytes always go
// through. For a client whose network goes away while the server and its
// other clients go on (a laptop out of reach) it is cut: every connection
// through it ends and each new one is closed at once until it is restored. Each client that connects gets a connection of its own to the
// server, at any time (a client that comes back after its connection ended
// finds the relay as before), and is paused with the others. When the server
// ends a connection the relay passes on what it had and ends that client's
// side too. Swallowing, it reads what the server sends and drops it, as a
// connection that breaks loses the answers on their way: a server ended
// then leaves its clients without them. One thread serves all. Standard
// library and POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class PausedRelay {
public:
    // Listens on a free port for clients of the server at serverPort.
    explicit PausedRelay(uint16_t serverPort) : serverPort_(serverPort), wake_(::eventfd(0, EFD_CLOEXEC)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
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
        for (int fd : {listener_, wake_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    PausedRelay(const PausedRelay&) = delete;
    PausedRelay& operator=(const PausedRelay&) = delete;

    // The URL clients connect to; empty when the relay could not listen.
    std::string Url() const { return port_ == 0 ? std::string() : "rox://127.0.0.1:" + std::to_string(port_); }

    // The port clients connect to; empty when the relay could not listen.
    std::string Port() const { return port_ == 0 ? std::string() : std::to_string(port_); }

    void Pause() { SetPaused(true); }
    void Resume() { SetPaused(false); }
    // Once Cut returns, nothing passes either way until Restore.
    void Cut() {
        std::unique_lock<std::mutex> hold(lock_);
        cut_ = true;
        const uint64_t asked = ++cuts_;
        hold.unlock();
        Wake();
        hold.lock();
        ended_.wait(hold, [&] { return cutsDone_ >= asked || stopping_; });
    }
    void Restore() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            cut_ = false;
        }
        Wake();
    }
    // From now on the server's bytes are dropped, on every connection.
    void Swallow() {
        std::lock_guard<std::mutex> hold(lock_);
        swallowing_ = true;
    }
    // The server's bytes dropped so far.
    uint64_t Swallowed() {
        std::lock_guard<std::mutex> hold(lock_);
        return swallowed_;
    }
    // Waits until the server ended the first client's connection (read on
    // only while not paused); the bytes the server sent on it in all.
    uint64_t WaitServerEnded() {
        std::unique_lock<std::mutex> hold(lock_);
        ended_.wait(hold, [this] { return firstEnded_; });
        return firstFromServer_;
    }
    // How many clients connected so far.
    size_t Connections() {
        std::lock_guard<std::mutex> hold(lock_);
        return connections_;
    }

private:
    // One client's connection and its own to the server.
    struct Link {
        int client = -1;
        int server = -1;
        bool first = false;
        bool clientOpen = true;
        bool serverEnded = false;
    };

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
    void EndServer(Link& link) {
        link.serverEnded = true;
        if (!link.first) return;
        std::lock_guard<std::mutex> hold(lock_);
        firstEnded_ = true;
        ended_.notify_all();
    }

    // The next client, connected on to the server; false when it could not be.
    bool Accept(Link& link) {
        link.client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (link.client < 0) return false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            link.first = ++connections_ == 1;
        }
        link.server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A small window, so the server's bytes wait at the server.
        const int small = 16384;
        (void)::setsockopt(link.server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const sockaddr_in address = Loopback(serverPort_);
        if (::connect(link.server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
        link.clientOpen = false;
        EndServer(link);
        return true;
    }

    // Passes on what the client (clientReady) and the server (serverReady)
    // have for the other.
    void Pass(Link& link, bool clientReady, bool serverReady, char* buffer, size_t size) {
        if (clientReady) {
            const ssize_t got = ::recv(link.client, buffer, size, 0);
            if (got <= 0 || !WriteAll(link.server, buffer, static_cast<size_t>(got))) {
                link.clientOpen = false;
                ::shutdown(link.server, SHUT_WR);
            }
        }
        if (serverReady) {
            const ssize_t got = ::recv(link.server, buffer, size, 0);
            if (got > 0) {
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    if (link.first) firstFromServer_ += static_cast<uint64_t>(got);
                    if (swallowing_) {
                        swallowed_ += static_cast<uint64_t>(got);
                        return;
                    }
                }
                if (WriteAll(link.client, buffer, static_cast<size_t>(got))) return;
            }
            ::shutdown(link.client, SHUT_RDWR);
            link.clientOpen = false;
            EndServer(link);
        }
    }

    void Run() {
        std::vector<Link> links;
        std::vector<char> buffer(65536);
        for (;;) {
            bool paused;
            bool cut;
            uint64_t cuts;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_) break;
                paused = paused_;
                cut = cut_;
                cuts = cuts_;
            }
            if (cut) {
                for (Link& link : links) {
                    for (int fd : {link.client, link.server}) {
                        if (fd < 0) continue;
                        ::shutdown(fd, SHUT_RDWR);
                        ::close(fd);
                    }
                    if (!link.serverEnded) EndServer(link);
                }
                links.clear();
                std::lock_guard<std::mutex> hold(lock_);
                cutsDone_ = cuts;
                ended_.notify_all();
            }
            std::vector<pollfd> watched = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Link& link : links) {
                watched.push_back({link.clientOpen ? link.client : -1, POLLIN, 0});
                watched.push_back({paused || link.serverEnded ? -1 : link.server, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (watched[0].revents != 0) {
                uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
            }
            for (size_t i = 0; i < links.size(); ++i) {
                Pass(links[i], watched[2 + 2 * i].revents != 0, watched[3 + 2 * i].revents != 0, buffer.data(),
                     buffer.size());
            }
            // A connection both ends are done with goes.
            std::erase_if(links, [](const Link& link) {
                if (link.clientOpen || !link.serverEnded) return false;
                ::close(link.client);
                ::close(link.server);
                return true;
            });
            if (watched[1].revents != 0 && cut) {
                // Out of reach: taken and ended at once.
                const int refused = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (refused >= 0) ::close(refused);
            } else if (watched[1].revents != 0) {
                Link link;
                if (!Accept(link)) break;
                links.push_back(link);
            }
        }
        for (Link& link : links) {
            ::close(link.client);
            if (link.server >= 0) ::close(link.server);
            if (!link.serverEnded) EndServer(link);
        }
        // Nobody waits for ever on a relay that stopped before its first client.
        std::lock_guard<std::mutex> hold(lock_);
        firstEnded_ = true;
        cutsDone_ = cuts_;
        ended_.notify_all();
    }

    const uint16_t serverPort_;
    const int wake_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::mutex lock_;
    std::condition_variable ended_;
    bool paused_ = false;             // guarded by lock_
    bool cut_ = false;                // guarded by lock_
    uint64_t cuts_ = 0;               // guarded by lock_: Cut calls so far
    uint64_t cutsDone_ = 0;           // guarded by lock_: cuts the relay's thread carried out
    bool stopping_ = false;           // guarded by lock_
    size_t connections_ = 0;          // guarded by lock_; written by the relay's thread
    bool firstEnded_ = false;         // guarded by lock_; written by the relay's thread
    uint64_t firstFromServer_ = 0;    // guarded by lock_
    bool swallowing_ = false;         // guarded by lock_
    uint64_t swallowed_ = 0;          // guarded by lock_
    std::thread thread_;
};

}  // namespace test_support
