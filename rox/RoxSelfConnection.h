// The connection through which an environment serves the peer whose
// stream it was made for. Names the peer asks for are looked up in the
// environment. Origin words and context words are translated: the peer's
// number for this connection stands for this process's own threads and
// objects (local word 1), and every other word of the peer gets a local
// alias the first time it arrives and goes back out as it came.
//
// A peer's request for a service by name is looked up like the process's
// own, within the names the environment offers when it lists them.
//
// Safe form: a peer can make at most RoxLimits::GetAliases() aliases; one
// that names more is dropped, so it cannot grow the maps without end.
#pragma once

#include "rox/RoxConnection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

class RoxStream;

class RoxSelfConnection : public RoxConnection {
public:
    static constexpr const char* kUrl = "self";

    explicit RoxSelfConnection(RoxEnvironment& environment);
    // The engine's reader may still translate words while it drops the
    // peer: it ends before the maps do.
    ~RoxSelfConnection() override;

    bool IsSelf() const override { return true; }
    bool Open() override { return true; }
    // The environment's lookup by name, without naming a connection.
    int Resolve(const char* name, const Rik& key, RoxIfc* out) override;
    int ServePeerLookup(const char* name, const Rik& key, RoxIfc* out) override;
    uint32_t GetOwnIdentifier() const override { return identifier_.load(); }
    void Bind(uint32_t peer, uint32_t local) override;
    uint32_t ExportWord(uint32_t word) override;
    uint32_t ImportWord(uint32_t word) override;

    // Serves the peer on stream (an accepted one: the handshake is answered
    // here) and learns the peer's number. 1 when attached; 0 when a stream
    // was attached before or the peer went away.
    int Attach(std::unique_ptr<RoxStream> stream);

private:
    std::atomic<uint32_t> identifier_{0};
    std::mutex mapsLock_;
    std::unordered_map<uint32_t, uint32_t> localToPeer_;  // guarded by mapsLock_
    std::unordered_map<uint32_t, uint32_t> peerToLocal_;  // guarded by mapsLock_
    uint32_t aliases_ = 0;                                // guarded by mapsLock_
};
