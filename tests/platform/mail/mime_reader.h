// Reads a rendered message back with python3's email package (the script
// parse_mime.py beside this file): what a mail reader sees, as lines.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace mailtest {

// The script's output lines; empty when python3 could not run it.
inline std::vector<std::string> ReadWithPython(const std::string& mime) {
    test_support::TempFolder folder("mime");
    if (!folder.IsValid()) return {};
    const std::string in = folder.In("message.eml"), out = folder.In("seen.txt");
    std::ofstream(in, std::ios::binary) << mime;
    std::string python = TW_PYTHON3, script = TW_MIME_SCRIPT;
    char* argv[] = {python.data(), script.data(), const_cast<char*>(in.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<std::string> lines;
    std::ifstream seen(out);
    for (std::string line; std::getline(seen, line);) lines.push_back(line);
    return lines;
}

// The lines that start with prefix (e.g. "part\t").
inline std::vector<std::string> LinesStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
}

inline std::string Hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

}  // namespace mailtest
