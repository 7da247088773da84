/*
 * Turns a service name into an object, opening or starting a server when needed, and hands waiting
 * requests to the connection that has them. RegisterFactory fills the registration table while a
 * server opens, Close empties the entries but keeps them, and CreateObject takes an empty entry as
 * the sign to open that server again. Where both locks are needed, a connection's use lock is
 * taken before lock_: shared to run a factory, exclusive to open, close or destroy. Factories
 * leave the table under lock_ and are released after it is dropped. Most ROX_ functions at the end
 * check for null and pass the call on.
 */
#include "rox/RoxEnvironment.h"

#include "platform/tools/diagnostics.h"
#include "rox/ORoxException.h"
#include "rox/ROX_String.h"
#include "rox/Rik.h"
#include "platform/os2/pam_logon.h"
#include "platform/osl/thread.h"
#include "rox/RoxConnection.h"
#include "rox/RoxConnectionEngine.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxExeConnection.h"
#include "rox/RoxLastError.h"
#include "rox/RoxModuleConnection.h"
#include "rox/RoxProgram.h"
#include "rox/RoxRemoteConnection.h"
#include "rox/RoxSelfConnection.h"
#include "rox/RoxServerProfile.h"
#include "rox/RoxStream.h"
#include "rox/RoxTransport.h"
#include "rox/RoxUrl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace {

// The longest a dispatcher looks for the next request before it sleeps: a
// client's next call often follows its last answer at once. As for replies,
// the semaphore spins only while that holds and the machine has room.
constexpr std::chrono::microseconds kRequestSpin{100};

// Lets a unique_ptr own a ROX_String, which has to go back through ROX_deleteString rather than
// delete.
struct StringDelete {
    void operator()(ROX_String* string) const { ROX_deleteString(string); }
};

// Releases the factories once no lock is held.
void ReleaseAll(const std::vector<RoxIfc>& factories) {
    for (const RoxIfc& factory : factories) RoxReleaseIfc(factory);
}

}  // namespace

RoxEnvironment::RoxEnvironment(uint32_t options) : options_(options) {}

// Works from the outside in: the self connection first, then the idle closed ones, then every
// connection is deregistered, and last the factories that no connection owned. DeregisterServer
// would find nothing to empty if the registrations were cleared first.
RoxEnvironment::~RoxEnvironment() {
    std::shared_ptr<RoxSelfConnection> self;
    {
        osl::Guard hold(lock_);
        // Only the self_ member is emptied here. The connection stays in connections_, so the
        // deregistering loop below still reaches it.
        self = self_;
        self_.reset();
    }
    if (self) Close(self);
    for (const std::shared_ptr<RoxConnection>& connection : Snapshot()) {
        if (connection->IsIdle() && !connection->IsOpen()) Close(connection);
    }
    // Loops over a copy because DeregisterServer erases from connections_, which would invalidate
    // an iterator into the list itself.
    for (const std::shared_ptr<RoxConnection>& connection : Snapshot()) (void)DeregisterServer(connection.get());
    std::vector<RoxIfc> released;
    {
        osl::Guard hold(lock_);
        // DeregisterServer has taken the entries of each connection with it, so what is left are
        // factories registered with a null connection.
        for (auto& [name, registration] : registrations_) {
            if (registration.factory.object) released.push_back(registration.factory);
        }
        registrations_.clear();
    }
    ReleaseAll(released);
}

// fetch_add gives the value before the addition, so the first caller gets 2 and the next 3. After
// 4294967295 the counter wraps to 0 and 1; the loop throws both away and goes on with 2.
uint32_t RoxEnvironment::NewIdentifier() {
    static std::atomic<uint32_t> next{2};
    for (;;) {
        const uint32_t identifier = next.fetch_add(1);
        if (identifier > 1) return identifier;
    }
}

// Copies what it needs under the source's lock, then builds the clone with that lock free, since
// registering a server opens it. The source's log-on is not carried over, and neither are
// factories of connections other than self: the servers register theirs anew when the clone probes
// them.
std::unique_ptr<RoxEnvironment> RoxEnvironment::Clone(RoxEnvironment& source, std::unique_ptr<RoxStream> stream) {
    auto made = std::make_unique<RoxEnvironment>(source.options_);
    bool hasSelf = false;
    std::vector<std::pair<std::string, RoxIfc>> selfFactories;
    std::vector<std::string> urls;
    {
        osl::Guard hold(source.lock_);
        hasSelf = source.self_ != nullptr;
        made->offered_ = source.offered_;
        for (const auto& [name, registration] : source.registrations_) {
            if (hasSelf && registration.connection == source.self_) selfFactories.emplace_back(name, registration.factory);
        }
        // Walks from oldest to newest because RegisterServer puts each connection at the front. A
        // source list of C, B, A gives the URLs A, B, C, and registering them in that order makes
        // C, B, A again.
        for (auto it = source.connections_.rbegin(); it != source.connections_.rend(); ++it) {
            if (!(*it)->IsSelf()) urls.push_back((*it)->GetUrl());
        }
        // Counted while the source still holds them.
        for (const auto& [name, factory] : selfFactories) RoxAcquireIfc(factory);
    }
    RoxSelfConnection* self = nullptr;
    if (hasSelf) {
        // Self is registered before the servers, so it ends up last in the clone's list, wherever
        // it stood in the source's.
        self = made->RegisterSelfAsServer();
        osl::Guard hold(made->lock_);
        for (const auto& [name, factory] : selfFactories) {
            // The count taken under the source's lock passes to this entry, so there is no second
            // acquire here.
            made->registrations_.emplace(name, Registration{made->self_, factory});
        }
    }
    // A server that cannot be opened is left out and the clone is still made.
    for (const std::string& url : urls) (void)made->RegisterServer(url);
    // Attached last, so that the factories and servers are in place before the peer's stream is
    // served.
    if (self) (void)self->Attach(std::move(stream));
    return made;
}

// The copy shares ownership, so callers can loop and make slow calls without lock_. A connection
// in it may be deregistered meanwhile: the object stays alive, but it may already have been
// destroyed as a server.
std::vector<std::shared_ptr<RoxConnection>> RoxEnvironment::Snapshot() const {
    osl::Guard hold(lock_);
    return connections_;
}

// Compares addresses and never looks into the object, so a pointer whose connection is already
// gone gives null. The caller holds lock_ and leaves with a shared owner that outlasts it.
std::shared_ptr<RoxConnection> RoxEnvironment::FindLocked(const RoxConnection* connection) const {
    for (const std::shared_ptr<RoxConnection>& known : connections_) {
        if (known.get() == connection) return known;
    }
    return nullptr;
}

// Only makes the object; opening and listing it are RegisterServer's work. GetLogonUser takes
// lock_, so this has to be called without it. An executable connection gets the user as it is now,
// and a later Authenticate does not change that connection.
std::shared_ptr<RoxConnection> RoxEnvironment::MakeConnection(std::string_view url) {
    const std::string text(url);
    switch (RoxUrl::Parse(url).GetKind()) {
        case RoxUrl::kModule:
            return std::make_shared<RoxModuleConnection>(*this, text);
        case RoxUrl::kExecutable:
            return std::make_shared<RoxExeConnection>(*this, text, GetLogonUser());
        case RoxUrl::kRemote:
        case RoxUrl::kLocal:
        case RoxUrl::kJava:
            return std::make_shared<RoxRemoteConnection>(*this, text);
        default:
            return nullptr;
    }
}

// Calling it again gives the same connection. The raw pointer stays good as long as the connection
// is registered, because the list and self_ own it.
RoxSelfConnection* RoxEnvironment::RegisterSelfAsServer() {
    osl::Guard hold(lock_);
    if (!self_) {
        self_ = std::make_shared<RoxSelfConnection>(*this);
        connections_.insert(connections_.begin(), self_);
        connectionsChanged_.Wake();
    }
    return self_.get();
}

// Makes a new connection on each call, even when the URL is already in the list;
// ResolveThroughProfile looks for an open one itself before it comes here.
RoxConnection* RoxEnvironment::RegisterServer(std::string_view url) {
    std::shared_ptr<RoxConnection> connection = MakeConnection(url);
    if (!connection) return nullptr;
    {
        osl::Guard hold(lock_);
        // Listed before it is opened: the server registers its factories while opening, and
        // RegisterFactory turns away a connection that is not in the list.
        connections_.insert(connections_.begin(), connection);
        connectionsChanged_.Wake();
    }
    bool opened = false;
    {
        // The scope ends this exclusive lock before the next step. DeregisterServer and Close both
        // take the same lock, and a shared_mutex cannot be locked twice by one thread.
        std::unique_lock<std::shared_mutex> use(connection->GetUseLock());
        opened = connection->Open();
    }
    if (!opened) {
        (void)DeregisterServer(connection.get());
        return nullptr;
    }
    // Probed: what it offers is recorded; it opens again when wanted.
    Close(connection);
    return connection.get();
}

// Nulls the factory but leaves the entry, so the table still knows which server offers the name.
// The counts move to released, and the caller gives them back after dropping lock_.
void RoxEnvironment::EmptyRegistrationsLocked(const RoxConnection* connection, std::vector<RoxIfc>& released) {
    for (auto& [name, registration] : registrations_) {
        if (registration.connection.get() == connection && registration.factory.object) {
            released.push_back(registration.factory);
            registration.factory = RoxIfc{nullptr, nullptr};
        }
    }
}

void RoxEnvironment::Close(const std::shared_ptr<RoxConnection>& connection) {
    // Emptying and resetting are one step for anyone who opens the server.
    std::unique_lock<std::shared_mutex> use(connection->GetUseLock());
    // Having the use lock exclusively means that no CallFactory on this connection is running,
    // since CreateObject holds it shared for the whole call.
    std::vector<RoxIfc> released;
    {
        osl::Guard hold(lock_);
        EmptyRegistrationsLocked(connection.get(), released);
    }
    ReleaseAll(released);
    (void)connection->Reset();
}

// Gives 1 for an unknown connection too, so deregistering twice does no harm. Once the entries are
// erased, new look-ups miss the server; calls already running are waited for further down.
int RoxEnvironment::DeregisterServer(RoxConnection* connection) {
    std::shared_ptr<RoxConnection> found;
    std::vector<RoxIfc> released;
    {
        osl::Guard hold(lock_);
        found = FindLocked(connection);
        if (!found) return 1;
        if (self_ == found) self_.reset();
        for (auto it = registrations_.begin(); it != registrations_.end();) {
            if (it->second.connection == found) {
                if (it->second.factory.object) released.push_back(it->second.factory);
                it = registrations_.erase(it);
            } else {
                ++it;
            }
        }
        // The find cannot miss: FindLocked saw the connection under this same hold of lock_.
        connections_.erase(std::find(connections_.begin(), connections_.end(), found));
        connectionsChanged_.Wake();
    }
    ReleaseAll(released);
    // Taken after lock_ is dropped, because a running factory may need lock_ before it can finish
    // and give up its shared hold. The lock lives in the connection, and found, declared earlier,
    // keeps that alive until the unlock is done.
    std::unique_lock<std::shared_mutex> use(found->GetUseLock());
    found->Destroy();
    return 1;
}

// One connection can fill a name once: a second factory for it gives 0 while the first is in
// place, but an entry emptied by Close is filled again. Different connections may each register
// the same name. A null connection makes an entry without an owner, and an unknown one is refused.
int RoxEnvironment::RegisterFactory(const char* name, const RoxIfc* factory, RoxConnection* connection) {
    if (!name || !factory || !factory->object || !factory->methodTable) return 0;
    // Counted before it is visible, so a concurrent removal cannot release
    // it first.
    RoxAcquireIfc(*factory);
    bool registered = false;
    {
        osl::Guard hold(lock_);
        std::shared_ptr<RoxConnection> owner = FindLocked(connection);
        if (owner || !connection) {
            auto [first, last] = registrations_.equal_range(std::string_view(name));
            auto it = std::find_if(first, last, [&](const auto& entry) { return entry.second.connection == owner; });
            if (it == last) {
                registrations_.emplace(name, Registration{owner, *factory});
                registered = true;
            } else if (!it->second.factory.object) {
                it->second.factory = *factory;
                registered = true;
            }
        }
    }
    // Gives back the early count when the table did not take the factory, outside lock_ like the
    // other releases.
    if (!registered) RoxReleaseIfc(*factory);
    return registered ? 1 : 0;
}

int RoxEnvironment::DeregisterFactory(const char* name, RoxConnection* connection) {
    // The caller's name says which registration goes: a look-up under the
    // empty name would miss every factory registered under a service name.
    std::vector<RoxIfc> released;
    {
        osl::Guard hold(lock_);
        for (auto it = registrations_.begin(); it != registrations_.end();) {
            // A null connection matches the entries that have no owner.
            if (it->second.connection.get() == connection && (!name || it->first == name)) {
                if (it->second.factory.object) released.push_back(it->second.factory);
                it = registrations_.erase(it);
            } else {
                ++it;
            }
        }
    }
    ReleaseAll(released);
    return 0;
}

// Tells two empty answers apart: found false means there is no such registration, while found true
// with a null object means that its server is closed. The count is not raised, so a caller who
// wants to use the factory must acquire it before letting go of lock_.
RoxIfc RoxEnvironment::PeekFactoryLocked(const RoxConnection* connection, std::string_view name,
                                         bool* found) const {
    auto [first, last] = registrations_.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (it->second.connection.get() == connection) {
            *found = true;
            return it->second.factory;
        }
    }
    *found = false;
    return RoxIfc{nullptr, nullptr};
}

// The caller must hold a count on factory and, when it has an owner, that connection's use lock,
// or the method table could go away during the call. On success out carries one count that belongs
// to the caller.
int RoxEnvironment::CallFactory(const RoxIfc& factory, const char* name, const Rik& key, RoxIfc* out) {
    std::unique_ptr<ROX_String, StringDelete> holder(ROX_newString(name));
    ROX_String* text = holder.get();
    RoxIfc argument{nullptr, nullptr};
    RoxIfc result{nullptr, nullptr};
    Rik wanted = key;
    const auto make = reinterpret_cast<RoxInstancedObjectMethod>(factory.methodTable[3]);
    const int32_t made = make(factory.object, &text, &argument, &wanted, &result);
    // The factory may have given the name handle another string.
    holder.release();
    // text is whatever the factory left in the handle. Freeing the string first passed in could
    // free one that the factory has already replaced.
    holder.reset(text);
    const bool given = made && result.object;
    // A result counts only when the method reports success and also gives an object. out gets a
    // count of its own before the one in result is released, so the object survives that release.
    if (given) {
        *out = result;
        RoxAcquireIfc(*out);
    }
    RoxReleaseIfc(result);
    RoxReleaseIfc(argument);
    // The factory's failure belongs to this creation: raised here, never
    // left pending for whatever this thread calls next.
    try {
        ROX_handleException(1);
    } catch (...) {
        // The caller sees an exception instead of a result, so the count already given to out is
        // taken back and out is emptied.
        if (given) {
            RoxReleaseIfc(*out);
            *out = RoxIfc{nullptr, nullptr};
        }
        throw;
    }
    return given ? 1 : 0;
}

// Asks the newest connection first and stops at the first answer other than kNotFound. Closed
// servers are passed over, not opened. The caller must not hold lock_, as Snapshot takes it.
bool RoxEnvironment::ResolveThroughConnections(const char* name, const Rik& key, RoxIfc* out) {
    for (const std::shared_ptr<RoxConnection>& connection : Snapshot()) {
        if (connection->IsSelf() || !connection->IsOpen()) continue;
        if (connection->Resolve(name, key, out) != RoxConnection::kNotFound) return true;
    }
    return false;
}

// The last resort of CreateObject, in growing cost: an open connection of the profile's URL, then
// registering that URL, then starting the server's program and trying to register again.
bool RoxEnvironment::ResolveThroughProfile(const char* name, const Rik& key, RoxIfc* out) {
    std::unique_ptr<RoxServerProfile> profile = RoxServerProfile::Open();
    if (!profile) return false;
    std::string url;
    if (!profile->ReadServerUrl(name, url)) return false;
    // A server of that URL registered before is used again.
    std::shared_ptr<RoxConnection> server;
    for (const std::shared_ptr<RoxConnection>& connection : Snapshot()) {
        if (!connection->IsSelf() && connection->GetUrl() == url && connection->IsOpen()) {
            server = connection;
            break;
        }
    }
    RoxConnection* registered = server ? server.get() : RegisterServer(url);
    if (!registered) {
        std::string executable;
        if (!profile->ReadServerExecutable(name, executable)) return false;
        // These values stand unless the profile sets others: one attempt, made after one second.
        int32_t retry = 0;
        int32_t timeout = 1;
        (void)profile->ReadServerRetry(name, retry);
        (void)profile->ReadServerTimeout(name, timeout);
        if (const std::error_code error = RoxProgram::StartServer(executable)) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "RoxEnvironment",
                            "server for " + std::string(name) + " not started: " + error.message());
            return false;
        }
        // Waits before each attempt to give the program time to come up, and makes retry + 1
        // attempts. With retry 2 and timeout 3 it tries after about 3, 6 and 9 seconds, plus the
        // time the attempts take; a negative retry makes none.
        for (int32_t attempt = 0; attempt <= retry && !registered; ++attempt) {
            osl::Thread::Wait(std::chrono::seconds(timeout));
            registered = RegisterServer(url);
        }
        if (!registered) return false;
    }
    {
        // RegisterServer gives a raw pointer, and another thread may deregister that connection at
        // once. Looking it up again yields a shared owner for the call to Resolve, or null.
        osl::Guard hold(lock_);
        server = FindLocked(registered);
    }
    return server && server->Resolve(name, key, out) != RoxConnection::kNotFound;
}

// With a connection given, that one is asked directly, and then only its own registrations count.
// If neither knows the name, the search still widens to the other open connections and the
// profile.
int RoxEnvironment::CreateObject(RoxConnection* connection, const char* name, const Rik* key, RoxIfc* out) {
    if (!name || !key || !out) return 0;
    std::shared_ptr<RoxConnection> given;
    if (connection) {
        {
            osl::Guard hold(lock_);
            given = FindLocked(connection);
        }
        if (!given) return 0;
        if (given->Resolve(name, *key, out) != RoxConnection::kNotFound) return 1;
    }
    std::shared_ptr<RoxConnection> owner;
    bool found = false;
    {
        osl::Guard hold(lock_);
        auto [first, last] = registrations_.equal_range(std::string_view(name));
        for (auto it = first; it != last; ++it) {
            if (given && it->second.connection != given) continue;
            // A registration whose server is open is taken before one that
            // would have to be opened.
            if (!found || it->second.factory.object) {
                // With entries A (empty) and B (filled), A is taken first, then replaced by B,
                // which ends the loop. If all are empty the first registered stays, as a multimap
                // keeps equal keys in order of insertion.
                owner = it->second.connection;
                found = true;
                if (it->second.factory.object) break;
            }
        }
    }
    if (!found) {
        if (ResolveThroughConnections(name, *key, out)) return 1;
        return ResolveThroughProfile(name, *key, out) ? 1 : 0;
    }
    const std::string service(name);
    // A second round only when the server, once opened, was closed again
    // before its factory could be used.
    for (int round = 0; round < 2; ++round) {
        {
            std::shared_lock<std::shared_mutex> use;
            // A factory without an owner has no server that could be closed under it, so the lock
            // then stays empty.
            if (owner) use = std::shared_lock<std::shared_mutex>(owner->GetUseLock());
            RoxIfc factory{nullptr, nullptr};
            {
                osl::Guard hold(lock_);
                bool present = false;
                // Looked up afresh, because the entry may have been emptied or removed between
                // choosing the owner and getting its use lock.
                factory = PeekFactoryLocked(owner.get(), service, &present);
                if (!present) return 0;
                RoxAcquireIfc(factory);
            }
            if (factory.object) {
                // Declared after the use lock, so it is destroyed first: the factory's count is
                // given back, even when CallFactory throws, while the server still cannot be
                // reset.
                struct Release {
                    RoxIfc factory;
                    ~Release() { RoxReleaseIfc(factory); }
                } release{factory};
                return CallFactory(factory, name, *key, out);
            }
        }
        // An empty entry without an owner has no server to open, so nothing could fill it.
        if (!owner) return 0;
        // The server registers its factories again when it opens.
        std::unique_lock<std::shared_mutex> use(owner->GetUseLock());
        // A shared hold cannot be turned into an exclusive one, so the first was dropped at the
        // end of its scope. Another thread may have opened the server in that gap, which is why
        // the entry is read again and Open is called only if it is still empty.
        bool present = false;
        RoxIfc factory{nullptr, nullptr};
        {
            osl::Guard hold(lock_);
            factory = PeekFactoryLocked(owner.get(), service, &present);
        }
        if (!present) return 0;
        if (!factory.object && !owner->Open()) return 0;
    }
    return 0;
}

bool RoxEnvironment::LookUp(const char* name, const Rik& key, RoxIfc* out) {
    return CreateObject(nullptr, name, &key, out) == 1;
}

// Counts the self connection as well, so an environment that only serves a peer has a connection
// too.
std::shared_ptr<RoxConnection> RoxEnvironment::FirstOpenConnection() {
    for (const std::shared_ptr<RoxConnection>& connection : Snapshot()) {
        if (connection->IsOpen()) return connection;
    }
    return nullptr;
}

int RoxEnvironment::HasAnyConnection() { return FirstOpenConnection() ? 1 : 0; }

// Takes a count and puts it back, so a true answer leaves the request for Dispatch to fetch.
int RoxEnvironment::IsRequestPending() {
    if (!requestSemaphore_.TryAcquire()) return 0;
    (void)requestSemaphore_.Post();
    return 1;
}

// Without an open connection it returns at once, even when asked to wait. The count it waited for
// is posted again, so the Dispatch that follows finds the request still announced.
int RoxEnvironment::WaitForPendingRequest(int wait) {
    if (!FirstOpenConnection()) return 0;
    if (wait) {
        requestSemaphore_.Acquire();
    } else if (!requestSemaphore_.TryAcquire()) {
        return 0;
    }
    (void)requestSemaphore_.Post();
    return 1;
}

// Gets a request in one of two ways: the thread reads it from the lone connection and runs it
// itself, or it takes a count from the semaphore and then looks for the connection that has
// something queued.
int RoxEnvironment::Dispatch(int wait) {
    if (!FirstOpenConnection()) return 0;
    if (wait) {
        // While nothing is queued, a thread dispatching for the one
        // connection there is reads its next request itself.
        for (;;) {
            if (requestSemaphore_.TryAcquire()) break;
            // Kept in a local for the whole round, since it is what keeps the connection alive
            // while ReadAndDispatch uses its engine. Any result other than kRan and kCannot starts
            // a new round, with the semaphore and the list looked at again.
            const std::vector<std::shared_ptr<RoxConnection>> all = Snapshot();
            RoxConnectionEngine* engine = all.size() == 1 ? all.front()->GetEngine() : nullptr;
            const RoxRequestEngine::Dispatched done =
                engine ? engine->ReadAndDispatch(connectionsChanged_) : RoxRequestEngine::Dispatched::kCannot;
            if (done == RoxRequestEngine::Dispatched::kRan) return 1;
            if (done == RoxRequestEngine::Dispatched::kCannot) {
                requestSemaphore_.Acquire(kRequestSpin);
                break;
            }
        }
    } else if (!requestSemaphore_.TryAcquire()) {
        return 0;
    }
    // The semaphore does not say whose request it announced, so the first connection with one
    // pending is served. If none has any, for instance because it was deregistered meanwhile, the
    // answer is 0.
    for (const std::shared_ptr<RoxConnection>& connection : Snapshot()) {
        if (!connection->IsRequestPending()) continue;
        return (options_ & kDispatchOne) ? connection->DispatchOne(wait != 0)
                                         : connection->DispatchPending(wait != 0);
    }
    return 0;
}

const char* RoxEnvironment::GetLocalHostName() {
    std::shared_ptr<RoxConnection> connection = FirstOpenConnection();
    return connection ? connection->GetLocalHostName() : nullptr;
}

// Null when there is no self connection, when it has no engine yet, or when the engine has no
// transport.
RoxStream* RoxEnvironment::GetSocket() {
    std::shared_ptr<RoxSelfConnection> self;
    {
        osl::Guard hold(lock_);
        self = self_;
    }
    RoxConnectionEngine* engine = self ? self->GetEngine() : nullptr;
    return engine && engine->GetTransport() ? engine->GetTransport()->GetStream() : nullptr;
}

// A given connection is used as it is, without a look at the list, so the caller must keep it
// registered during the call. Null means all connections, self included. LeaveBlockMode and
// FlushBlock follow the same rule.
void RoxEnvironment::EnterBlockMode(RoxConnection* connection, uint32_t argument) {
    if (connection) {
        connection->EnterBlockMode(argument);
        return;
    }
    for (const std::shared_ptr<RoxConnection>& each : Snapshot()) each->EnterBlockMode(argument);
}

void RoxEnvironment::LeaveBlockMode(RoxConnection* connection) {
    if (connection) {
        connection->LeaveBlockMode();
        return;
    }
    for (const std::shared_ptr<RoxConnection>& each : Snapshot()) each->LeaveBlockMode();
}

void RoxEnvironment::FlushBlock(RoxConnection* connection) {
    if (connection) {
        connection->FlushBlock();
        return;
    }
    for (const std::shared_ptr<RoxConnection>& each : Snapshot()) each->FlushBlock();
}

void RoxEnvironment::SetOfferedServices(std::vector<std::string> names) {
    osl::Guard hold(lock_);
    offered_ = std::move(names);
}

// Compares whole names, case included.
bool RoxEnvironment::IsOffered(std::string_view name) const {
    osl::Guard hold(lock_);
    return offered_.empty() || std::find(offered_.begin(), offered_.end(), name) != offered_.end();
}

int RoxEnvironment::Authenticate(const char* user, const char* password) {
    {
        // Cleared before the check, so a refused log-on does not leave the previous user in force.
        // The check itself runs without lock_, so other threads are not held up by it.
        osl::Guard hold(lock_);
        logonUser_.clear();
    }
    if (!user || !password) return 0;
    if (os2::CheckLogon(user, password) != os2::LogonResult::kAccepted) return 0;
    osl::Guard hold(lock_);
    logonUser_ = user;
    return 1;
}

std::string RoxEnvironment::GetLogonUser() const {
    osl::Guard hold(lock_);
    return logonUser_;
}

// With two connections registered under a name and one of them closed, it returns 2 and sets
// withFactory to 1.
size_t RoxEnvironment::CountRegistrations(std::string_view name, size_t* withFactory) const {
    osl::Guard hold(lock_);
    auto [first, last] = registrations_.equal_range(name);
    size_t count = 0, filled = 0;
    for (auto it = first; it != last; ++it, ++count) {
        if (it->second.factory.object) ++filled;
    }
    if (withFactory) *withFactory = filled;
    return count;
}

// The caller owns the result and ends it with ROX_destroy. Running out of memory gives null.
ROX_EXPORT RoxEnvironment* ROX_initialize(uint32_t options) {
    try {
        return std::make_unique<RoxEnvironment>(options).release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Takes ownership back and runs the destructor, so the pointer must not be used afterwards, nor
// the connection pointers obtained from it.
ROX_EXPORT int ROX_destroy(RoxEnvironment* environment) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] {
        std::unique_ptr<RoxEnvironment> owned(environment);
        owned.reset();
        return 1;
    });
}

ROX_EXPORT int ROX_authenticate(RoxEnvironment* environment, const char* user, const char* password) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->Authenticate(user, password); });
}

ROX_EXPORT RoxConnection* ROX_registerSelfAsServer(RoxEnvironment* environment) {
    if (!environment) return nullptr;
    // The lambda names its return type so that the self connection's pointer becomes a
    // RoxConnection pointer here.
    return RoxLastError::Guarded<RoxConnection*>([&]() -> RoxConnection* { return environment->RegisterSelfAsServer(); });
}

ROX_EXPORT RoxConnection* ROX_registerServer(RoxEnvironment* environment, const char* url) {
    if (!environment || !url) return nullptr;
    return RoxLastError::Guarded<RoxConnection*>([&] { return environment->RegisterServer(url); });
}

ROX_EXPORT int ROX_deregisterServer(RoxEnvironment* environment, RoxConnection* connection) {
    if (!environment || !connection) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->DeregisterServer(connection); });
}

ROX_EXPORT int ROX_registerFactory(RoxEnvironment* environment, const char* name, const RoxIfc* factory,
                                   RoxConnection* connection) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->RegisterFactory(name, factory, connection); });
}

// Refuses a null connection, so factories registered without one cannot be removed through this
// call; they stay until the environment ends.
ROX_EXPORT int ROX_deregisterFactory(RoxEnvironment* environment, const char* name, RoxConnection* connection) {
    if (!environment || !connection) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->DeregisterFactory(name, connection); });
}

ROX_EXPORT int ROX_createObject(RoxEnvironment* environment, RoxConnection* connection, const char* name,
                                const Rik* key, RoxIfc* out) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->CreateObject(connection, name, key, out); });
}

ROX_EXPORT int ROX_hasAnyConnection(RoxEnvironment* environment) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->HasAnyConnection(); });
}

ROX_EXPORT int ROX_isRequestPending(RoxEnvironment* environment) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->IsRequestPending(); });
}

ROX_EXPORT int ROX_waitForPendingRequest(RoxEnvironment* environment, int wait) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->WaitForPendingRequest(wait); });
}

ROX_EXPORT int ROX_dispatch(RoxEnvironment* environment, int wait) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] { return environment->Dispatch(wait); });
}

ROX_EXPORT const char* ROX_getLocalHostName(RoxEnvironment* environment) {
    if (!environment) return nullptr;
    return RoxLastError::Guarded<const char*>([&] { return environment->GetLocalHostName(); });
}

// The pointer is the address of the RoxStream object, not a system socket handle, and can only be
// turned back into a RoxStream pointer.
ROX_EXPORT void* ROX_getSocket(RoxEnvironment* environment) {
    if (!environment) return nullptr;
    return RoxLastError::Guarded<void*>([&]() -> void* { return environment->GetSocket(); });
}

// Returns the environment itself as the sign of success, as the next two functions do.
ROX_EXPORT RoxEnvironment* ROX_enterBlockMode(RoxEnvironment* environment, RoxConnection* connection,
                                              uint32_t argument) {
    if (!environment) return nullptr;
    return RoxLastError::Guarded<RoxEnvironment*>([&] {
        environment->EnterBlockMode(connection, argument);
        return environment;
    });
}

ROX_EXPORT RoxEnvironment* ROX_leaveBlockMode(RoxEnvironment* environment, RoxConnection* connection) {
    if (!environment) return nullptr;
    return RoxLastError::Guarded<RoxEnvironment*>([&] {
        environment->LeaveBlockMode(connection);
        return environment;
    });
}

ROX_EXPORT RoxEnvironment* ROX_flushBlock(RoxEnvironment* environment, RoxConnection* connection) {
    if (!environment) return nullptr;
    return RoxLastError::Guarded<RoxEnvironment*>([&] {
        environment->FlushBlock(connection);
        return environment;
    });
}

// Closes the environment's stream; 1 when there was one.
ROX_EXPORT int ROX_closeConnection(RoxEnvironment* environment) {
    if (!environment) return 0;
    return RoxLastError::Guarded<int>([&] {
        // Closes the stream only: the self connection stays registered and keeps its factories.
        RoxStream* stream = environment->GetSocket();
        if (!stream) return 0;
        stream->Close();
        return 1;
    });
}

// The services a peer may create here, replacing the list before.
ROX_EXPORT int ROX_offerServices(RoxEnvironment* environment, const char* const* names, uint32_t count) {
    // A null list is accepted with a count of 0, which sets an empty list and so lifts the limit.
    if (!environment || (!names && count > 0)) return 0;
    return RoxLastError::Guarded<int>([&] {
        std::vector<std::string> offered;
        for (uint32_t i = 0; i < count; ++i) {
            if (names[i]) offered.emplace_back(names[i]);
        }
        environment->SetOfferedServices(std::move(offered));
        return 1;
    });
}

// Kept for callers built against them; they do nothing.
ROX_EXPORT RoxEnvironment* ROX_createClientEnvironment() { return nullptr; }
ROX_EXPORT int ROX_waitForClientConnect() { return 0; }
