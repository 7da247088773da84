/*
 * Attaches one stream, asks the peer for its number while dispatch is off, and turns dispatch on
 * once that exchange is done. ImportWord and ExportWord then translate words through two maps that
 * mirror each other under one lock. Lookups by name end in the environment, and a peer's lookup
 * must first pass the check for offered names.
 */
#include "rox/RoxSelfConnection.h"

#include "rox/ORoxException.h"
#include "rox/ORoxSystemException.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxLimits.h"
#include "rox/RoxRequest.h"
#include "rox/RoxStream.h"
#include "rox/RoxTransport.h"
#include "rox/RoxUrl.h"

namespace {

constexpr const char* kTooManyAliases = "the peer names too many identifiers";

}  // namespace

RoxSelfConnection::RoxSelfConnection(RoxEnvironment& environment) : RoxConnection(environment, kUrl) {}

// The engines end here, not in the base destructor, because the maps and their lock are destroyed
// before that one runs.
RoxSelfConnection::~RoxSelfConnection() { EndEngines(); }

int RoxSelfConnection::Resolve(const char* name, const Rik& key, RoxIfc* out) {
    return GetEnvironment().LookUp(name, key, out) ? kFound : kNotFound;
}

int RoxSelfConnection::ServePeerLookup(const char* name, const Rik& key, RoxIfc* out) {
    if (!name || !GetEnvironment().IsOffered(name)) return kNotFound;
    return Resolve(name, key, out);
}

void RoxSelfConnection::Bind(uint32_t peer, uint32_t local) {
    std::lock_guard<std::mutex> hold(mapsLock_);
    peerToLocal_[peer] = local;
    localToPeer_[local] = peer;
}

uint32_t RoxSelfConnection::ExportWord(uint32_t word) {
    std::lock_guard<std::mutex> hold(mapsLock_);
    const auto found = localToPeer_.find(word);
    return found == localToPeer_.end() ? 0 : found->second;
}

// Zero stays zero and uses up no alias. A known word is returned before the limit is checked, so a
// peer at its limit can still use the words it has already sent; only a new one drops it.
uint32_t RoxSelfConnection::ImportWord(uint32_t word) {
    if (word == 0) return 0;
    {
        std::lock_guard<std::mutex> hold(mapsLock_);
        if (const auto found = peerToLocal_.find(word); found != peerToLocal_.end()) return found->second;
        if (aliases_ < RoxLimits::GetAliases()) {
            ++aliases_;
            const uint32_t local = RoxEnvironment::NewIdentifier();
            // Both directions are stored under the same lock as the search, so two threads
            // bringing in one new word get the same alias.
            peerToLocal_[word] = local;
            localToPeer_[local] = word;
            return local;
        }
    }
    // Reached with mapsLock_ already released, so closing the transport does not hold up other
    // translations.
    if (RoxConnectionEngine* engine = GetEngine(); engine && engine->GetTransport()) {
        engine->GetTransport()->Close();
    }
    throw ORoxSystemException(kTooManyAliases);
}

int RoxSelfConnection::Attach(std::unique_ptr<RoxStream> stream) {
    if (GetEngine() || !stream) return 0;
    const bool native = RoxUrl::Parse(stream->GetLocalUrl()).scheme.starts_with("native");
    RoxConnectionEngine* engine = MakeEngine(std::make_unique<RoxTransport>(std::move(stream)),
                                             &GetEnvironment().GetRequestSemaphore());
    engine->SetDirectDispatch(native);
    identifier_.store(RoxEnvironment::NewIdentifier());
    // Dispatch stays off while the numbers are exchanged, so nothing the
    // peer sends meanwhile is dispatched with a word still untranslated.
    // Every stream, a Java one too, is read by the engine's own reader: a
    // Java write then only queues bytes and never runs a request inside it.
    engine->StartDispatch(false);
    try {
        uint32_t peer = 0;
        void* values[] = {&peer};
        std::unique_ptr<RoxRequest> request = RoxRequest::MakeSystem(engine, RoxRequest::kPeerNumber, 0);
        request->Execute();
        request->Unmarshal(values, kRoxPeerNumberParams, 1, RoxRequest::kOut);
        try {
            // Comes before Bind, so a number is not bound when this throws; dispatch is still
            // turned on afterwards.
            ROX_handleException(1);
            Bind(peer, 1);
        } catch (const ORoxException&) {
        }
    } catch (const ORoxSystemException&) {
        return 0;
    } catch (const ORoxException&) {
        return 0;
    }
    engine->StartDispatch(true);
    return 1;
}
