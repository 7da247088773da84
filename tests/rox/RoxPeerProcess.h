// A peer program of a two-process test: started with its standard output on
// a pipe, read line by line (a line that does not come within the limit
// reads as nothing, so a test fails instead of hanging), and stopped when
// the object goes.
#pragma once

#include "platform/os2/program_start.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

class RoxPeerProcess {
public:
    static constexpr int kLineLimitMs = 20000;

    explicit RoxPeerProcess(const std::string& program, std::vector<std::string> arguments = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        out_ = fds[0];
        os2::ProgramStart start;
        start.program = program;
        start.arguments = std::move(arguments);
        start.standardOutput = fds[1];
        started_ = !os2::StartProgram(start, process_);
        ::close(fds[1]);
    }
    ~RoxPeerProcess() {
        if (process_.IsValid() && !process_.TryWait()) {
            (void)process_.Signal(SIGTERM);
            (void)process_.Wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    RoxPeerProcess(const RoxPeerProcess&) = delete;
    RoxPeerProcess& operator=(const RoxPeerProcess&) = delete;

    bool IsStarted() const { return started_; }

    // The next line without its end, or nothing at the end of the output
    // or when none came in time.
    std::optional<std::string> ReadLine() {
        std::string line;
        for (;;) {
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, kLineLimitMs) <= 0) return std::nullopt;
            char c = 0;
            if (::read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
    }

    std::optional<os2::ExitStatus> Wait() { return process_.Wait(); }
    // Asks the peer to end (SIGTERM) and waits for it.
    std::optional<os2::ExitStatus> Stop() {
        if (!process_.IsValid()) return std::nullopt;
        (void)process_.Signal(SIGTERM);
        return process_.Wait();
    }

private:
    os2::Process process_;
    int out_ = -1;
    bool started_ = false;
};
