// A connection to a server at a "rox" (TCP), "local" (pipe) or "java" URL.
// Opening connects the transport and starts the reader; names are resolved
// by asking the peer. A peer's own request for a service by name is not
// passed back to it: it finds nothing on this side.
#pragma once

#include "rox/RoxConnection.h"

#include <cstdint>

class RoxRemoteConnection : public RoxConnection {
public:
    RoxRemoteConnection(RoxEnvironment& environment, std::string url);
    ~RoxRemoteConnection() override;

    // Connects unless the stream is usable already. True when connected.
    bool Open() override;
    int Resolve(const char* name, const Rik& key, RoxIfc* out) override;
    uint32_t GetOwnIdentifier() const override { return identifier_; }

private:
    const uint32_t identifier_;
};
