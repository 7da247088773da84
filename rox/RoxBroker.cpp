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

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kNoUser = "nouser";
constexpr const char* kComponent = "RoxBroker";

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

RoxBroker::RoxBroker(RoxEnvironment& environment, RoxUrl url, uint32_t flags)
    : environment_(environment), url_(std::move(url)), flags_(flags) {}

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
        Admit(std::make_unique<RoxSocketStream>(std::move(socket)));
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
        if (error != 0) break;
        Admit(std::make_unique<RoxPipeStream>(std::move(socket)));
    }
    std::lock_guard<std::mutex> hold(lock_);
    acceptorDone_ = true;
    changed_.notify_all();
}

void RoxBroker::StartHandOver() {
    acceptorThread_ = std::thread([this] {
        const int descriptor = os2::TakeHandedSocket();
        if (descriptor >= 0) Admit(std::make_unique<RoxPipeStream>(osl::StreamSocket(descriptor)));
        std::lock_guard<std::mutex> hold(lock_);
        acceptorDone_ = true;
        changed_.notify_all();
    });
}

void RoxBroker::Admit(std::unique_ptr<RoxStream> stream) {
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] {
            size_t held = 0;
            for (const std::unique_ptr<Client>& client : clients_) {
                if (!client->taken && !client->failed) ++held;
            }
            return closing_ || held < kMaxHeldClients;
        });
        if (closing_) return;
        auto client = std::make_unique<Client>();
        client->raw = stream.get();
        client->stream = std::move(stream);
        Client* admitted = client.get();
        // Made under the lock, so whoever joins it finds it made.
        try {
            admitted->worker = std::thread([this, admitted] { Serve(admitted); });
        } catch (const std::system_error& failure) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            std::string("client not served: ") + failure.what());
            return;
        }
        clients_.push_back(std::move(client));
    }
    ReapFinished();
}

void RoxBroker::Serve(Client* client) {
    const bool answered = RoxTransport::AnswerHandshake(*client->stream);
    std::lock_guard<std::mutex> hold(lock_);
    client->failed = !answered || closing_;
    client->done = true;
    changed_.notify_all();
}

std::unique_ptr<RoxEnvironment> RoxBroker::Attach(std::unique_ptr<RoxStream> stream, bool& attached) {
    RoxStream* raw = stream.get();
    // The peer answers the attachment's own request in time or is dropped.
    osl::Timer limit([raw] { raw->Close(); });
    if (const int ms = RoxLimits::GetSilenceMs(); ms > 0) limit.Arm(std::chrono::milliseconds(ms));
    std::unique_ptr<RoxEnvironment> environment;
    try {
        environment = RoxEnvironment::Clone(environment_, std::move(stream));
    } catch (const ORoxException& failure) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        std::string("client not served: ") + failure.GetName());
    } catch (const std::exception& failure) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        std::string("client not served: ") + failure.what());
    }
    limit.Disarm();
    const RoxStream* served = environment ? environment->GetSocket() : nullptr;
    attached = served && served->IsUsable();
    return environment;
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
            for (const std::unique_ptr<Client>& client : clients_) {
                if (client->taken || client->failed) continue;
                held = true;
                if (client->done && !client->attaching) {
                    next = client.get();
                    break;
                }
            }
            if (!next) {
                if (acceptorDone_ && !held) break;
                changed_.wait(hold);
                continue;
            }
            next->attaching = true;
            std::unique_ptr<RoxStream> stream = std::move(next->stream);
            hold.unlock();
            bool attached = false;
            std::unique_ptr<RoxEnvironment> environment = Attach(std::move(stream), attached);
            hold.lock();
            next->attaching = false;
            if (attached && !closing_) {
                next->taken = true;
                taken = std::move(environment);
                break;
            }
            next->failed = true;
            // Its stream is the environment's: destroyed without the lock.
            hold.unlock();
            environment.reset();
            hold.lock();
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

int RoxBroker::CountWaiters() {
    std::lock_guard<std::mutex> hold(lock_);
    return waiters_;
}

void RoxBroker::Stop() {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    for (const std::unique_ptr<Client>& client : clients_) {
        if (!client->taken && !client->failed && client->raw) client->raw->Close();
    }
    changed_.notify_all();
}

RoxBroker::~RoxBroker() {
    Stop();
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
        for (const std::unique_ptr<Client>& client : clients_) {
            if (!client->taken && !client->failed && client->raw) client->raw->Close();
        }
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
