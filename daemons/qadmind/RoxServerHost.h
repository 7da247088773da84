// The administration daemon's server: a runtime environment with its own
// server record, on which the object factories are registered, a broker
// listening on the daemon's URL, and one dispatch thread per accepted
// client connection.
//
// Invariants: the broker is made by Listen before the host thread starts
// (or by the host thread), and the host thread alone destroys it; a stop
// only tells the broker to give no more clients (so its waiting thread
// returns and destroys it). Every dispatch thread is tracked: a stop closes
// its connection and joins it before the environment goes, and a client
// handle is destroyed exactly once, by its own thread when the connection
// ended or by the host when it was never served.
#pragma once

#include "daemons/skeleton/DaemonWorker.h"
#include "rox/RoxIfc.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RoxBroker;
class RoxConnection;
class RoxEnvironment;

class RoxServerHost : public DaemonWorker {
public:
    // Clients served at once; a connection beyond them is closed at once.
    static constexpr size_t kMostClients = 64;

    // url: where the broker listens; offered: the only object names a
    // client may ask for.
    RoxServerHost(std::string url, std::vector<std::string> offered, size_t mostClients = kMostClients);
    // Joins the host thread and every dispatch thread, then deregisters the
    // server record and destroys the environment.
    ~RoxServerHost() override;

    // Registers factory (a local XFactory reference) under name on the
    // server record. False when the runtime refuses it.
    bool RegisterFactory(const std::string& name, const RoxIfc& factory);

    // Makes the broker listening on the URL, on the calling thread, before
    // the worker starts. False when it cannot listen.
    bool Listen();

    // Asks the host thread to end: the broker gives no more clients, and
    // every client connection is closed.
    void Terminate() override;

    // Client connections being served now (tests and diagnostics).
    size_t CountClients();

protected:
    void Run() override;

private:
    struct Client {
        RoxEnvironment* handle = nullptr;  // guarded by clientsLock_; null once destroyed
        bool done = false;                 // guarded by clientsLock_
        std::thread thread;
    };

    void CreateBroker();
    void DestroyBroker();
    void WaitForConnection();
    void StartDispatchThread(RoxEnvironment* handle);
    void Dispatch(Client* client);
    // Joins the threads of ended connections.
    void ReapClients();
    void CloseClients();

    const std::string url_;
    const std::vector<std::string> offered_;
    const size_t mostClients_;
    RoxEnvironment* environment_ = nullptr;
    RoxConnection* server_ = nullptr;

    std::mutex brokerLock_;
    RoxBroker* broker_ = nullptr;  // guarded by brokerLock_; made and destroyed by the host thread
    bool stopping_ = false;        // guarded by brokerLock_

    std::mutex clientsLock_;
    std::list<std::unique_ptr<Client>> clients_;  // guarded by clientsLock_
};
