// A daemon for the manager's tests: registers under its identifier, answers
// pings, states, commands and property requests, and writes one line per
// request it got to its log. Run as
//   qdaemon_fake IDENTIFIER BEHAVIOUR LOGFILE
// or, started by the manager without arguments, with those three words in
// the environment variable TW_FAKE_DAEMON. BEHAVIOUR is a comma-separated
// list of: "normal"; "running" (starts running rather than stopped);
// "late" (registers two seconds after it started); "stuck" (accepts a start
// but stays stopped); "exit-on-stop" (ends as soon as it has accepted a
// stop).
#include "daemons/manager/DaemonRegistration.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        const size_t end = std::min(text.find(' ', start), text.size());
        words.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

class FakeDaemon : public DaemonRequestHandler {
public:
    FakeDaemon(std::string identifier, std::string_view behaviour, std::string log)
        : identifier_(std::move(identifier)), log_(std::move(log)) {
        running_ = Has(behaviour, "running");
        stuck_ = Has(behaviour, "stuck");
        exitOnStop_ = Has(behaviour, "exit-on-stop");
        refuse_ = Has(behaviour, "refuse");
        state_ = running_ ? kStateRunning : kStateStopped;
    }

    static bool Has(std::string_view behaviour, std::string_view flag) {
        size_t at = 0;
        while (at <= behaviour.size()) {
            const size_t end = std::min(behaviour.find(',', at), behaviour.size());
            if (behaviour.substr(at, end - at) == flag) return true;
            at = end + 1;
        }
        return false;
    }

    void Log(const std::string& what) {
        const std::string line = identifier_ + " " + what + "\n";
        const int fd = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
    }

    uint32_t GetState() override {
        if (ended_ && refuse_) SayWhyLate();
        if (ended_) ::_exit(refuse_ ? 1 : 0);  // gone before it could answer
        Log("state " + std::to_string(state_));
        return state_;
    }
    uint32_t Control(uint32_t command) override {
        Log("control " + std::to_string(command));
        switch (command) {
            case kCommandStart:
                ended_ = refuse_;
                if (!stuck_ && !refuse_) state_ = kStateRunning;
                break;
            case kCommandStop:
                state_ = kStateStopped;
                ended_ = exitOnStop_;
                break;
            case kCommandPause:
                state_ = kStatePaused;
                break;
            case kCommandContinue:
                state_ = kStateRunning;
                break;
            case kCommandShutDown:
                state_ = kStateStopped;
                break;
            default:
                return kResultMalformed;
        }
        return kResultDone;
    }
    uint32_t CountProperties() override {
        Log("count");
        return 2;
    }
    std::vector<DaemonProperty> GetProperties(uint32_t arg) override {
        Log("get " + std::to_string(arg));
        std::vector<DaemonProperty> properties = NewDaemonProperties(2);
        (void)SetDaemonProperty(properties[0], DaemonProperty::kInteger, "port");
        properties[0].value = 8120;
        (void)SetDaemonProperty(properties[1], DaemonProperty::kText, "configdir");
        properties[1].text = "/srv/" + identifier_;
        return properties;
    }
    bool HandleProperties(const std::vector<DaemonProperty>& request, uint32_t& code, std::string& message) override {
        std::string what = "request";
        for (const DaemonProperty& property : request) {
            what.append(" ").append(property.name).append("=");
            what.append(property.type == DaemonProperty::kText ? std::string(property.text)
                                                                : std::to_string(property.value));
        }
        Log(what);
        message = "checked " + std::to_string(request.size());
        code = 17;
        return true;
    }

private:
    // Why it cannot serve, as a daemon's last words on its standard error,
    // arriving only after the manager has seen it gone.
    void SayWhyLate() {
        const std::string pid = std::to_string(::getpid());
        Log("refused " + pid);
        const std::string line =
            identifier_ + ": cannot listen on rox://127.0.0.1:1/fake: address in use (process " + pid + ")\n";
        if (::fork() != 0) return;
        // Only the standard streams stay: the manager sees the daemon gone
        // at once, while the reason is still on its way.
        (void)::close_range(3, ~0u, 0);
        const timespec pause{0, 300 * 1000 * 1000};
        (void)::nanosleep(&pause, nullptr);
        (void)!::write(STDERR_FILENO, line.data(), line.size());
        ::_exit(0);
    }

    const std::string identifier_;
    const std::string log_;
    bool running_ = false;
    bool stuck_ = false;
    bool exitOnStop_ = false;
    bool refuse_ = false;  // a start ends it, its reason told late
    bool ended_ = false;
    uint32_t state_ = kStateStopped;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    if (argc == 4) {
        words = {argv[1], argv[2], argv[3]};
    } else if (const char* setting = std::getenv("TW_FAKE_DAEMON"); argc == 1 && setting != nullptr) {
        words = Words(setting);
    }
    if (words.size() != 3) return 2;
    FakeDaemon daemon(words[0], words[1], words[2]);
    if (FakeDaemon::Has(words[1], "late")) std::this_thread::sleep_for(std::chrono::seconds(2));
    DaemonRegistration registration;
    const uint32_t registered = registration.Register(words[0], 42);
    daemon.Log("registered " + std::to_string(registered));
    if (registered != kResultDone) return 1;
    const uint32_t served = registration.Serve(daemon);
    daemon.Log(served == kResultDone ? "drop" : "lost");
    return 0;
}
