/*
 * Implements the parts shared by the connection kinds: owning engines, forwarding operations to
 * the current one, and looking up a service on the peer. MakeEngine adds an engine to an owned
 * list and publishes it through an atomic pointer, which the forwarding methods read without
 * taking the list's lock. An engine replaced as current stays in the list until EndEngines, so a
 * pointer read earlier remains usable. With no engine, the forwarding methods do nothing or return
 * a neutral answer such as 0, null or kNotFound.
 */
#include "rox/RoxConnection.h"

#include "rox/ROX_String.h"
#include "rox/Rik.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSequence.h"
#include "rox/RoxStream.h"
#include "rox/RoxTransport.h"
#include "rox/RoxUrl.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The host text every connection copies its local host into.
std::mutex g_hostLock;
char g_hostName[RoxConnection::kHostNameBytes] = "localhost";  // guarded by g_hostLock

struct StringDelete {
    void operator()(ROX_String* string) const { ROX_deleteString(string); }
};

}  // namespace

// The description is built once, on the first call, and its address stays valid afterwards, so
// callers may keep the pointer. The size is that of a pointer because a value of this type is a
// RoxSequence*, not the sequence itself.
const RoxTypeInfo* RoxUniformServerIdTypeInfo() {
    static const RoxTypeInfo type = {sizeof(RoxSequence*), kRoxSequence,       "UniformServerId",
                                     "kelvarn.rox.sys",    RoxSequenceInitFunction, nullptr,
                                     nullptr,              ROX_Long_getTypeInfo()};
    return &type;
}

RoxConnection::RoxConnection(RoxEnvironment& environment, std::string url)
    : environment_(environment), url_(std::move(url)) {}

RoxConnection::~RoxConnection() { EndEngines(); }

void RoxConnection::EndEngines() {
    // The qualified call bypasses a kind's override, so only the transports are closed here. A
    // second run, from the base destructor after a kind's own, finds an empty list and does
    // nothing.
    RoxConnection::Destroy();
    // Engines end before the connection they ask for translations.
    std::vector<std::unique_ptr<RoxConnectionEngine>> ended;
    {
        // The list is emptied under the lock but retired outside it, so enginesLock_ is not held
        // while Retire waits for a running request.
        osl::Guard hold(enginesLock_);
        engine_.store(nullptr);
        ended.swap(engines_);
    }
    // A request another thread still runs on an engine ends before the
    // engine is freed.
    for (const std::unique_ptr<RoxConnectionEngine>& engine : ended) engine->Retire();
    ended.clear();
}

int32_t RoxConnection::Acquire() { return static_cast<int32_t>(RefCounted::Acquire()); }

int32_t RoxConnection::Release() { return static_cast<int32_t>(RefCounted::Release()); }

// Closes the transports of replaced engines too, not just the current one. The engines stay in the
// list, so threads still holding one keep a valid pointer.
void RoxConnection::Destroy() {
    osl::Guard hold(enginesLock_);
    for (const std::unique_ptr<RoxConnectionEngine>& engine : engines_) {
        if (RoxTransport* transport = engine->GetTransport()) transport->Close();
    }
}

bool RoxConnection::IsOpen() const {
    // Reading the pointer once keeps the checks and the call on the same engine, even if another
    // thread makes a new one in between.
    const RoxConnectionEngine* engine = GetEngine();
    return engine && engine->GetTransport() && engine->GetTransport()->IsUsable();
}

RoxConnectionEngine* RoxConnection::MakeEngine(std::unique_ptr<RoxTransport> transport,
                                               osl::Semaphore* requestSemaphore) {
    auto engine = std::make_unique<RoxConnectionEngine>(*this, std::move(transport), requestSemaphore);
    RoxConnectionEngine* made = engine.get();
    osl::Guard hold(enginesLock_);
    // Ownership is stored before the pointer is published: if push_back throws, engine_ still
    // names the previous engine.
    engines_.push_back(std::move(engine));
    engine_.store(made);
    return made;
}

void RoxConnection::EnterBlockMode(uint32_t argument) {
    (void)argument;
    if (RoxConnectionEngine* engine = GetEngine(); engine && engine->GetTransport()) {
        engine->GetTransport()->EnterBlock();
    }
}

void RoxConnection::LeaveBlockMode() {
    if (RoxConnectionEngine* engine = GetEngine(); engine && engine->GetTransport()) {
        engine->GetTransport()->LeaveBlock();
    }
}

void RoxConnection::FlushBlock() {
    if (RoxConnectionEngine* engine = GetEngine(); engine && engine->GetTransport()) {
        (void)engine->GetTransport()->FlushBlock();
    }
}

const char* RoxConnection::GetLocalHostName() {
    RoxConnectionEngine* engine = GetEngine();
    if (!engine || !engine->GetTransport()) return nullptr;
    std::lock_guard<std::mutex> hold(g_hostLock);
    if (const RoxStream* stream = engine->GetTransport()->GetStream()) {
        // A host of 511 characters just fits with its terminator; one of 512 leaves the buffer
        // unchanged.
        const std::string host = RoxUrl::Parse(stream->GetLocalUrl()).host;
        // Never cut: a host that does not fit leaves the last one.
        if (host.size() < sizeof g_hostName) std::memcpy(g_hostName, host.c_str(), host.size() + 1);
    }
    return g_hostName;
}

int RoxConnection::DispatchOne(bool wait) {
    RoxConnectionEngine* engine = GetEngine();
    return engine ? engine->DispatchOne(wait) : 0;
}

int RoxConnection::DispatchPending(bool noWait) {
    RoxConnectionEngine* engine = GetEngine();
    return engine ? engine->DispatchPending(noWait) : 0;
}

int RoxConnection::IsRequestPending() {
    RoxConnectionEngine* engine = GetEngine();
    return engine && engine->IsRequestPending() ? 1 : 0;
}

int RoxConnection::ServePeerLookup(const char* name, const Rik& key, RoxIfc* out) {
    (void)name, (void)key, (void)out;
    return kNotFound;
}

int RoxConnection::ResolveOnPeer(const char* name, const Rik& key, RoxIfc* out) {
    RoxConnectionEngine* engine = GetEngine();
    if (!engine || !out || !name) return kNotFound;
    std::unique_ptr<ROX_String, StringDelete> holder(ROX_newString(name));
    ROX_String* text = holder.get();
    Rik asked = key;
    RoxContextId id = kRoxNullContextId;
    uint32_t found = 0;
    // These are addresses of the variables, in the order of kRoxFindServiceParams; the same array
    // serves both marshalling the question and unmarshalling the answer.
    void* values[] = {&text, &asked, &id, &found};
    std::unique_ptr<RoxRequest> request = RoxRequest::MakeSystem(engine, RoxRequest::kFindService, 0);
    request->Marshal(values, kRoxFindServiceParams, kRoxFindServiceCount, RoxRequest::kIn);
    request->Execute();
    // A peer's id of several words is read into a block the proxy copies.
    struct FreeWords {
        // A reference, so the destructor sees what Unmarshal wrote. With wordCount 3, data holds a
        // block's address and is freed on every return; with 1, data is no such address and must
        // not be freed.
        RoxContextId& id;
        ~FreeWords() {
            if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
        }
    } freeWords{id};
    request->Unmarshal(values, kRoxFindServiceParams, kRoxFindServiceCount, RoxRequest::kOut);
    if (!found || id.id == -1) return kNotFound;
    const RoxMethodTable table = ROX_getVmt(&key);
    if (!RoxContextTable::Get().MakeProxy(id, engine, &key, table, out)) return kNotFound;
    return kFound;
}
