// The request engine of a connection: the connection lends it the
// translation of origin and context words, the number by which this side
// knows itself, and the answer to a peer that asks for a service by name.
// The connection owns the engine and outlives it.
#pragma once

#include "rox/RoxRequestEngine.h"

class RoxConnection;

class RoxConnectionEngine : public RoxRequestEngine {
public:
    RoxConnectionEngine(RoxConnection& connection, std::unique_ptr<RoxTransport> transport,
                        osl::Semaphore* requestSemaphore);

    RoxValueContext* GetReadContext() override;
    RoxValueContext* GetWriteContext() override;
    uint32_t GetOwnIdentifier() override;
    int Resolve(const char* name, const Rik& key, RoxIfc* out) override;

private:
    RoxConnection& connection_;
};
