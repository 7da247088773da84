// One party of the remote-object model: the servers it talks to (its
// connections, newest first), the factories through which objects are made
// by service name, the "self" connection through which it serves a peer,
// and the semaphore that tells dispatching threads that requests wait.
// Objects not found in its own tables or through its open connections are
// looked up in the server profile.
//
// Locking: lock_ guards the list, the registrations, the self connection
// and the log-on, and nothing else. It is never held across a remote call,
// a module load, a program start or a factory's making or release: a
// factory may call the environment from any thread. Whoever uses a
// connection or a factory outside the lock holds a reference to it (the
// connection by its shared owner, the factory by its count, taken under the
// lock), so a deregistration meanwhile only ends the use after it. A
// connection's use lock keeps its server from being opened or reset while
// one of its factories runs.
#pragma once

#include "platform/osl/mutex.h"
#include "platform/osl/semaphore.h"
#include "platform/osl/socket_wait.h"
#include "rox/RoxIfc.h"
#include "rox/RoxTypeInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RoxConnection;
class RoxSelfConnection;
class RoxStream;
struct Rik;
struct ROX_String;

// Entry 3 of a factory's method table: makes the object of name for key.
using RoxInstancedObjectMethod = int32_t (*)(void* object, ROX_String** name, RoxIfc* argument, const Rik* key,
                                             RoxIfc* out);

class RoxEnvironment {
public:
    // Option bits: dispatch one request at a time; connect to 127.0.0.1 only.
    static constexpr uint32_t kDispatchOne = 1;
    static constexpr uint32_t kLocalOnly = 2;

    explicit RoxEnvironment(uint32_t options);
    // Closes the self and idle connections, then deregisters every one.
    ~RoxEnvironment();
    RoxEnvironment(const RoxEnvironment&) = delete;
    RoxEnvironment& operator=(const RoxEnvironment&) = delete;

    // A new environment for a client of a broker: the template's options,
    // its self factories and servers; stream is attached to the new self.
    static std::unique_ptr<RoxEnvironment> Clone(RoxEnvironment& source, std::unique_ptr<RoxStream> stream);

    // A number no other connection or alias of the process has (never 0 or 1).
    static uint32_t NewIdentifier();

    uint32_t GetOptions() const { return options_; }
    osl::Semaphore& GetRequestSemaphore() { return requestSemaphore_; }

    RoxSelfConnection* RegisterSelfAsServer();
    // The connection for url, probed (opened, then closed again), or null.
    RoxConnection* RegisterServer(std::string_view url);
    int DeregisterServer(RoxConnection* connection);
    int RegisterFactory(const char* name, const RoxIfc* factory, RoxConnection* connection);
    // Removes the connection's registration under name, or all of them for
    // a null name, releasing their factories. 0.
    int DeregisterFactory(const char* name, RoxConnection* connection);
    // 1 when out received an acquired object of name for key.
    int CreateObject(RoxConnection* connection, const char* name, const Rik* key, RoxIfc* out);
    // CreateObject without a connection: registrations, then the open
    // connections, then the server profile. True when found.
    bool LookUp(const char* name, const Rik& key, RoxIfc* out);

    int HasAnyConnection();
    int IsRequestPending();
    int WaitForPendingRequest(int wait);
    int Dispatch(int wait);
    const char* GetLocalHostName();
    // The stream the self connection serves, or null.
    RoxStream* GetSocket();
    void EnterBlockMode(RoxConnection* connection, uint32_t argument);
    void LeaveBlockMode(RoxConnection* connection);
    void FlushBlock(RoxConnection* connection);

    // Limits what a served peer may ask for by name to names (clones take
    // the list over); an empty list leaves every name to the lookup.
    void SetOfferedServices(std::vector<std::string> names);
    bool IsOffered(std::string_view name) const;

    // Logs the user on through the system; the accepted user is the one
    // executable connections made from now on start their programs as.
    // 1 when accepted; otherwise 0 and no log-on.
    int Authenticate(const char* user, const char* password);
    std::string GetLogonUser() const;

    // Factories registered under name (tests and diagnostics): how many
    // registrations, and how many hold a factory.
    size_t CountRegistrations(std::string_view name, size_t* withFactory = nullptr) const;

private:
    struct Registration {
        std::shared_ptr<RoxConnection> connection;
        RoxIfc factory;  // empty while the connection's server is closed
    };
    using Registrations = std::multimap<std::string, Registration, std::less<>>;

    std::shared_ptr<RoxConnection> FindLocked(const RoxConnection* connection) const;
    std::shared_ptr<RoxConnection> MakeConnection(std::string_view url);
    // Releases the connection's factories, keeping the registrations; the
    // factories are returned for release outside the lock.
    void EmptyRegistrationsLocked(const RoxConnection* connection, std::vector<RoxIfc>& released);
    // Empties its registrations and resets it.
    void Close(const std::shared_ptr<RoxConnection>& connection);
    // Opens the connection's server again when the registration of name is
    // still empty; the factory acquired, or an empty one.
    RoxIfc TakeFactory(const std::shared_ptr<RoxConnection>& connection, const std::string& name);
    RoxIfc PeekFactoryLocked(const RoxConnection* connection, std::string_view name, bool* found) const;
    int CallFactory(const RoxIfc& factory, const char* name, const Rik& key, RoxIfc* out);
    bool ResolveThroughConnections(const char* name, const Rik& key, RoxIfc* out);
    bool ResolveThroughProfile(const char* name, const Rik& key, RoxIfc* out);
    std::shared_ptr<RoxConnection> FirstOpenConnection();
    std::vector<std::shared_ptr<RoxConnection>> Snapshot() const;

    const uint32_t options_;
    osl::Semaphore requestSemaphore_;
    // Ends a dispatching thread's wait on its lone connection when the
    // connections change.
    osl::SocketWait connectionsChanged_;
    mutable osl::Mutex lock_;
    std::vector<std::shared_ptr<RoxConnection>> connections_;  // newest first; guarded by lock_
    Registrations registrations_;                               // guarded by lock_
    std::shared_ptr<RoxSelfConnection> self_;                   // guarded by lock_
    std::string logonUser_;                                     // guarded by lock_
    std::vector<std::string> offered_;                          // guarded by lock_
};

ROX_EXPORT RoxEnvironment* ROX_initialize(uint32_t options);
ROX_EXPORT int ROX_destroy(RoxEnvironment* environment);
ROX_EXPORT int ROX_authenticate(RoxEnvironment* environment, const char* user, const char* password);
ROX_EXPORT RoxConnection* ROX_registerSelfAsServer(RoxEnvironment* environment);
ROX_EXPORT RoxConnection* ROX_registerServer(RoxEnvironment* environment, const char* url);
ROX_EXPORT int ROX_deregisterServer(RoxEnvironment* environment, RoxConnection* connection);
ROX_EXPORT int ROX_registerFactory(RoxEnvironment* environment, const char* name, const RoxIfc* factory,
                                   RoxConnection* connection);
ROX_EXPORT int ROX_deregisterFactory(RoxEnvironment* environment, const char* name, RoxConnection* connection);
ROX_EXPORT int ROX_createObject(RoxEnvironment* environment, RoxConnection* connection, const char* name,
                                const Rik* key, RoxIfc* out);
ROX_EXPORT int ROX_hasAnyConnection(RoxEnvironment* environment);
ROX_EXPORT int ROX_isRequestPending(RoxEnvironment* environment);
ROX_EXPORT int ROX_waitForPendingRequest(RoxEnvironment* environment, int wait);
ROX_EXPORT int ROX_dispatch(RoxEnvironment* environment, int wait);
ROX_EXPORT const char* ROX_getLocalHostName(RoxEnvironment* environment);
ROX_EXPORT void* ROX_getSocket(RoxEnvironment* environment);
ROX_EXPORT RoxEnvironment* ROX_enterBlockMode(RoxEnvironment* environment, RoxConnection* connection,
                                              uint32_t argument);
ROX_EXPORT RoxEnvironment* ROX_leaveBlockMode(RoxEnvironment* environment, RoxConnection* connection);
ROX_EXPORT RoxEnvironment* ROX_flushBlock(RoxEnvironment* environment, RoxConnection* connection);
// Closes the stream the environment's self connection serves, so a thread in
// ROX_dispatch on it returns 0. 1 when there was one to close.
ROX_EXPORT int ROX_closeConnection(RoxEnvironment* environment);
// The only names a served peer may ask the environment for (clones of it
// take the list over). 1, or 0 for a null environment or list.
ROX_EXPORT int ROX_offerServices(RoxEnvironment* environment, const char* const* names, uint32_t count);
// Always 0.
ROX_EXPORT RoxEnvironment* ROX_createClientEnvironment();
ROX_EXPORT int ROX_waitForClientConnect();
