// A real SMTP sink for tests: the python3 aiosmtpd script smtp_sink.py
// beside this file, run on 127.0.0.1 and stopped by the destructor. Tests
// wait on what it received by polling its folder against a deadline.
//
// Its port is its own from the first start to the destructor: a socket bound
// to it (never listening, so a stopped sink refuses connections) keeps other
// processes from taking it while the sink is down, as tests running in
// parallel would (a server of theirs then got this sink's mail). The sink
// shares the port with that socket through SO_REUSEPORT.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace test_support {

struct SinkMessage {
    std::string from;
    std::vector<std::string> to;
    std::string data;
};

class SmtpSink {
public:
    // Messages are kept in folder (made when missing).
    explicit SmtpSink(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
    }
    ~SmtpSink() {
        Stop();
        if (reserved_ >= 0) ::close(reserved_);
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    // Starts on the sink's port (a free one at the first start, the same one
    // after a stop); false when it did not listen in time.
    bool Start() {
        Stop();
        if (!Reserve()) return false;
        std::error_code ignored;
        std::filesystem::remove(folder_ / "port", ignored);
        std::string python = TW_SINK_PYTHON, script = TW_SINK_SCRIPT, folder = folder_.string(),
                    portText = std::to_string(port_);
        char* argv[] = {python.data(), script.data(), folder.data(), portText.data(), nullptr};
        if (posix_spawn(&pid_, python.c_str(), nullptr, nullptr, argv, environ) != 0) {
            pid_ = 0;
            return false;
        }
        return WaitFor([&] { return std::filesystem::exists(folder_ / "port"); }, std::chrono::seconds(20));
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }

    uint16_t Port() const { return port_; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

    // Everything received so far, in arrival order.
    std::vector<SinkMessage> Messages() const {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(folder_, error)) {
            if (e.path().extension() == ".eml") files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        std::vector<SinkMessage> out;
        for (const auto& eml : files) {
            SinkMessage m;
            std::ifstream data(eml, std::ios::binary);
            std::stringstream bytes;
            bytes << data.rdbuf();
            m.data = bytes.str();
            std::ifstream env(std::filesystem::path(eml).replace_extension(".env"));
            for (std::string line; std::getline(env, line);) {
                if (line.rfind("from\t", 0) == 0) m.from = line.substr(5);
                if (line.rfind("to\t", 0) == 0) m.to.push_back(line.substr(3));
            }
            out.push_back(std::move(m));
        }
        return out;
    }

    // True once count messages are there, false at the deadline.
    bool WaitForCount(size_t count, std::chrono::milliseconds deadline) const {
        return WaitFor([&] { return Messages().size() >= count; }, deadline);
    }

    // Polls test until it holds or the deadline passes.
    static bool WaitFor(const std::function<bool()>& test, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (test()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // Binds the reserving socket to a free port of 127.0.0.1 once.
    bool Reserve() {
        if (reserved_ >= 0) return true;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const int on = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return false;
        }
        reserved_ = fd;
        port_ = ntohs(address.sin_port);
        return true;
    }

    std::filesystem::path folder_;
    pid_t pid_ = 0;
    int reserved_ = -1;  // bound to port_, never listening
    uint16_t port_ = 0;
};

}  // namespace test_support
