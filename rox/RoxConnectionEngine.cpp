/*
 * Answers the base request engine's questions by forwarding each to the connection held by
 * reference, with no state or locking of its own.
 */
#include "rox/RoxConnectionEngine.h"

#include "rox/RoxConnection.h"
#include "rox/RoxTransport.h"

RoxConnectionEngine::RoxConnectionEngine(RoxConnection& connection, std::unique_ptr<RoxTransport> transport,
                                         osl::Semaphore* requestSemaphore)
    : RoxRequestEngine(std::move(transport), requestSemaphore), connection_(connection) {}

// Both getters hand out the same connection, so reading and writing share its state; callers must
// not free it.
RoxValueContext* RoxConnectionEngine::GetReadContext() { return &connection_; }

RoxValueContext* RoxConnectionEngine::GetWriteContext() { return &connection_; }

uint32_t RoxConnectionEngine::GetOwnIdentifier() { return connection_.GetOwnIdentifier(); }

int RoxConnectionEngine::Resolve(const char* name, const Rik& key, RoxIfc* out) {
    return connection_.ServePeerLookup(name, key, out);
}
