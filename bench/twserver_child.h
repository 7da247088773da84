// What the benchmarks that drive a twserver share: their own start, the
// program started on a data folder of its own at a free port of 127.0.0.1
// and stopped again, users written into its storage while it is stopped, a
// logged-in remote data view of it, and its memory as /proc shows it.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/proc_status.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/tools/storage.h"
#include "rox/binding/remote_connection.h"

extern char** environ;

namespace bench {

inline std::string FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::string port = "47117";
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = std::to_string(ntohs(address.sin_port));
    }
    if (fd >= 0) close(fd);
    return port;
}

// twserver (program) on a data folder of its own, until stopped.
class TwServerChild {
public:
    explicit TwServerChild(std::filesystem::path program = {}) : program_(std::move(program)) {}
    void SetProgram(std::filesystem::path program) { program_ = std::move(program); }

    // Returns once it says it is ready; at port when given (calendar URLs
    // name the port, so a server started again on the same data keeps it),
    // else at a free one.
    bool Start(const std::filesystem::path& config, const std::filesystem::path& data, std::string& why,
               const std::string& port = {}) {
        port_ = port.empty() ? FreePort() : port;
        output_.clear();
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        const std::string program = program_.string();
        const std::string c = config.string(), d = data.string();
        std::vector<char*> args = {const_cast<char*>(program.c_str()), const_cast<char*>("-p"), port_.data(),
                                   const_cast<char*>("-c"), const_cast<char*>(c.c_str()),
                                   const_cast<char*>("-d"), const_cast<char*>(d.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            why = "cannot start " + program + ": " + std::strerror(rc);
            return false;
        }
        const std::string ready = "twserver: ready on port " + port_ + "\n";
        char buffer[4096];
        while (output_.find(ready) == std::string::npos) {
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = "twserver did not start: " + output_;
                Stop();
                return false;
            }
            output_.append(buffer, static_cast<size_t>(n));
        }
        // Read on while it runs: a server whose log pipe is full would wait
        // in every thread that logs, and the figures would be the pipe's.
        drain_ = std::thread([this] {
            char bytes[4096];
            for (ssize_t n; (n = read(out_, bytes, sizeof bytes)) != 0;) {
                if (n < 0 && errno != EINTR) break;
                if (n <= 0) continue;
                std::lock_guard<std::mutex> hold(outputLock_);
                output_.append(bytes, static_cast<size_t>(n));
                if (output_.size() > kKeptOutput) output_.erase(0, output_.size() - kKeptOutput / 2);
            }
        });
        return true;
    }
    // SIGTERM, then its exit code.
    int Stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        // The output ends with the server.
        if (drain_.joinable()) {
            drain_.join();
        } else {
            char buffer[4096];
            for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) != 0;) {
                if (n < 0 && errno != EINTR) break;
                if (n > 0) output_.append(buffer, static_cast<size_t>(n));
            }
        }
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        close(out_);
        out_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~TwServerChild() { Stop(); }
    TwServerChild(const TwServerChild&) = delete;
    TwServerChild& operator=(const TwServerChild&) = delete;

    std::string Url() const { return "rox://127.0.0.1:" + port_; }
    std::string Output() {
        std::lock_guard<std::mutex> hold(outputLock_);
        return output_;
    }
    pid_t Pid() const { return pid_; }

private:
    std::filesystem::path program_;
    pid_t pid_ = -1;
    int out_ = -1;
    static constexpr size_t kKeptOutput = 1u << 20;
    std::string port_;
    std::mutex outputLock_;
    std::string output_;  // guarded by outputLock_ while drain_ runs
    std::thread drain_;
};

struct BenchUser {
    binding::UString uid, login, password;
};

inline TwValueHolder TextValue(const binding::UString& text) {
    TwValueHolder h;
    InsertUString(h, text);
    return h;
}

// The users into the "data" storage of a schedule file no server has open,
// their passwords hashed at cost (by default the least: the login is not
// what is measured).
inline bool AddUsers(const std::filesystem::path& file, const std::vector<BenchUser>& users, std::string& why,
                     TwPasswordHashCost cost = {1, 8192}) {
    const TwPasswordHashCost saved = GetPasswordHashCost();
    (void)SetPasswordHashCost(cost);
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    if (root->Open(file.string(), tools::kStorageReadWrite) != tools::kStorageOk) {
        why = root->GetErrorText();
        return false;
    }
    tools::Ref<tools::Storage> data = root->OpenSubStorage("data");
    tools::Ref<tools::Storage> sub = data ? data->OpenSubStorage("Resources") : tools::Ref<tools::Storage>();
    if (!sub) {
        why = "no Resources storage in " + file.string();
        return false;
    }
    bool ok = true;
    {
        TwStoredContainer resources(binding::UString(u"Resources"), sub, GetTwResourceClass());
        for (size_t u = 0; u < users.size() && ok; ++u) {
            TwResource hashed;
            ok = SetResourcePassword(hashed, users[u].password);
            TwPropertyValueList values;
            AppendPropertyValue(values, binding::UString(u"Uid"), TextValue(users[u].uid));
            AppendPropertyValue(values, binding::UString(u"Login"), TextValue(users[u].login));
            AppendPropertyValue(values, binding::UString(u"Name"), TextValue(users[u].login));
            AppendPropertyValue(values, binding::UString(u"Password"), TextValue(hashed.Password));
            resources.ResolveValueHandles(values);
            ok = ok && resources.InsertObject(values) != nullptr && !resources.HasStorageFailures();
        }
    }
    (void)SetPasswordHashCost(saved);
    if (!ok) why = "a user was not stored";
    return ok;
}

// A remote data view of a server, logged in.
struct RemoteView {
    binding::Reference<binding::XConnection> connection;
    binding::Reference<binding::XInstanceProvider> provider;
    binding::Reference<XRemoteScheduleDataView> view;
    ~RemoteView() {
        // The proxies go before the connection they ride on.
        view.Clear();
        provider.Clear();
        connection.Clear();
    }
};

// What a benchmark of twserver does first: reads its arguments (quick set
// by --quick), registers the runtime's connection service and finds its
// own path (twserver lies beside it) and its work folder, named by prefix.
// False, with a line on stdout naming what (the benchmark's name) failed.
inline bool StartServerBench(int argc, char** argv, const char* what, const char* prefix, bool& quick,
                             std::filesystem::path& exe, std::filesystem::path& folder) {
    if (!InitializeBenchmarks(argc, argv, quick, false)) return false;
    (void)binding::RemoteConnection::RegisterService();
    std::string why;
    if (!OwnPath(exe, why)) {
        std::printf("%s: %s\n", what, why.c_str());
        return false;
    }
    folder = WorkFolder(exe, prefix);
    return true;
}

// Needs binding::RemoteConnection::RegisterService() first.
inline bool Connect(RemoteView& c, const std::string& url, const binding::UString& login,
                    const binding::UString& password, std::string& why) {
    c.connection = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (!c.connection || !c.connection->connect(binding::Wide(url), u"", u"")) {
        why = "cannot connect to " + url;
        return false;
    }
    c.provider = c.connection->getInstanceProvider();
    if (c.provider) QueryXRemoteScheduleDataView(c.view, c.provider->getInstance(u"kelvarn.schedule.DataView").get());
    if (!c.view) {
        why = "no data view at " + url;
        return false;
    }
    try {
        c.view->login(login, password);
    } catch (const binding::Exception& e) {
        why = "login refused: " + binding::Narrow(e.Message());
        return false;
    }
    return true;
}

}  // namespace bench
