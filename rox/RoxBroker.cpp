#include "rox/RoxBroker.h"

#include "platform/os2/handed_socket.h"
#include "platform/osl/timer.h"
#include "platform/tools/diagnostics.h"
#include "rox/ORoxException.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxLastError.h"
#include "rox/RoxLimits.h"
#include "rox/RoxPipeStream.h"
#include "rox/RoxSocketStream.h"
#include "rox/RoxStream.h"
#include "rox/RoxTransport.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kNoUser = "nouser";
constexpr const char* kComponent = "RoxBroker";
// What every local pipe peer counts as: they all come from this machine.
constexpr const char* kPipeAddress = "local";
// Addresses whose drops are counted apart; beyond, they share one entry.
constexpr size_t kMaxDropReports = 1024;
constexpr const char* kOtherAddresses = "other addresses";
// The handshake record, the same length both ways.
constexpr uint64_t kHandshakeBytes = 12;
// The kernel's TCP times count in ticks of up to this much.
constexpr std::chrono::milliseconds kKernelTick{10};

}  // namespace

std::optional<osl::SocketAddress> RoxBroker::ListenAddress(const RoxUrl& url) {
    uint16_t port = kDefaultPort;
    if (!url.port.empty()) {
        const char* first = url.port.data();
        const char* last = first + url.port.size();
        const auto [end, error] = std::from_chars(first, last, port);
        if (error != std::errc() || end != last) return std::nullopt;
    }
    // Only a numeric host is bound as named; anything else stays on this
    // machine.
    osl::SocketAddress address = osl::SocketAddress::FromNumericHost(url.host, port);
    if (!address.IsValid()) address = osl::SocketAddress::FromNumericHost(kLoopback, port);
    return address;
}

RoxBroker::Client::~Client() {
    if (watch >= 0) ::close(watch);
}

void RoxBroker::Client::Shut() const {
    if (watch >= 0) ::shutdown(watch, SHUT_RDWR);
}

std::optional<std::chrono::steady_clock::time_point> RoxBroker::Client::OwingSince(
    std::chrono::steady_clock::time_point now) const {
    // The kernel's counts include bytes no thread has read yet: a peer that
    // answered waits for the server however slow the server is to look.
    tcp_info info{};
    socklen_t length = sizeof info;
    if (watch < 0 || ::getsockopt(watch, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_sent) + sizeof info.tcpi_bytes_sent) {
        return std::nullopt;
    }
    if (info.tcpi_bytes_received < kHandshakeBytes) return admitted;
    if (info.tcpi_bytes_sent < kHandshakeBytes) return std::nullopt;
    // Once its handshake is answered a live peer speaks after each thing
    // the server sends: it calls, and it answers the server's question.
    const bool silent =
        info.tcpi_bytes_received == kHandshakeBytes || info.tcpi_last_data_recv > info.tcpi_last_data_sent;
    if (!silent) return std::nullopt;
    // Those times are counted in ticks: taken a tick early.
    auto since = now - std::chrono::milliseconds(info.tcpi_last_data_sent) - kKernelTick;
    if (info.tcpi_bytes_received == kHandshakeBytes && handshaken) since = std::min(since, *handshaken);
    return since;
}

RoxBroker::RoxBroker(RoxEnvironment& environment, RoxUrl url, uint32_t flags)
    : environment_(environment), url_(std::move(url)), flags_(flags) {
    recheck_ = std::make_unique<osl::Timer>([this] {
        std::lock_guard<std::mutex> hold(lock_);
        StartWaitingLocked();
        const bool waiting = std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->waiting; });
        if (waiting && !closing_) recheck_->Arm(kAnswerPatience / 4);
    });
}

std::unique_ptr<RoxBroker> RoxBroker::Create(RoxEnvironment& environment, std::string_view url, uint32_t flags) {
    std::unique_ptr<RoxBroker> broker(new RoxBroker(environment, RoxUrl::Parse(url), flags));
    if (flags & kHandedSocket) {
        broker->StartHandOver();
        return broker;
    }
    bool started = false;
    switch (broker->url_.GetKind()) {
        case RoxUrl::kRemote:
            started = broker->StartTcp();
            break;
        case RoxUrl::kLocal:
            started = broker->StartPipe();
            break;
        default:
            break;
    }
    return started ? std::move(broker) : nullptr;
}

bool RoxBroker::StartTcp() {
    const std::optional<osl::SocketAddress> address = ListenAddress(url_);
    if (!address) return false;
    const int error = tcp_.Start(*address, kBacklog, [this](osl::StreamSocket socket, const osl::SocketAddress& peer) {
        // Refused peers leave no trace: the socket just closes.
        if ((flags_ & kLocalPeersOnly) && (!peer.IsValid() || peer.GetHostName() != kLoopback)) return;
        (void)socket.SetNoDelay(true);
        Admit(std::move(socket), true, peer.IsValid() ? peer.GetHostName() : std::string());
    });
    return error == 0;
}

bool RoxBroker::StartPipe() {
    pipeName_ = url_.host;
    pipeCheckUser_ = url_.port != kNoUser;
    if (pipe_.Create(pipeName_, pipeCheckUser_) != 0) return false;
    acceptorThread_ = std::thread([this] { PipeLoop(); });
    return true;
}

void RoxBroker::PipeLoop() {
    for (;;) {
        osl::StreamSocket socket;
        const int error = pipe_.Accept(socket);
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closing_) break;
        }
        if (error == EACCES) continue;  // another user's process
        if (osl::IsPassingShortage(error)) {
            // The client waits in the backlog until descriptors come back.
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait_for(hold, std::chrono::milliseconds(osl::TcpAcceptor::kPauseMs), [&] { return closing_; });
            continue;
        }
        if (error != 0) break;
        Admit(std::move(socket), false, kPipeAddress);
    }
    std::lock_guard<std::mutex> hold(lock_);
    acceptorDone_ = true;
    changed_.notify_all();
}

void RoxBroker::StartHandOver() {
    acceptorThread_ = std::thread([this] {
        const int descriptor = os2::TakeHandedSocket();
        if (descriptor >= 0) Admit(osl::StreamSocket(descriptor), false, kPipeAddress);
        std::lock_guard<std::mutex> hold(lock_);
        acceptorDone_ = true;
        changed_.notify_all();
    });
}

namespace {

// Whether the peer of a waiting client hung up, asked without reading.
bool HungUp(int watch) {
    pollfd state{watch, POLLRDHUP, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

bool RoxBroker::MakeSetUpRoomLocked(const Client& client) {
    // Clients are kept oldest first.
    const auto underWay = [](const Client& c) { return !c.done && !c.dropped && !c.waiting; };
    size_t inAll = 0;
    size_t fromHost = 0;
    std::map<std::string, size_t> counts;
    for (const std::unique_ptr<Client>& c : clients_) {
        if (!underWay(*c)) continue;
        ++inAll;
        ++counts[c->host];
        if (c->host == client.host) ++fromHost;
    }
    Client* closed = nullptr;
    size_t most = 0;
    if (fromHost >= kMaxSetUpsPerAddress) {
        // The oldest set-up of the address whose peer has owed the server
        // for kAnswerPatience: a peer that keeps up answers long before
        // (over local pipes, which show no counts, the oldest goes). None:
        // the new one waits, as no peer that keeps up is closed for it.
        most = fromHost;
        const auto now = std::chrono::steady_clock::now();
        for (const std::unique_ptr<Client>& c : clients_) {
            if (c->host != client.host || !underWay(*c)) continue;
            const auto since = c->tcp ? c->OwingSince(now) : std::optional(now - kAnswerPatience);
            if (since && now - *since >= kAnswerPatience) {
                closed = c.get();
                break;
            }
        }
        if (!closed) return false;
    } else if (inAll >= kMaxSetUps) {
        // One of the addresses that hold the most gives way, so no address
        // keeps another out: the oldest whose peer owes the server, else
        // the oldest.
        for (const auto& [address, count] : counts) most = std::max(most, count);
        Client* oldest = nullptr;
        for (const std::unique_ptr<Client>& c : clients_) {
            if (!underWay(*c) || counts[c->host] != most) continue;
            if (!oldest) oldest = c.get();
            if (c->OwingSince(std::chrono::steady_clock::now())) {
                closed = c.get();
                break;
            }
        }
        if (!closed) closed = oldest;
        if (!closed) return true;
    } else {
        return true;
    }
    closed->dropped = true;
    closed->Shut();
    ReportLocked(drops_, closed->host,
                 " closed in their set-up to make room (" + std::to_string(inAll) + " set-ups under way, " +
                     std::to_string(most) + " from that address)");
    return true;
}

void RoxBroker::StartLocked(Client* client) {
    client->waiting = false;
    // Made under the lock, so whoever joins it finds it made.
    try {
        client->worker = std::thread(
            [this, client, owned = std::move(client->pending)]() mutable { Serve(client, std::move(owned)); });
    } catch (const std::system_error& failure) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        std::string("client not served: ") + failure.what());
        client->Shut();
        client->done = true;
        client->failed = true;
    }
}

void RoxBroker::StartWaitingLocked() {
    if (closing_) return;
    // An address's clients start in the order they came.
    std::vector<const std::string*> full;
    for (const std::unique_ptr<Client>& c : clients_) {
        if (!c->waiting) continue;
        if (std::any_of(full.begin(), full.end(), [&](const std::string* host) { return *host == c->host; })) continue;
        if (MakeSetUpRoomLocked(*c)) {
            StartLocked(c.get());
        } else {
            full.push_back(&c->host);
        }
    }
}

void RoxBroker::CloseWaitingLocked(Client* client) {
    client->Shut();
    client->waiting = false;
    client->done = true;
    client->failed = true;
    changed_.notify_all();
}

void RoxBroker::BoundWaitingLocked(const std::string& host) {
    const auto count = [&](const std::string* address) {
        size_t n = 0;
        for (const std::unique_ptr<Client>& c : clients_) {
            if (c->waiting && (!address || c->host == *address)) ++n;
        }
        return n;
    };
    if (count(&host) <= kMaxWaitingPerAddress && count(nullptr) <= kMaxWaiting) return;
    // Those that gave up make room first.
    for (const std::unique_ptr<Client>& c : clients_) {
        if (c->waiting && HungUp(c->watch)) CloseWaitingLocked(c.get());
    }
    // Then the oldest waiting of the address, or past the limit in all of
    // the address with the most waiting, goes unserved.
    std::string address = host;
    size_t fromAddress = count(&host);
    if (fromAddress <= kMaxWaitingPerAddress) {
        if (count(nullptr) <= kMaxWaiting) return;
        std::map<std::string, size_t> counts;
        for (const std::unique_ptr<Client>& c : clients_) {
            if (c->waiting && ++counts[c->host] > fromAddress) {
                fromAddress = counts[c->host];
                address = c->host;
            }
        }
    }
    for (const std::unique_ptr<Client>& c : clients_) {
        if (!c->waiting || c->host != address) continue;
        CloseWaitingLocked(c.get());
        ReportLocked(drops_, address,
                     " closed while waiting for a set-up place (" + std::to_string(count(nullptr) + 1) +
                         " waiting, " + std::to_string(fromAddress) + " from that address)");
        return;
    }
}

void RoxBroker::ReportLocked(std::map<std::string, DropReport>& reports, const std::string& host,
                             const std::string& what) {
    const auto now = std::chrono::steady_clock::now();
    if (reports.size() >= kMaxDropReports && reports.find(host) == reports.end()) {
        std::erase_if(reports, [&](const auto& entry) { return now - entry.second.said >= kDropReportInterval; });
    }
    const bool counted = reports.size() < kMaxDropReports || reports.find(host) != reports.end();
    const auto [at, first] = reports.try_emplace(counted ? host : std::string(kOtherAddresses));
    DropReport& report = at->second;
    ++report.unsaid;
    if (!first && now - report.said < kDropReportInterval) return;
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                    std::to_string(report.unsaid) + " connection(s) from " + at->first + what);
    report.said = now;
    report.unsaid = 0;
}

void RoxBroker::Admit(osl::StreamSocket socket, bool tcp, const std::string& host) {
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Attached clients wait for a thread to take them; set-ups under
        // way never hold the acceptor up.
        changed_.wait(hold, [&] {
            size_t held = 0;
            for (const std::unique_ptr<Client>& client : clients_) {
                if (client->done && !client->taken && !client->failed) ++held;
            }
            return closing_ || held < kMaxHeldClients;
        });
        if (closing_) return;
        ++admitted_;
        auto client = std::make_unique<Client>();
        client->watch = ::fcntl(socket.Descriptor(), F_DUPFD_CLOEXEC, 0);
        if (client->watch < 0) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            std::string("client not served: ") + std::strerror(errno));
            return;
        }
        // What a client is sent never waits for it to read.
        if (tcp) {
            auto stream = std::make_unique<RoxSocketStream>(std::move(socket));
            stream->QueueSends();
            client->pending = std::move(stream);
        } else {
            auto stream = std::make_unique<RoxPipeStream>(std::move(socket));
            stream->QueueSends();
            client->pending = std::move(stream);
        }
        client->host = host;
        client->tcp = tcp;
        client->admitted = std::chrono::steady_clock::now();
        // It waits its turn behind those of its address that wait already.
        client->waiting = true;
        Client* admitted = client.get();
        clients_.push_back(std::move(client));
        StartWaitingLocked();
        if (admitted->waiting) {
            size_t inAll = 0;
            size_t fromHost = 0;
            for (const std::unique_ptr<Client>& c : clients_) {
                if (!c->waiting) continue;
                ++inAll;
                if (c->host == host) ++fromHost;
            }
            ReportLocked(waits_, host,
                         " wait for a set-up place: none from there has owed the server long (" +
                             std::to_string(inAll) + " waiting, " + std::to_string(fromHost) + " from that address)");
            BoundWaitingLocked(host);
            // Set-ups whose peers go silent give way once they owed long
            // enough, though no newer connection comes.
            if (!recheck_->IsArmed()) recheck_->Arm(kAnswerPatience / 4);
        }
    }
    ReapFinished();
}

void RoxBroker::Serve(Client* client, std::unique_ptr<RoxStream> stream) {
    std::unique_ptr<RoxEnvironment> environment;
    {
        // The set-up as a whole has the silence limit, from now on: a peer
        // that sends a byte now and then is dropped as one that sends none.
        osl::Timer limit([client] { client->Shut(); });
        if (const int ms = RoxLimits::GetSilenceMs(); ms > 0) limit.Arm(std::chrono::milliseconds(ms));
        if (RoxTransport::AnswerHandshake(*stream)) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                client->handshaken = std::chrono::steady_clock::now();
            }
            environment = Attach(std::move(stream));
        }
        // Destroyed here: no close comes from it after this point.
    }
    const RoxStream* served = environment ? environment->GetSocket() : nullptr;
    const bool attached = served && served->IsUsable();
    std::unique_lock<std::mutex> hold(lock_);
    if (attached && !closing_) {
        client->environment = std::move(environment);
    } else {
        client->failed = true;
    }
    client->done = true;
    client->ready = std::chrono::steady_clock::now();
    // Its place is free for one that waits.
    StartWaitingLocked();
    changed_.notify_all();
    // What failed goes without the lock: Stop no longer touches it.
    hold.unlock();
    environment.reset();
    stream.reset();
}

std::unique_ptr<RoxEnvironment> RoxBroker::Attach(std::unique_ptr<RoxStream> stream) {
    try {
        return RoxEnvironment::Clone(environment_, std::move(stream));
    } catch (const ORoxException& failure) {
        const char* name = failure.GetName();
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        std::string("client not served: ") + (name ? name : "a runtime failure"));
    } catch (const std::exception& failure) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        std::string("client not served: ") + failure.what());
    }
    return nullptr;
}

void RoxBroker::ReapFinished() {
    std::list<std::unique_ptr<Client>> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if ((*it)->done && ((*it)->taken || (*it)->failed)) {
                gone.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (std::unique_ptr<Client>& client : gone) {
        if (client->worker.joinable()) client->worker.join();
    }
}

std::unique_ptr<RoxEnvironment> RoxBroker::WaitForRequest() {
    std::unique_ptr<RoxEnvironment> taken;
    {
        std::unique_lock<std::mutex> hold(lock_);
        ++waiters_;
        while (!closing_) {
            Client* next = nullptr;
            bool held = false;
            std::optional<std::chrono::steady_clock::time_point> wake;
            const auto now = std::chrono::steady_clock::now();
            for (const std::unique_ptr<Client>& client : clients_) {
                if (client->taken || client->failed) continue;
                held = true;
                if (client->done) {
                    next = client.get();
                    break;
                }
                // Clients keep their order while an attachment runs its
                // usual course; one slow in its set-up is passed by.
                if (!wake && client->handshaken && now < *client->handshaken + kAttachPatience) {
                    wake = *client->handshaken + kAttachPatience;
                }
            }
            // However many run before it, a ready client waits
            // kAttachPatience at most.
            if (next && wake && now < next->ready + kAttachPatience) {
                changed_.wait_until(hold, std::min(*wake, next->ready + kAttachPatience));
                continue;
            }
            if (next) {
                next->taken = true;
                taken = std::move(next->environment);
                break;
            }
            if (acceptorDone_ && !held) break;
            changed_.wait(hold);
        }
        // Room for the acceptor.
        changed_.notify_all();
    }
    ReapFinished();
    std::lock_guard<std::mutex> hold(lock_);
    --waiters_;
    changed_.notify_all();
    return taken;
}

uint64_t RoxBroker::CountAdmitted() {
    std::lock_guard<std::mutex> hold(lock_);
    return admitted_;
}

int RoxBroker::CountWaiters() {
    std::lock_guard<std::mutex> hold(lock_);
    return waiters_;
}

void RoxBroker::ShutClientsLocked() {
    for (const std::unique_ptr<Client>& client : clients_) {
        if (client->waiting) {
            CloseWaitingLocked(client.get());
        } else if (!client->taken && !client->failed) {
            client->Shut();
        }
    }
}

void RoxBroker::Stop() {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    ShutClientsLocked();
    changed_.notify_all();
}

RoxBroker::~RoxBroker() {
    Stop();
    // Its operation takes lock_: gone before anything it touches.
    recheck_.reset();
    tcp_.Stop();
    if (acceptorThread_.joinable()) {
        if (!pipeName_.empty()) {
            // The pipe acceptor waits for a client: this one wakes it.
            osl::StreamSocket wake;
            if (osl::LocalPipe::Open(pipeName_, pipeCheckUser_, wake) != 0) pipe_.Close();
            acceptorThread_.join();
        } else {
            acceptorThread_.join();
        }
    }
    pipe_.Close();
    std::list<std::unique_ptr<Client>> left;
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Clients admitted while the acceptor stopped are closed too.
        ShutClientsLocked();
        changed_.wait(hold, [&] {
            if (waiters_ > 0) return false;
            for (const std::unique_ptr<Client>& client : clients_) {
                if (!client->done) return false;
            }
            return true;
        });
        left.swap(clients_);
    }
    for (std::unique_ptr<Client>& client : left) {
        if (client->worker.joinable()) client->worker.join();
    }
}

ROX_EXPORT RoxBroker* ROX_createBroker(RoxEnvironment* environment, const char* url, uint32_t flags) {
    if (!environment || !url) return nullptr;
    return RoxLastError::Guarded<RoxBroker*>([&] { return RoxBroker::Create(*environment, url, flags).release(); });
}

ROX_EXPORT RoxEnvironment* ROX_waitForRequest(void*, RoxBroker* broker) {
    if (!broker) return nullptr;
    return RoxLastError::Guarded<RoxEnvironment*>([&] { return broker->WaitForRequest().release(); });
}

ROX_EXPORT int ROX_stopBroker(void*, RoxBroker* broker) {
    if (!broker) return 0;
    broker->Stop();
    return 1;
}

ROX_EXPORT int ROX_destroyBroker(void*, RoxBroker* broker) {
    if (!broker) return 0;
    delete broker;
    return 1;
}
