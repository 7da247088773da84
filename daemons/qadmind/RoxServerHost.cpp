/*
 * Accepts client connections on one host thread and serves each on a thread of its own. Run loops
 * in WaitForConnection, which takes a handle from the broker, joins ended clients and passes the
 * handle to StartDispatchThread or destroys it. Terminate may come from another thread, so
 * brokerLock_ guards the broker and the stop flag, and clientsLock_ guards the client list.
 */
#include "daemons/qadmind/RoxServerHost.h"

#include "platform/tools/diagnostics.h"
#include "rox/RoxBroker.h"
#include "rox/RoxEnvironment.h"

#include <chrono>

namespace {

constexpr const char* kComponent = "qadmind";

}  // namespace

// If no environment can be made, the object still exists but stays inert: RegisterFactory and
// Listen return false, and CreateBroker does nothing.
RoxServerHost::RoxServerHost(std::string url, std::vector<std::string> offered, size_t mostClients)
    : url_(std::move(url)), offered_(std::move(offered)), mostClients_(mostClients) {
    environment_ = ROX_initialize(0);
    if (environment_) {
        server_ = ROX_registerSelfAsServer(environment_);
        std::vector<const char*> names;
        for (const std::string& name : offered_) names.push_back(name.c_str());
        (void)ROX_offerServices(environment_, names.data(), static_cast<uint32_t>(names.size()));
    }
}

// The order matters. Join comes before CloseClients because a running host thread could still add
// a client, and the environment goes last, after the dispatch threads have been joined.
RoxServerHost::~RoxServerHost() {
    Terminate();
    Join();
    CloseClients();
    if (environment_) {
        if (server_) (void)ROX_deregisterServer(environment_, server_);
        (void)ROX_destroy(environment_);
    }
}

bool RoxServerHost::RegisterFactory(const std::string& name, const RoxIfc& factory) {
    return environment_ && server_ && ROX_registerFactory(environment_, name.c_str(), &factory, server_) == 1;
}

bool RoxServerHost::Listen() {
    CreateBroker();
    std::lock_guard<std::mutex> hold(brokerLock_);
    return broker_ != nullptr;
}

void RoxServerHost::Terminate() {
    DaemonWorker::Terminate();
    {
        std::lock_guard<std::mutex> hold(brokerLock_);
        // Set under the same lock that CreateBroker holds, so a broker either exists by now and is
        // stopped here, or is never made.
        stopping_ = true;
        if (broker_) (void)ROX_stopBroker(nullptr, broker_);
    }
    std::lock_guard<std::mutex> hold(clientsLock_);
    for (const std::unique_ptr<Client>& client : clients_) {
        // A handle that is not null is still alive: Dispatch clears it under this lock before
        // destroying it.
        if (client->handle) (void)ROX_closeConnection(client->handle);
    }
}

size_t RoxServerHost::CountClients() {
    std::lock_guard<std::mutex> hold(clientsLock_);
    size_t count = 0;
    for (const std::unique_ptr<Client>& client : clients_) count += client->done ? 0 : 1;
    return count;
}

void RoxServerHost::Run() {
    CreateBroker();
    bool hasBroker = false;
    {
        std::lock_guard<std::mutex> hold(brokerLock_);
        hasBroker = broker_ != nullptr;
    }
    if (!hasBroker) {
        // Reported once; the daemon stays up without listening until stopped.
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "cannot listen on " + url_);
        while (Sleep(std::chrono::hours(1))) {
        }
    }
    while (hasBroker && Wait()) WaitForConnection();
    // This thread alone adds clients, so once the loop has ended CloseClients sees the complete
    // list.
    DestroyBroker();
    CloseClients();
}

// Does nothing when a broker exists, so Run may call it again after Listen.
void RoxServerHost::CreateBroker() {
    std::lock_guard<std::mutex> hold(brokerLock_);
    if (broker_ || stopping_ || !environment_) return;
    broker_ = ROX_createBroker(environment_, url_.c_str(), 0);
}

void RoxServerHost::DestroyBroker() {
    RoxBroker* broker = nullptr;
    {
        std::lock_guard<std::mutex> hold(brokerLock_);
        broker = broker_;
        // Cleared under the lock, so a later Terminate finds null instead of a broker being
        // destroyed.
        broker_ = nullptr;
    }
    if (broker) (void)ROX_destroyBroker(nullptr, broker);
}

void RoxServerHost::WaitForConnection() {
    RoxBroker* broker = nullptr;
    {
        std::lock_guard<std::mutex> hold(brokerLock_);
        broker = broker_;
    }
    // Only this thread destroys the broker, so it outlives the wait.
    RoxEnvironment* handle = broker ? ROX_waitForRequest(nullptr, broker) : nullptr;
    // Ended threads are joined only here and at a stop, so the last ones may stay in the list
    // until the next connection; CountClients leaves them out.
    ReapClients();
    if (!handle) return;
    bool stopping = false;
    {
        std::lock_guard<std::mutex> hold(brokerLock_);
        stopping = stopping_;
    }
    // With the limit at 64, a connection arriving while 64 are being served is destroyed here, and
    // one arriving at 63 is served.
    if (stopping || CountClients() >= mostClients_) {
        (void)ROX_destroy(handle);
        return;
    }
    StartDispatchThread(handle);
}

void RoxServerHost::StartDispatchThread(RoxEnvironment* handle) {
    // Held until raw->thread is assigned. Dispatch takes this lock first, so the new thread cannot
    // mark itself done, and be joined, before its thread object is in place.
    std::lock_guard<std::mutex> hold(clientsLock_);
    auto client = std::make_unique<Client>();
    client->handle = handle;
    Client* raw = client.get();
    clients_.push_back(std::move(client));
    raw->thread = std::thread([this, raw] { Dispatch(raw); });
}

// Serves one client until its connection is gone, whether the client left or a stop closed it.
// Only this thread clears the handle, so the copy taken under the lock stays valid through the
// loop.
void RoxServerHost::Dispatch(Client* client) {
    RoxEnvironment* handle = nullptr;
    {
        std::lock_guard<std::mutex> hold(clientsLock_);
        handle = client->handle;
    }
    while (ROX_hasAnyConnection(handle)) (void)ROX_dispatch(handle, -1);
    {
        std::lock_guard<std::mutex> hold(clientsLock_);
        client->handle = nullptr;
        client->done = true;
    }
    (void)ROX_destroy(handle);
}

// Moves the ended clients out under the lock and joins them after releasing it, because a thread
// marked done may still be destroying its handle and others should not wait for that.
void RoxServerHost::ReapClients() {
    std::list<std::unique_ptr<Client>> ended;
    {
        std::lock_guard<std::mutex> hold(clientsLock_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if ((*it)->done) {
                ended.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::unique_ptr<Client>& client : ended) client->thread.join();
}

void RoxServerHost::CloseClients() {
    std::list<std::unique_ptr<Client>> all;
    {
        std::lock_guard<std::mutex> hold(clientsLock_);
        for (const std::unique_ptr<Client>& client : clients_) {
            if (client->handle) (void)ROX_closeConnection(client->handle);
        }
        // The clients move to a local list, which keeps the objects alive for their threads. The
        // joins must run without the lock, since Dispatch needs it to mark its end; joining under
        // it would deadlock.
        all.swap(clients_);
    }
    for (const std::unique_ptr<Client>& client : all) {
        if (client->thread.joinable()) client->thread.join();
    }
}
