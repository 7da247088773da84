#include "rox/binding/remote_offer.h"

#include <utility>

#include "rox/binding/remote_connection.h"
#include "rox/binding/remote_stub.h"
#include "rox/binding/remote_value.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/served_peer.h"
#include "platform/binding/service_manager.h"
#include "rox/RoxBroker.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxLimits.h"
#include "rox/RoxSelfConnection.h"
#include "rox/RoxStream.h"
#include "rox/XFactory.h"
#include "platform/tools/diagnostics.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace binding {

// Gives an instance of a listed service, typed by its interface.
class RemoteOffer::Provider : public RemoteObject, public XInstanceProvider {
public:
    explicit Provider(std::vector<Service> services) : services_(std::move(services)) {}

    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == keys::kXInstanceProvider) {
            out.Set(static_cast<XInstanceProvider*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    Reference<XInterface> getInstance(const UString& name) override {
        Any found = Lookup(name);
        Reference<XInterface> object;
        (void)found.GetInterface(object);
        return object;
    }
    // The instance as an any of its listed interface; an empty reference
    // for a name not listed.
    Any Lookup(const UString& name) const {
        Any result;
        for (const Service& service : services_) {
            if (service.name == name) {
                result.SetInterface(ServiceManager::Instance().CreateInstance(name), service.type);
                return result;
            }
        }
        result.SetInterface({}, XInterfaceType());
        return result;
    }

private:
    const std::vector<Service> services_;
};

namespace {

// The host of a runtime URL ("rox://host:port"); an IPv6 host keeps its
// brackets. Anything else comes back as it is.
std::string PeerHostOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    if (!url.empty() && url.front() == '[') {
        const size_t close = url.find(']');
        return std::string(close == std::string_view::npos ? url : url.substr(0, close + 1));
    }
    return std::string(url.substr(0, url.rfind(':')));
}

// The stub side of the provider: method 0 is getInstance.
class ProviderStubType : public InterfaceTypeDescription {
public:
    ProviderStubType() : InterfaceTypeDescription(XInstanceProviderType()->Name(), keys::kXInstanceProvider) {}

    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& arguments) const override;
};

}  // namespace

// The runtime factory that makes the provider's adapter for a peer.
class RemoteOffer::ProviderFactory : public XFactory {
public:
    ProviderFactory(RemoteOffer* offer, Reference<binding::XInterface> provider)
        : offer_(offer), provider_(std::move(provider)) {}

    int32_t queryInterface(const Rik*, RoxIfc*) override { return 0; }
    // Owned by the offer, which outlives every registration.
    int32_t acquire() override { return 1; }
    int32_t release() override { return 1; }
    int32_t instancedObject(ROX_String*& name, RoxIfc*, const Rik*, RoxIfc* out) override {
        if (std::strcmp(ROX_getString(name), RemoteConnection::kProviderName) != 0) return 0;
        offer_->ProviderReached();
        static const ProviderStubType type;
        RoxReleaseIfc(*out);
        *out = RemoteStub::Offer(provider_, &type);
        return 1;
    }

    RoxIfc Ifc() { return RoxIfc{static_cast<::XInterface*>(this), RoxXFactoryLocalTable()}; }

private:
    RemoteOffer* const offer_;
    const Reference<binding::XInterface> provider_;
};

void ProviderStubType::InvokeMethod(Any& result, XInterface* target, uint32_t method,
                                    const Sequence& arguments) const {
    result.Clear();
    UString name;
    if (method != 0 || arguments.Length() != 1 || !arguments.Element<Any>(0).GetString(name)) return;
    // Only the offer's provider is ever served with this type.
    const auto* provider = dynamic_cast<RemoteOffer::Provider*>(target);
    if (provider) result = provider->Lookup(name);
}

RemoteOffer::RemoteOffer(std::vector<Service> services)
    : provider_(static_cast<XInstanceProvider*>(new Provider(std::move(services)))),
      factory_(std::make_unique<ProviderFactory>(this, provider_)),
      environment_(std::make_unique<RoxEnvironment>(0)) {}

std::unique_ptr<RemoteOffer> RemoteOffer::Start(std::string_view url, std::vector<Service> services) {
    RemoteValue::Register();
    RemoteStub::Register(XInstanceProviderType());
    std::unique_ptr<RemoteOffer> offer(new RemoteOffer(std::move(services)));
    RoxConnection* self = offer->environment_->RegisterSelfAsServer();
    const RoxIfc factory = offer->factory_->Ifc();
    if (!offer->environment_->RegisterFactory(RemoteConnection::kProviderName, &factory, self)) return nullptr;
    offer->environment_->SetOfferedServices({RemoteConnection::kProviderName});
    offer->broker_ = ROX_createBroker(offer->environment_.get(), std::string(url).c_str(), 0);
    if (!offer->broker_) return nullptr;
    offer->acceptor_ = std::thread([raw = offer.get()] { raw->Accept(); });
    offer->deadlines_ = std::thread([raw = offer.get()] { raw->EndLateLogins(); });
    return offer;
}

void RemoteOffer::SetAdmission(std::function<bool()> admit) {
    std::lock_guard<std::mutex> hold(lock_);
    admit_ = std::move(admit);
}

void RemoteOffer::SetClientEnded(std::function<void()> ended) {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = std::move(ended);
}

void RemoteOffer::SetMaxClients(size_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    maxClients_ = std::max<size_t>(count, 1);
}

void RemoteOffer::SetMaxSetUpClients(size_t count, size_t perAddress) {
    std::lock_guard<std::mutex> hold(lock_);
    maxSetUp_ = std::max<size_t>(count, 1);
    maxSetUpPerAddress_ = std::max<size_t>(perAddress, 1);
}

void RemoteOffer::SetLoginDeadline(std::chrono::milliseconds deadline) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        loginDeadline_ = std::max(deadline, std::chrono::milliseconds(0));
    }
    deadlineChanged_.notify_all();
}

void RemoteOffer::SetMaxQueuedBytes(uint64_t bytes) { RoxLimits::SetQueuedBytes(bytes); }

void RemoteOffer::SetSendQueue(uint64_t bytes, std::chrono::milliseconds stall) {
    RoxLimits::SetSendQueueBytes(bytes);
    RoxLimits::SetSendStallMs(static_cast<int>(stall.count()));
}

void RemoteOffer::SetMaxHeldBytes(uint64_t bytes) { RoxLimits::SetHeldBytes(bytes); }

uint16_t RemoteOffer::GetPort() const { return broker_ ? broker_->GetBoundAddress().Port() : 0; }

thread_local RemoteOffer::Client* RemoteOffer::tServing_ = nullptr;

void RemoteOffer::ProviderReached() {
    // Told under the environment's registry lock: no lock_ here, which is
    // taken before that one elsewhere.
    if (tServing_ != nullptr) tServing_->reached = true;
}

void RemoteOffer::Finish(Aftermath& after) {
    for (const auto& [client, stream] : after.closing) stream->Close();
    if (!after.closing.empty()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (const auto& [client, stream] : after.closing) --client->closers;
        }
        closed_.notify_all();
    }
    for (RoxEnvironment* environment : after.ended) ROX_destroy(environment);
    for (const std::string& warning : after.warnings) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "remote offer", warning);
    }
    after = Aftermath();
}

void RemoteOffer::ShutLocked(Client* client, Aftermath& after) {
    if (client->environment == nullptr) return;
    if (RoxStream* stream = client->environment->GetSocket()) {
        // Its thread keeps the environment until the stream is closed.
        ++client->closers;
        after.closing.emplace_back(client, stream);
    }
}

void RemoteOffer::CloseLocked(Client* client, Aftermath& after) {
    client->closing = true;
    client->shut = true;
    if (client->waiting) {
        // No thread serves it: it ends here.
        client->waiting = false;
        --waiting_;
        after.ended.push_back(client->environment);
        client->environment = nullptr;
        client->done = true;
        return;
    }
    ShutLocked(client, after);
}

namespace {

// The addresses of clients, each with how many of them match, most first
// (ties in the order the addresses came).
template <class Clients, class Match>
std::vector<std::pair<std::string, size_t>> CountByAddress(const Clients& clients, Match match) {
    std::vector<std::pair<std::string, size_t>> counts;
    for (const auto& c : clients) {
        if (!match(*c)) continue;
        auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == c->host; });
        if (at == counts.end()) counts.emplace_back(c->host, 1);
        else ++at->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    return counts;
}

size_t CountOf(const std::vector<std::pair<std::string, size_t>>& counts, const std::string& host) {
    auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == host; });
    return at == counts.end() ? 0 : at->second;
}

// Whether the peer of environment hung up, asked without reading.
bool HungUp(RoxEnvironment* environment) {
    RoxStream* stream = environment != nullptr ? environment->GetSocket() : nullptr;
    if (stream == nullptr || stream->GetState() == RoxStream::kClosed) return true;
    const int fd = stream->GetWaitHandle();
    if (fd < 0) return false;
    pollfd state{fd, POLLRDHUP, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

size_t Total(const std::vector<std::pair<std::string, size_t>>& counts) {
    size_t total = 0;
    for (const auto& e : counts) total += e.second;
    return total;
}

}  // namespace

bool RemoteOffer::HoldsSetUpPlace(const Client& client) {
    return !client.loggedIn && !client.closing && !client.done && !client.failing && !client.waiting;
}

bool RemoteOffer::MakeSetUpRoomLocked(const std::string& host, Aftermath& after) {
    // The client of address that may give way, by what it has sent: a
    // failed login; calls that never asked for the provider, which a
    // login's client asks for first; nothing, once half the address's
    // places went to newer clients; the provider, once all its other places
    // did; those two only past the fresh patience. The oldest of a kind goes
    // first. A login being checked may carry the right password and stays;
    // so does a fresh client, as likely a login as the new one: newer
    // arrivals alone, which come as fast as failures are answered, never
    // make it go. Clients are kept in the order they came.
    enum Kind { kGuessed, kStray, kSilent, kReached, kNoKind };
    const Clock::time_point now = Clock::now();
    const auto victim = [&](const std::string& address) -> Client* {
        const size_t silentGrace = std::max<size_t>(maxSetUpPerAddress_ / 2, 1);
        const size_t reachedGrace = std::max<size_t>(maxSetUpPerAddress_ - 1, 1);
        Client* going = nullptr;
        Kind goingKind = kNoKind;
        size_t newer = 0;  // of address, behind the one looked at
        for (auto at = clients_.rbegin(); at != clients_.rend(); ++at) {
            Client& c = **at;
            if (!HoldsSetUpPlace(c) || c.host != address) continue;
            if (!c.answering) {
                const Kind kind = c.guessed ? kGuessed : c.reached ? kReached : c.called ? kStray : kSilent;
                const bool fresh = now - c.started < kFreshPatience;
                const bool may = kind == kGuessed || kind == kStray ||
                                 (kind == kSilent && !fresh && newer >= silentGrace) ||
                                 (kind == kReached && !fresh && newer >= reachedGrace);
                // Walking from the newest, the last found of a kind is its oldest.
                if (may && kind <= goingKind) {
                    going = &c;
                    goingKind = kind;
                }
            }
            ++newer;
        }
        return going;
    };
    const auto counts = CountByAddress(clients_, HoldsSetUpPlace);
    const size_t inAll = Total(counts);
    const size_t fromHost = CountOf(counts, host);
    Client* going = nullptr;
    if (fromHost >= maxSetUpPerAddress_) {
        going = victim(host);
    } else if (inAll >= maxSetUp_) {
        // The address that holds the most places, of those that can, gives one up.
        for (const auto& [address, count] : counts) {
            if ((going = victim(address)) != nullptr) break;
        }
    } else {
        evicting_ = false;
        return true;
    }
    if (going == nullptr) return false;
    if (!evicting_) {
        after.warnings.push_back("a connection not logged in is closed to make room for a new one from " + host +
                                 " (" + std::to_string(inAll) + " not logged in, " + std::to_string(fromHost) +
                                 " from that address)");
    }
    evicting_ = true;
    CloseLocked(going, after);
    return true;
}

RemoteOffer::Clock::time_point RemoteOffer::NextFreshEndLocked() const {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (const std::unique_ptr<Client>& c : clients_) {
        // Those whose kind may go once they are no longer fresh.
        if (!HoldsSetUpPlace(*c) || c->answering || c->guessed || (c->called && !c->reached)) continue;
        const Clock::time_point end = c->started + kFreshPatience;
        if (end > now) next = std::min(next, end);
    }
    return next;
}

void RemoteOffer::StartLocked(Client* client, Aftermath& after) {
    // Held unread while it waited, it could send nothing: its patience starts now.
    client->started = Clock::now();
    try {
        client->thread = std::thread([this, client] { Serve(client); });
    } catch (const std::system_error& failure) {
        // No thread for it: it ends unserved, and nothing waits for it.
        after.warnings.push_back(std::string("a client is not served: ") + failure.what());
        client->closing = true;
        client->shut = true;
        after.ended.push_back(client->environment);
        client->environment = nullptr;
        client->done = true;
    }
}

void RemoteOffer::ServeWaitingLocked(Aftermath& after) {
    if (stopping_ || waiting_ == 0) return;
    for (const std::unique_ptr<Client>& c : clients_) {
        if (!c->waiting || !MakeSetUpRoomLocked(c->host, after)) continue;
        c->waiting = false;
        --waiting_;
        StartLocked(c.get(), after);
    }
}

bool RemoteOffer::MayWaitLocked(const std::string& host, Aftermath& after) {
    const auto isWaiting = [](const Client& c) { return c.waiting; };
    const auto fits = [&] {
        const auto counts = CountByAddress(clients_, isWaiting);
        return CountOf(counts, host) < maxSetUpPerAddress_ && Total(counts) < maxSetUp_;
    };
    if (fits()) {
        displacing_ = false;
        return true;
    }
    // Those that gave up waiting make room first.
    for (const std::unique_ptr<Client>& c : clients_) {
        if (c->waiting && HungUp(c->environment)) CloseLocked(c.get(), after);
    }
    if (fits()) return true;
    // Then the oldest waiting one of host, or of the address waiting with
    // the most: the newest is as likely a login, and a flood that keeps
    // coming would otherwise shut out every client of its address that
    // comes after it.
    const auto counts = CountByAddress(clients_, isWaiting);
    if (counts.empty()) return false;
    const std::string& address = CountOf(counts, host) >= maxSetUpPerAddress_ ? host : counts.front().first;
    for (const std::unique_ptr<Client>& c : clients_) {
        if (!c->waiting || c->host != address) continue;
        if (!displacing_) {
            after.warnings.push_back("a connection from " + address + " waiting for a place is closed for a newer one from " +
                                     host + ": as many as there are places wait already");
        }
        displacing_ = true;
        CloseLocked(c.get(), after);
        return fits();
    }
    return false;
}

void RemoteOffer::LoginFailedLocked(Client* client, Aftermath& after) {
    if (client->loggedIn || client->closing) return;
    client->failing = true;
    client->guessed = true;
    client->failed = Clock::now();
    const auto waiting = [](const Client& c) { return c.failing && !c.closing && !c.done; };
    const auto counts = CountByAddress(clients_, waiting);
    std::string address;
    if (CountOf(counts, client->host) > maxSetUpPerAddress_) address = client->host;
    else if (Total(counts) > maxSetUp_) address = counts.front().first;
    if (address.empty()) {
        droppingFailures_ = false;
        // Its place is free for one waiting.
        ServeWaitingLocked(after);
        return;
    }
    // The failure of that address told first goes untold: its guess was
    // checked and counted all the same.
    Client* first = nullptr;
    for (const std::unique_ptr<Client>& c : clients_) {
        if (waiting(*c) && c->host == address && (first == nullptr || c->failed < first->failed)) first = c.get();
    }
    if (first == nullptr) return;
    if (!droppingFailures_) {
        after.warnings.push_back("a connection waiting to hear of its failed login is closed for a newer failure from " +
                                 client->host + " (" + std::to_string(Total(counts)) + " waiting, " +
                                 std::to_string(CountOf(counts, client->host)) + " from that address)");
    }
    droppingFailures_ = true;
    CloseLocked(first, after);
    ServeWaitingLocked(after);
}

void RemoteOffer::FailureToldLocked(Client* client, Aftermath& after) {
    // Those waiting for a place come before a connection that has guessed.
    ServeWaitingLocked(after);
    client->failing = false;
    if (client->loggedIn || client->closing) return;
    const auto counts = CountByAddress(clients_, HoldsSetUpPlace);
    if (CountOf(counts, client->host) <= maxSetUpPerAddress_ && Total(counts) <= maxSetUp_) {
        closingGuessers_ = false;
        return;
    }
    if (!closingGuessers_) {
        after.warnings.push_back("a connection from " + client->host +
                                 " is closed once told of its failed login: the places for connections not logged "
                                 "in are taken");
    }
    closingGuessers_ = true;
    CloseLocked(client, after);
}

std::unique_ptr<RemoteOffer::Client> RemoteOffer::MakeClient(RoxEnvironment* environment, std::string host) {
    auto client = std::make_unique<Client>();
    client->environment = environment;
    client->host = std::move(host);
    client->attached = Clock::now();
    return client;
}

void RemoteOffer::Accept() {
    while (RoxEnvironment* served = ROX_waitForRequest(nullptr, broker_)) {
        std::vector<std::unique_ptr<Client>> ended;
        Aftermath after;
        const RoxStream* stream = served->GetSocket();
        const std::string host = stream != nullptr ? PeerHostOf(stream->GetPeerUrl()) : std::string();
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Clients that ended are dropped here, so a long-running offer
            // keeps only those it serves.
            auto firstEnded = std::stable_partition(clients_.begin(), clients_.end(),
                                                    [](const std::unique_ptr<Client>& c) { return !c->done; });
            std::move(firstEnded, clients_.end(), std::back_inserter(ended));
            clients_.erase(firstEnded, clients_.end());
            ServeWaitingLocked(after);
            const bool hostWaits = std::any_of(clients_.begin(), clients_.end(), [&](const std::unique_ptr<Client>& c) {
                return c->waiting && c->host == host;
            });
            if (admit_ && !admit_()) {
                after.ended.push_back(served);
            } else if (!hostWaits && MakeSetUpRoomLocked(host, after)) {
                queueing_ = false;
                turningAway_ = false;
                clients_.push_back(MakeClient(served, host));
                StartLocked(clients_.back().get(), after);
            } else if (MayWaitLocked(host, after)) {
                // Served when a place frees: the logins checked now may fail.
                if (!queueing_) {
                    after.warnings.push_back("a new connection from " + host +
                                             " waits for a place: every connection not logged in from there is "
                                             "having its login checked or has just come");
                }
                queueing_ = true;
                turningAway_ = false;
                clients_.push_back(MakeClient(served, host));
                clients_.back()->waiting = true;
                ++waiting_;
            } else {
                if (!turningAway_) {
                    after.warnings.push_back("a new connection from " + host +
                                             " is closed: as many as there are places wait for one already");
                }
                turningAway_ = true;
                after.ended.push_back(served);
            }
        }
        deadlineChanged_.notify_all();
        Finish(after);
        for (std::unique_ptr<Client>& client : ended) {
            if (client->thread.joinable()) client->thread.join();
        }
    }
}

bool RemoteOffer::LoggedIn(Client* client, bool administrator) {
    Aftermath after;
    bool in = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (client->loggedIn) return true;
        if (client->closing) return false;
        const size_t served = static_cast<size_t>(std::count_if(clients_.begin(), clients_.end(), [](const auto& c) {
            return c->loggedIn && !c->done;
        }));
        // Administrators have places of their own beyond the limit.
        if (served >= maxClients_ + (administrator ? kAdministratorPlaces : 0)) {
            // Said once for each run of refusals, so a flood does not flood
            // the log as well.
            if (!refusing_) {
                after.warnings.push_back("a client is refused: " + std::to_string(served) +
                                         " clients are served already, the most allowed");
            }
            refusing_ = true;
            // Its thread closes the connection once the refusal is answered.
            client->closing = true;
        } else {
            refusing_ = false;
            client->loggedIn = true;
            ServeWaitingLocked(after);
            in = true;
        }
    }
    Finish(after);
    return in;
}

bool RemoteOffer::Gone(Client* client) {
    RoxEnvironment* environment = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (client->closing || client->environment == nullptr) return true;
        environment = client->environment;
    }
    // Asked on the client's own thread, which alone ends its environment. A
    // peer that hung up shows in the socket's state, while that thread is
    // busy with the call.
    return HungUp(environment);
}

void RemoteOffer::EndLateLogins() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        Clock::time_point next = Clock::time_point::max();
        Aftermath after;
        if (loginDeadline_.count() > 0) {
            const Clock::time_point now = Clock::now();
            size_t closed = 0;
            for (const std::unique_ptr<Client>& c : clients_) {
                // A login being answered finishes first.
                if (c->loggedIn || c->closing || c->done || c->answering) continue;
                const Clock::time_point due = c->attached + loginDeadline_;
                if (due <= now) {
                    CloseLocked(c.get(), after);
                    ++closed;
                } else {
                    next = std::min(next, due);
                }
            }
            if (closed != 0) {
                ServeWaitingLocked(after);
                after.warnings.push_back(std::to_string(closed) + " connection(s) closed: no login within " +
                                         std::to_string(loginDeadline_.count()) + " ms");
            }
        }
        if (waiting_ != 0) {
            // A client past its fresh patience may give way to one waiting;
            // no other event need come for that.
            ServeWaitingLocked(after);
            if (waiting_ != 0) next = std::min(next, NextFreshEndLocked());
        }
        if (!after.closing.empty() || !after.ended.empty() || !after.warnings.empty()) {
            // The clients are looked at again once it is done.
            hold.unlock();
            Finish(after);
            hold.lock();
            continue;
        }
        if (next == Clock::time_point::max()) deadlineChanged_.wait(hold);
        else deadlineChanged_.wait_until(hold, next);
    }
}

void RemoteOffer::Serve(Client* client) {
    RoxEnvironment* served = client->environment;
    {
        // The client's calls run on this thread: they are told where it is,
        // and its login is counted here.
        ServedPeerHooks hooks;
        hooks.loggedIn = [this, client](bool administrator) { return LoggedIn(client, administrator); };
        hooks.refused = [this, client] {
            std::lock_guard<std::mutex> hold(lock_);
            // Its thread closes the connection once the refusal is answered.
            if (!client->loggedIn) client->closing = true;
        };
        hooks.answeringLogin = [this, client] {
            std::lock_guard<std::mutex> hold(lock_);
            client->answering = true;
        };
        hooks.loginFailed = [this, client] {
            Aftermath after;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (client->answering) LoginFailedLocked(client, after);
            }
            Finish(after);
        };
        hooks.gone = [this, client] { return Gone(client); };
        const ServedPeerScope peer(client->host, std::move(hooks));
        tServing_ = client;
        while (served->HasAnyConnection()) {
            const int ran = served->Dispatch(1);
            bool answered = false;
            Aftermath after;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (ran > 0) client->called = true;
                // The call has been answered: a login's answer has gone.
                answered = std::exchange(client->answering, false);
                if (client->failing) FailureToldLocked(client, after);
                // A refused login has had its answer: the connection goes.
                if (client->closing && !client->shut) CloseLocked(client, after);
                // A login answered or a connection closing may leave a place.
                ServeWaitingLocked(after);
            }
            // A deadline that passed while it was answered applies now.
            if (answered) deadlineChanged_.notify_all();
            Finish(after);
        }
    }
    std::function<void()> ended;
    {
        std::unique_lock<std::mutex> hold(lock_);
        // A thread closing the stream keeps the environment until it has.
        closed_.wait(hold, [client] { return client->closers == 0; });
        client->environment = nullptr;
        ended = ended_;
    }
    // The client's objects go with its environment.
    ROX_destroy(served);
    Aftermath after;
    {
        std::lock_guard<std::mutex> hold(lock_);
        tServing_ = nullptr;
        client->done = true;
        ServeWaitingLocked(after);
    }
    Finish(after);
    // Told once its place is free: a login that follows the word is served.
    if (ended) ended();
}

RemoteOffer::~RemoteOffer() {
    // The acceptor may be between two waits: it must be gone before the broker.
    if (broker_) broker_->Stop();
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    deadlineChanged_.notify_all();
    if (deadlines_.joinable()) deadlines_.join();
    if (broker_) ROX_destroyBroker(nullptr, broker_);
    std::vector<std::unique_ptr<Client>> clients;
    Aftermath after;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A client still served loses its connection and its thread ends.
        for (const std::unique_ptr<Client>& client : clients_) {
            if (client->waiting) CloseLocked(client.get(), after);
            else ShutLocked(client.get(), after);
        }
        clients.swap(clients_);
    }
    Finish(after);
    for (std::unique_ptr<Client>& client : clients) {
        if (client->thread.joinable()) client->thread.join();
    }
}

}  // namespace binding
