// A real SMTP sink for tests: the python3 aiosmtpd script smtp_sink.py
// beside this file, run on 127.0.0.1 and stopped by the destructor. Tests
// wait on what it received by polling its folder against a deadline.
#pragma once

#include <signal.h>
#include <spawn.h>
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
    ~SmtpSink() { Stop(); }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    // Starts on port (0: a free one); false when it did not listen in time.
    bool Start(uint16_t port = 0) {
        Stop();
        std::error_code ignored;
        std::filesystem::remove(folder_ / "port", ignored);
        std::string python = TW_SINK_PYTHON, script = TW_SINK_SCRIPT, folder = folder_.string(),
                    portText = std::to_string(port);
        char* argv[] = {python.data(), script.data(), folder.data(), portText.data(), nullptr};
        if (posix_spawn(&pid_, python.c_str(), nullptr, nullptr, argv, environ) != 0) {
            pid_ = 0;
            return false;
        }
        const bool up = WaitFor([&] { return std::filesystem::exists(folder_ / "port"); }, std::chrono::seconds(20));
        if (up) {
            std::ifstream in(folder_ / "port");
            unsigned value = 0;
            in >> value;
            port_ = static_cast<uint16_t>(value);
        }
        return up && port_ != 0;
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
    std::filesystem::path folder_;
    pid_t pid_ = 0;
    uint16_t port_ = 0;
};

}  // namespace test_support
