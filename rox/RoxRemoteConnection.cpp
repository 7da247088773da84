/*
 * Makes an engine with its own transport for the URL, connects it, and leaves name lookups to the
 * peer.
 */
#include "rox/RoxRemoteConnection.h"

#include "rox/RoxEnvironment.h"
#include "rox/RoxTransport.h"

RoxRemoteConnection::RoxRemoteConnection(RoxEnvironment& environment, std::string url)
    : RoxConnection(environment, std::move(url)), identifier_(RoxEnvironment::NewIdentifier()) {}

// The engines end while the connection still answers them as itself.
RoxRemoteConnection::~RoxRemoteConnection() { EndEngines(); }

bool RoxRemoteConnection::Open() {
    if (IsOpen()) return true;
    const bool java = GetUrl().starts_with("java");
    RoxConnectionEngine* engine =
        MakeEngine(std::make_unique<RoxTransport>(), &GetEnvironment().GetRequestSemaphore());
    // The dispatch mode is set before Connect, so it is already in place when the transport comes
    // up.
    engine->SetDirectDispatch(java);
    if (!engine->GetTransport()->Connect(GetUrl(), GetEnvironment().GetOptions() & RoxEnvironment::kLocalOnly)) {
        return false;
    }
    // Dispatch is started after a successful connect, and not for a java URL, which uses direct
    // dispatch.
    if (!java) engine->StartDispatch(true);
    return true;
}

int RoxRemoteConnection::Resolve(const char* name, const Rik& key, RoxIfc* out) {
    return ResolveOnPeer(name, key, out);
}
