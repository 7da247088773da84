// One server an environment talks to, or the peer it serves ("self"): the
// operations the environment runs on every kind of connection, in the
// order of the connection's operation table. Kinds: RoxRemoteConnection
// (rox, local and java URLs), RoxSelfConnection, RoxExeConnection and
// RoxModuleConnection.
//
// The reference count (acquire, release) only tells whether the connection
// is idle; the connection's life is held by the environment's shared
// owners, so a thread that uses a connection outside the environment's
// lock keeps it alive until it is done.
//
// Kinds with a stream keep their engines: once made, an engine lives as
// long as the connection, so a thread that found it may go on using it
// after the stream was lost and the connection opened again.
#pragma once

#include "platform/osl/mutex.h"
#include "platform/tools/ref.h"
#include "rox/RoxConnectionEngine.h"
#include "rox/RoxIfc.h"
#include "rox/RoxTypeInfo.h"
#include "rox/RoxValueContext.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

class RoxEnvironment;
class RoxTransport;
struct Rik;

class RoxConnection : public RoxValueContext, private tools::RefCounted {
public:
    // Answers of Resolve.
    static constexpr int kFound = 0;
    static constexpr int kNotFound = 1;
    // The local host name before any connection has copied one.
    static constexpr const char* kDefaultHostName = "localhost";
    static constexpr size_t kHostNameBytes = 512;

    RoxConnection(RoxEnvironment& environment, std::string url);
    // Ends the stream and the engines.
    ~RoxConnection() override;
    RoxConnection(const RoxConnection&) = delete;
    RoxConnection& operator=(const RoxConnection&) = delete;

    int32_t Acquire();
    int32_t Release();
    // Ends the connection's use: the stream is shut down (waiters wake), a
    // module is unloaded. The object goes with its last owner.
    virtual void Destroy();
    virtual bool IsIdle() const { return HolderCount() == 0; }
    virtual bool IsSelf() const { return false; }
    virtual bool IsOpen() const;
    virtual bool Open() = 0;
    // Called after the environment emptied the connection's registrations.
    virtual int Reset() { return 0; }
    virtual void EnterBlockMode(uint32_t argument);
    virtual void LeaveBlockMode();
    virtual void FlushBlock();
    // The host of the stream's local URL, in the buffer all connections
    // share; null without a transport.
    virtual const char* GetLocalHostName();
    virtual int DispatchOne(bool wait);
    virtual int DispatchPending(bool noWait);
    virtual int IsRequestPending();
    // Finds the object of name for the wanted interface key: kFound (or any
    // other answer but kNotFound) when out holds it.
    virtual int Resolve(const char* name, const Rik& key, RoxIfc* out) = 0;
    virtual uint32_t GetOwnIdentifier() const { return 1; }
    virtual void Bind(uint32_t peer, uint32_t local) { (void)peer, (void)local; }
    // Identifiers as the peer knows them and back; unchanged unless the kind
    // translates.
    uint32_t ExportWord(uint32_t word) override { return word; }
    uint32_t ImportWord(uint32_t word) override { return word; }

    // The answer to the peer's request for a service by name.
    virtual int ServePeerLookup(const char* name, const Rik& key, RoxIfc* out);

    const std::string& GetUrl() const { return url_; }
    RoxEnvironment& GetEnvironment() const { return environment_; }
    // The current engine, or null.
    RoxConnectionEngine* GetEngine() const { return engine_.load(); }
    // Held shared while a factory of the connection runs, exclusively while
    // the connection opens or resets, so a module is not unloaded under a
    // running factory.
    std::shared_mutex& GetUseLock() { return useLock_; }

protected:
    // Makes the engine for transport and makes it the current one.
    RoxConnectionEngine* MakeEngine(std::unique_ptr<RoxTransport> transport, osl::Semaphore* requestSemaphore);
    // The remote resolve: asks the peer through the current engine.
    int ResolveOnPeer(const char* name, const Rik& key, RoxIfc* out);
    // Closes the streams and ends the engines, whose readers ask the
    // connection for translations: a kind that translates calls it first in
    // its destructor, while it is still whole.
    void EndEngines();

private:
    // The environment's shared owners hold the connection's life.
    void OnLastRelease() noexcept override {}

    RoxEnvironment& environment_;
    const std::string url_;
    std::shared_mutex useLock_;
    osl::Mutex enginesLock_;
    std::vector<std::unique_ptr<RoxConnectionEngine>> engines_;  // guarded by enginesLock_
    std::atomic<RoxConnectionEngine*> engine_{nullptr};
};

// "UniformServerId" of "kelvarn.rox.sys": a sequence of long.
const RoxTypeInfo* RoxUniformServerIdTypeInfo();
