// What the tests of daemon programs share: polling with a deadline, plain
// reads of files (also of /proc files of a process that may end meanwhile),
// lines of a text and a free port on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/twserver_process.h"

namespace process_test {

// Waits, up to the deadline, until check holds.
template <typename Check>
bool PollUntil(Check check, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The file's bytes; "" when it cannot be read.
inline std::string ReadFile(const std::string& name) {
    std::string text;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A port on 127.0.0.1 that was free a moment ago.
inline uint32_t FreePort() { return static_cast<uint32_t>(std::stoul(test_support::FreePort())); }

}  // namespace process_test
