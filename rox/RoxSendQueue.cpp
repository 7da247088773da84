// Invariant: a queue's bytes leave in the order they were written, and the
// descriptor is used only under the queue's lock, so a descriptor the queue
// no longer holds (closed, or its stream's again) is never written to, even
// when its number was reused and the send thread's poll reported on it.
#include "rox/RoxSendQueue.h"

#include "platform/tools/diagnostics.h"
#include "rox/RoxLimits.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kComponent = "rox";

}  // namespace

struct RoxSendQueue::State {
    std::mutex lock;
    int fd = -1;                 // guarded by lock; -1 once the queue closed it
    std::string peer;            // set before the queue is shared
    Peer kind = Peer::kClient;   // set before the queue is shared
    bool owned = false;          // guarded by lock; Detach handed fd over
    bool closing = false;        // guarded by lock; writing ends once empty
    bool failed = false;         // guarded by lock; shut, nothing more is taken
    bool closedForPeer = false;  // guarded by lock
    bool listed = false;         // guarded by lock; the send thread has it
    std::deque<std::vector<uint8_t>> chunks;  // guarded by lock
    size_t firstSent = 0;                     // guarded by lock; bytes of chunks.front() gone
    uint64_t bytes = 0;                       // guarded by lock
    bool full = false;                        // guarded by lock
    Clock::time_point fullSince;              // guarded by lock
    uint64_t takenWhileFull = 0;              // guarded by lock
    std::string report;                       // guarded by lock; a closing for the send thread to log

    // Each needs lock.
    // Shuts the socket both ways and drops what is queued.
    void Fail() {
        failed = true;
        chunks.clear();
        firstSent = 0;
        bytes = 0;
        full = false;
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        Release();
    }
    // Closes the descriptor once it is the queue's.
    void Release() {
        if (owned && fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    void CloseForPeer(std::string why) {
        closedForPeer = true;
        report = std::string(kind == Peer::kClient ? "a client" : "a server") + " that does not read (" + peer +
                 ") is closed: " + std::move(why);
        Fail();
    }
    // Writes what the socket takes without waiting; false when it failed.
    bool SendQueued() {
        while (!chunks.empty() && fd >= 0) {
            const std::vector<uint8_t>& front = chunks.front();
            const ssize_t sent =
                ::send(fd, front.data() + firstSent, front.size() - firstSent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (sent <= 0) return false;
            firstSent += static_cast<size_t>(sent);
            bytes -= static_cast<uint64_t>(sent);
            if (firstSent == front.size()) {
                chunks.pop_front();
                firstSent = 0;
            }
        }
        if (full && bytes < RoxLimits::GetSendQueueBytes()) full = false;
        if (chunks.empty() && closing && fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            Release();
        }
        return true;
    }
};

namespace {

// Set once the send thread is gone (the process ends): queues that would
// need it close their connection instead.
std::atomic<bool> sendThreadGone{false};

// The one thread that writes every queue the socket did not take at once,
// as its peer reads, and closes the queues that stay full too long.
class SendThread {
public:
    static SendThread& Instance() {
        static SendThread one;
        return one;
    }

    ~SendThread() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        Wake();
        if (thread_.joinable()) thread_.join();
        sendThreadGone.store(true);
        if (wake_ >= 0) ::close(wake_);
    }

    void Add(std::shared_ptr<RoxSendQueue::State> state) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            queues_.push_back(std::move(state));
        }
        Wake();
    }

    void Wake() const {
        const uint64_t one = 1;
        if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    }

private:
    SendThread() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        thread_ = std::thread([this] { Run(); });
    }

    void Run() {
        std::vector<std::shared_ptr<RoxSendQueue::State>> queues;
        std::vector<pollfd> watched;
        std::vector<std::string> reports;
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_) return;
                queues = queues_;
            }
            const Clock::time_point now = Clock::now();
            const std::chrono::milliseconds stall(RoxLimits::GetSendStallMs());
            Clock::time_point next = Clock::time_point::max();
            watched.assign(1, pollfd{wake_, POLLIN, 0});
            for (const std::shared_ptr<RoxSendQueue::State>& state : queues) {
                std::lock_guard<std::mutex> hold(state->lock);
                if (state->full && now - state->fullSince >= stall) {
                    state->CloseForPeer(std::to_string(state->bytes) + " bytes waited to be sent for more than " +
                                        std::to_string(stall.count()) + " ms");
                }
                if (!state->report.empty()) reports.push_back(std::exchange(state->report, {}));
                if (state->full) next = std::min(next, state->fullSince + stall);
                if (state->chunks.empty() || state->fd < 0) {
                    // Unlisted under its lock, so a write that lists it
                    // again is never lost.
                    state->listed = false;
                    std::lock_guard<std::mutex> list(lock_);
                    std::erase(queues_, state);
                }
                watched.push_back(pollfd{state->listed ? state->fd : -1, POLLOUT, 0});
            }
            for (const std::string& report : reports) tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, report);
            reports.clear();
            int timeout = -1;
            if (next != Clock::time_point::max()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
            }
            const int ready = ::poll(watched.data(), watched.size(), timeout);
            if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ready <= 0) continue;
            if (watched[0].revents != 0) {
                uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
            }
            for (size_t i = 1; i < watched.size(); ++i) {
                if (watched[i].revents == 0) continue;
                RoxSendQueue::State& state = *queues[i - 1];
                std::lock_guard<std::mutex> hold(state.lock);
                // A queue changed since the poll began is looked at again.
                if (!state.listed || state.fd != watched[i].fd) continue;
                if (!state.SendQueued()) state.Fail();
            }
        }
    }

    const int wake_;
    std::mutex lock_;
    // guarded by lock_; the listed queues, each once. Lock order: a queue's
    // lock, then lock_.
    std::vector<std::shared_ptr<RoxSendQueue::State>> queues_;
    bool stopping_ = false;                                     // guarded by lock_
    std::thread thread_;
};

}  // namespace

RoxSendQueue::RoxSendQueue(int descriptor, std::string peer, Peer kind) : state_(std::make_shared<State>()) {
    state_->fd = descriptor;
    state_->peer = std::move(peer);
    state_->kind = kind;
}

RoxSendQueue::~RoxSendQueue() {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->owned) return;
    // Its owner closes the descriptor: the send thread must not touch it.
    state_->chunks.clear();
    state_->bytes = 0;
    state_->full = false;
    state_->failed = true;
    state_->fd = -1;
}

size_t RoxSendQueue::Write(const void* buffer, size_t n) {
    State& s = *state_;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    bool add = false;
    bool wake = false;
    size_t taken = n;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.failed || s.closing || s.fd < 0) return 0;
        size_t sent = 0;
        while (s.chunks.empty() && sent < n) {
            const ssize_t got = ::send(s.fd, bytes + sent, n - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (got <= 0) {
                s.Fail();
                return sent;
            }
            sent += static_cast<size_t>(got);
        }
        if (sent == n) return n;
        const uint64_t rest = n - sent;
        const uint64_t bound = RoxLimits::GetSendQueueBytes();
        if (s.full && s.takenWhileFull + rest > bound) {
            s.CloseForPeer(std::to_string(s.bytes) + " bytes waited to be sent, and " + std::to_string(rest) +
                           " more came");
            taken = 0;
        } else if (sendThreadGone.load()) {
            s.Fail();
            taken = 0;
        } else {
            if (s.full) s.takenWhileFull += rest;
            s.chunks.emplace_back(bytes + sent, bytes + n);
            s.bytes += rest;
            if (!s.full && s.bytes >= bound) {
                // The send thread watches the time from now.
                s.full = true;
                s.fullSince = Clock::now();
                s.takenWhileFull = 0;
                wake = true;
            }
        }
        // Listed also when closed, so the send thread logs it.
        if (!s.listed) {
            s.listed = true;
            add = true;
        }
    }
    try {
        if (add) SendThread::Instance().Add(state_);
        else if (wake) SendThread::Instance().Wake();
    } catch (const std::system_error& failure) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        std::string("a connection is closed: no thread to send for it: ") + failure.what());
        std::lock_guard<std::mutex> hold(s.lock);
        s.listed = false;
        s.Fail();
        return 0;
    }
    return taken;
}

void RoxSendQueue::Close() {
    std::lock_guard<std::mutex> hold(state_->lock);
    State& s = *state_;
    if (s.failed || s.fd < 0) return;
    s.closing = true;
    // A reader blocked on the socket returns now; the peer still gets what
    // is queued.
    ::shutdown(s.fd, s.chunks.empty() ? SHUT_RDWR : SHUT_RD);
}

void RoxSendQueue::Detach(int descriptor) {
    std::lock_guard<std::mutex> hold(state_->lock);
    State& s = *state_;
    s.fd = descriptor;
    s.owned = true;
    if (s.failed || s.chunks.empty()) {
        if (!s.failed && s.fd >= 0) ::shutdown(s.fd, SHUT_RDWR);
        s.Release();
        return;
    }
    s.closing = true;
    ::shutdown(s.fd, SHUT_RD);
}

uint64_t RoxSendQueue::GetQueuedBytes() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->bytes;
}

bool RoxSendQueue::WasClosedForItsPeer() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->closedForPeer;
}
