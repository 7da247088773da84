// The twserver program as a test's child: started beside the test program
// with its output (stdout and stderr together) read through one pipe by a
// thread of its own all along (a server that logs much never waits on a
// full pipe for a test that reads later), on 127.0.0.1 at a free port, waited for until it says it is ready, and
// always stopped (SIGKILL when the test did not stop it itself). Several
// servers run side by side each with a configuration folder of its own
// (WriteServerSettings) on ports known before any starts (FreePorts), so
// each can name the others. RunServerToEnd runs one to its end with input
// on its standard input (twserver -adduser) and keeps each stream apart.
// Standard library and POSIX only.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/eventfd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <system_error>
#include <vector>

#include "tests/support/program_run.h"

extern char** environ;

namespace test_support {

// The program is built into the same folder as the test programs.
inline std::string ServerProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "twserver").string();
}


// Claims port for this process among the test programs running on this
// machine: a file per port in a folder under /tmp names the process
// that claimed it, and a claim of a process that has ended is free again.
// A claimed port stays this process's until it ends, so a server stopped
// and started again finds its port as it left it.
inline bool ClaimPort(uint16_t port) {
    // One folder for every test program of the user, whatever TMPDIR a test
    // sets for what it runs.
    std::error_code error;
    const std::filesystem::path folder = "/tmp/tidewell-test-ports-" + std::to_string(::getuid());
    std::filesystem::create_directories(folder, error);
    const std::string file = (folder / std::to_string(port)).string();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool claimed = false;
    if (::flock(fd, LOCK_EX) == 0) {
        char text[32] = {};
        const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
        const long owner = length > 0 ? std::strtol(text, nullptr, 10) : 0;
        const bool held = owner > 0 && (owner == ::getpid() || ::kill(static_cast<pid_t>(owner), 0) == 0 ||
                                         errno == EPERM);
        if (!held) {
            const std::string self = std::to_string(::getpid());
            claimed = ::ftruncate(fd, 0) == 0 &&
                      ::pwrite(fd, self.data(), self.size(), 0) == static_cast<ssize_t>(self.size());
        }
        (void)::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return claimed;
}

// count different ports nobody listens on right now on 127.0.0.1 and no
// other test program has claimed (ClaimPort). They come from below the
// kernel's range of ephemeral ports: a port from that range may be taken as
// the local end of any outgoing connection of a test running beside this
// one before the server binds it.
inline std::vector<std::string> FreePorts(size_t count) {
    constexpr uint16_t kFirst = 20000;
    constexpr uint16_t kLast = 32767;
    std::vector<int> held;
    std::vector<std::string> ports;
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(kFirst, kLast);
    for (int tries = 0; ports.size() < count && tries < 1000; ++tries) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(pick(random)));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            !ClaimPort(ntohs(address.sin_port))) {
            ::close(fd);
            continue;
        }
        held.push_back(fd);
        ports.push_back(std::to_string(ntohs(address.sin_port)));
    }
    for (int fd : held) ::close(fd);
    return ports;
}

// A port nobody listens on right now on 127.0.0.1.
inline std::string FreePort() {
    const std::vector<std::string> ports = FreePorts(1);
    return ports.empty() ? "47110" : ports.front();
}

// Writes config/twserver.conf (the folder made when missing, the file for
// its owner only) with one "key = value" line per setting, in order.
inline bool WriteServerSettings(const std::filesystem::path& config,
                                const std::vector<std::pair<std::string, std::string>>& settings) {
    std::error_code error;
    std::filesystem::create_directories(config, error);
    const std::filesystem::path file = config / "twserver.conf";
    {
        std::ofstream out(file, std::ios::trunc);
        for (const auto& [key, value] : settings) out << key << " = " << value << "\n";
        if (!out) return false;
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 error);
    return !error;
}

// Test servers hash passwords with the least work: the default hash takes
// 64 MiB and most of a test server's time. They also give a connection two
// minutes to log in: on a loaded machine a sanitizer build's client can take
// longer than the default ten seconds from its connection to its login, and
// the tests of the deadline name theirs. Given twserver's arguments, adds
// these settings to the configuration folder's twserver.conf (made when
// missing) unless it names them; a folder that does not exist stays so.
inline void UseCheapPasswordHashes(const std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-c") continue;
        std::error_code error;
        const std::filesystem::path config = args[i + 1];
        if (!std::filesystem::is_directory(config, error)) return;
        const std::filesystem::path file = config / "twserver.conf";
        const bool existed = std::filesystem::exists(file, error);
        std::string text;
        {
            std::ifstream in(file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::string added;
        if (text.find("PasswordHash") == std::string::npos) added += "PasswordHashPasses = 1\nPasswordHashMemory = 8\n";
        if (text.find("LoginDeadline") == std::string::npos) added += "LoginDeadline = 120000\n";
        if (added.empty()) return;
        {
            std::ofstream out(file, std::ios::app | std::ios::binary);
            if (!text.empty() && text.back() != '\n') out << "\n";
            out << added;
        }
        if (!existed) {
            std::filesystem::permissions(
                file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
        }
        return;
    }
}

// A started twserver with the arguments given.
class ServerProcess {
public:
    static constexpr const char* kReadyLine = "twserver: ready on port ";

    explicit ServerProcess(const std::vector<std::string>& args) {
        UseCheapPasswordHashes(args);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            ended_ = true;
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        const std::string program = ServerProgram();
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (stop_ < 0) {
            ::close(out_);
            out_ = -1;
            ended_ = true;
            return;
        }
        reader_ = std::thread([this] { Drain(); });
    }
    // Starts "-p <free port> -c config -d data" and waits for the ready line;
    // Ready() tells whether it came.
    ServerProcess(const std::filesystem::path& config, const std::filesystem::path& data,
                  const std::string& port = FreePort())
        : ServerProcess(std::vector<std::string>{"-p", port, "-c", config.string(), "-d", data.string()}) {
        port_ = port;
        ready_ = Started() && ReadUntil(kReadyLine + port_ + "\n");
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        // A child of the server may still hold the pipe: the reader is told
        // to end rather than waited for to the pipe's end.
        if (stop_ >= 0) {
            const uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
        }
        if (reader_.joinable()) reader_.join();
        if (stop_ >= 0) ::close(stop_);
        if (out_ >= 0) ::close(out_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Started() const { return pid_ > 0 && out_ >= 0; }
    // The process id while it runs (-1 once waited for).
    pid_t Pid() const { return pid_; }
    bool Ready() const { return ready_; }
    // The port given by the second constructor.
    const std::string& Port() const { return port_; }
    // The runtime URL clients connect to.
    std::string Url() const { return "rox://127.0.0.1:" + port_; }

    // Waits until a line holds text (true) or the output ends (false).
    bool ReadUntil(const std::string& text) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return output_.find(text) != std::string::npos || ended_; });
        return output_.find(text) != std::string::npos;
    }
    // ReadUntil, giving up (false) once limit has passed.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
        return ReadUntilCount(text, 1, limit);
    }
    // Waits until text occurred count times (true); false when the output
    // ends or limit passes first.
    bool ReadUntilCount(const std::string& text, size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto found = [&] {
            size_t n = 0;
            for (size_t at = output_.find(text); at != std::string::npos && n < count;
                 at = output_.find(text, at + text.size())) {
                ++n;
            }
            return n >= count;
        };
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, limit, [&] { return found() || ended_; });
        return found();
    }
    // Everything until the process closes its output.
    const std::string& ReadAll() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return ended_; });
        // Nothing is added once the output ended.
        return output_;
    }
    // What the server has written so far.
    std::string Output() const {
        std::lock_guard<std::mutex> hold(lock_);
        return output_;
    }

    bool Signal(int signal) const { return pid_ > 0 && ::kill(pid_, signal) == 0; }

    // SIGTERM, then the exit code (see Wait).
    int Stop() {
        Signal(SIGTERM);
        ReadAll();
        return Wait();
    }

    // The exit code, or -1 when it ended otherwise (the signal in the output).
    int Wait() {
        if (pid_ <= 0) return exit_;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (WIFEXITED(status)) {
            exit_ = WEXITSTATUS(status);
        } else {
            exit_ = -1;
            if (WIFSIGNALED(status)) {
                // Beside what the reader still adds.
                std::lock_guard<std::mutex> hold(lock_);
                output_ += "\n[ended by signal " + std::to_string(WTERMSIG(status)) + "]";
            }
        }
        return exit_;
    }

private:
    // The reader: everything the pipe gives, until its end or the stop.
    void Drain() {
        char buffer[4096];
        for (;;) {
            pollfd ready[2] = {{out_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (ready[1].revents != 0) break;
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::lock_guard<std::mutex> hold(lock_);
            output_.append(buffer, static_cast<size_t>(n));
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
        changed_.notify_all();
    }

    std::string port_;
    bool ready_ = false;
    pid_t pid_ = -1;
    int out_ = -1;
    int stop_ = -1;
    int exit_ = -1;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::string output_;  // guarded by lock_
    bool ended_ = false;  // guarded by lock_
    std::thread reader_;
};

// twserver run to its end with input on its standard input (see RunToEnd).
inline ProgramRun RunServerToEnd(const std::vector<std::string>& args, const std::string& input = "",
                                 std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    UseCheapPasswordHashes(args);
    return RunToEnd(ServerProgram(), args, input, {}, limit);
}

// Whether this machine can bind the IPv6 loopback address at all.
inline bool HasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The soft limit on the size of files the process pid writes, for its life
// (no write reaches past bytes); the old limit comes back when it goes. A
// server started with SIGXFSZ ignored meets the limit as a write that
// fails with EFBIG, as on a full disk: a fault switch a test can flip.
class FileSizeLimit {
public:
    FileSizeLimit(pid_t pid, rlim_t bytes) : pid_(pid) {
        if (::prlimit(pid_, RLIMIT_FSIZE, nullptr, &old_) != 0) return;
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        set_ = ::prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return set_; }
    void Lift() {
        if (set_) (void)::prlimit(pid_, RLIMIT_FSIZE, &old_, nullptr);
        set_ = false;
    }

private:
    pid_t pid_;
    rlimit old_{};
    bool set_ = false;
};

}  // namespace test_support
