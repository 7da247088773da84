#include "rox/RoxContextTable.h"

#include "platform/osl/interlocked.h"
#include "rox/ORoxException.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxLastError.h"
#include "rox/RoxRequest.h"
#include "rox/RoxRequestEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

const uint32_t* Words(const RoxContextId& id) { return reinterpret_cast<const uint32_t*>(id.data); }

bool IsNullId(const RoxContextId& id) { return id.wordCount == 1 && id.id == -1; }

// Ids of more than one word are compared by all their words; the 32-bit id
// is not compared then.
bool Matches(const RoxContextId& entry, const RoxContextId& id) {
    if (entry.wordCount == 1) {
        return id.wordCount == 1 && entry.id == id.id &&
               static_cast<uint32_t>(entry.data) == static_cast<uint32_t>(id.data);
    }
    if (entry.wordCount == 0 || id.wordCount != entry.wordCount || !entry.data || !id.data) return false;
    return std::memcmp(Words(entry), Words(id), entry.wordCount * 4u) == 0;
}

// Hashed by the words themselves, not by where they are kept.
uint32_t Hash(const RoxContextId& id) {
    if (id.wordCount == 1) return static_cast<uint32_t>(id.data) ^ static_cast<uint32_t>(id.id);
    uint32_t hash = id.wordCount;
    if (id.data) {
        for (uint32_t i = 0; i < id.wordCount; ++i) hash ^= Words(id)[i];
    }
    return hash;
}

// A copy whose words, when there are more than one, are its own.
RoxContextId CopyId(const RoxContextId& id) {
    RoxContextId copy = id;
    if (id.wordCount == 1) return copy;
    copy.data = 0;
    if (id.wordCount == 0 || !id.data) return copy;
    void* words = std::malloc(id.wordCount * 4u);
    if (!words) throw std::bad_alloc();
    std::memcpy(words, Words(id), id.wordCount * 4u);
    copy.data = reinterpret_cast<uintptr_t>(words);
    return copy;
}

void FreeWords(RoxContextId& id) {
    if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
    id.data = 0;
}

}  // namespace

size_t RoxContextTable::IfcKeyHash::operator()(const std::pair<void*, RoxMethodTable>& key) const {
    return reinterpret_cast<uintptr_t>(key.first) ^ reinterpret_cast<uintptr_t>(key.second);
}

RoxContextTable& RoxContextTable::Get() {
    // Never destroyed: a thread still running at exit may release or call
    // through it.
    alignas(RoxContextTable) static unsigned char storage[sizeof(RoxContextTable)];
    static RoxContextTable* const table = ::new (static_cast<void*>(storage)) RoxContextTable();
    return *table;
}

RoxContextTable::~RoxContextTable() {
    for (auto& entry : contexts_) {
        FreeWords(entry.second->contextId);
        delete entry.second;
    }
}

RoxContext* RoxContextTable::FindLocked(const RoxContextId& id, const RoxRequestEngine* engine,
                                        bool anyEngine) const {
    if (IsNullId(id)) return nullptr;
    auto [from, to] = contexts_.equal_range(Hash(id));
    for (auto it = from; it != to; ++it) {
        RoxContext* context = it->second;
        if (Matches(context->contextId, id) && (anyEngine || (engine && context->engine == engine))) return context;
    }
    return nullptr;
}

RoxContext* RoxContextTable::FindForRequestLocked(const RoxRequest& request) const {
    if (RoxContext* dropped = request.droppedContext) {
        // A release made by dropping the connection: its context has no
        // engine any more. Only a context still in the table, of an own
        // object, with the same id is it.
        for (const auto& entry : contexts_) {
            RoxContext* context = entry.second;
            if (context == dropped && !context->engine && context->stubDispatch &&
                Matches(context->contextId, request.contextId)) {
                return context;
            }
        }
        return nullptr;
    }
    if (RoxContext* found = FindLocked(request.contextId, request.engine, false)) return found;
    if (!request.engine || IsNullId(request.contextId)) return nullptr;
    // Sent by the peer before its connection was dropped.
    auto [from, to] = contexts_.equal_range(Hash(request.contextId));
    for (auto it = from; it != to; ++it) {
        RoxContext* context = it->second;
        if (context->engine || !Matches(context->contextId, request.contextId)) continue;
        const auto dropped = droppedFrom_.find(context);
        if (dropped != droppedFrom_.end() && dropped->second == request.engine) return context;
    }
    return nullptr;
}

RoxContext* RoxContextTable::Find(const RoxContextId& id) const {
    osl::Guard hold(lock_);
    return FindLocked(id, nullptr, true);
}

RoxContext* RoxContextTable::FindOnEngine(const RoxContextId& id, const RoxRequestEngine* engine) const {
    osl::Guard hold(lock_);
    return FindLocked(id, engine, false);
}

RoxContext* RoxContextTable::FindForRequest(const RoxRequest& request) const {
    osl::Guard hold(lock_);
    return FindForRequestLocked(request);
}

RoxRequestEngine* RoxContextTable::EngineForRequest(const RoxRequest& request) const {
    osl::Guard hold(lock_);
    const RoxContext* context = FindForRequestLocked(request);
    return context ? context->engine : nullptr;
}

RoxContext* RoxContextTable::InsertLocked(const RoxContextId& id, RoxRequestEngine* engine) {
    // A request still running after its connection dropped its contexts
    // gets a proxy without a connection: the engine is about to be freed.
    if (engine && engine->RefusesContexts()) engine = nullptr;
    auto made = std::make_unique<RoxContext>(RoxContext{CopyId(id), nullptr, nullptr, nullptr, engine, 1});
    try {
        contexts_.emplace(Hash(made->contextId), made.get());
    } catch (...) {
        FreeWords(made->contextId);
        throw;
    }
    return made.release();
}

RoxContext* RoxContextTable::CreateProxy(const RoxContextId& id, RoxRequestEngine* engine) {
    if (IsNullId(id)) return nullptr;
    osl::Guard hold(lock_);
    return InsertLocked(id, engine);
}

// Exporting ifc with dispatch D, proxy table P, on engine C:
// - ifc is a proxy (its table starts as P does), so its object is its
//   context X: going back to where it came from (X's data is C's own
//   identifier) it is X unchanged; otherwise X gets D when it has no
//   dispatch yet, and the reference is acquired;
// - a local object already offered on C with D: that context, counted once
//   more;
// - else a new context {counter, 1, 1} on C, holding an acquired reference.
RoxContext* RoxContextTable::Export(const RoxIfc& ifc, RoxStubDispatch dispatch, RoxMethodTable proxyTable,
                                    RoxRequestEngine* engine) {
    if (!ifc.object || !ifc.methodTable) return nullptr;
    osl::Guard hold(lock_);
    if (proxyTable && ifc.methodTable[0] == proxyTable[0]) {
        auto* proxy = static_cast<RoxContext*>(ifc.object);
        if (engine && proxy->contextId.wordCount == 1 &&
            static_cast<uint32_t>(proxy->contextId.data) == engine->GetOwnIdentifier()) {
            return proxy;
        }
        if (!proxy->stubDispatch) {
            RoxAcquireIfc(RoxIfc{proxy, proxy->methodTable});
            proxy->stubDispatch = dispatch;
            stubs_.emplace(std::make_pair(ifc.object, ifc.methodTable), proxy);
        } else {
            RoxAcquireIfc(ifc);
        }
        return proxy;
    }
    auto [from, to] = stubs_.equal_range(std::make_pair(ifc.object, ifc.methodTable));
    for (auto it = from; it != to; ++it) {
        RoxContext* context = it->second;
        if (context->stubDispatch == dispatch && context->engine == engine) {
            osl::InterlockedIncrement(context->referenceCount);
            return context;
        }
    }
    // Nothing would ever release a reference offered on a dropped connection.
    if (engine && engine->RefusesContexts()) return nullptr;
    const RoxContextId id = {counter_, 1, 1};
    RoxContext* context = InsertLocked(id, engine);
    ++counter_;
    context->object = ifc.object;
    context->methodTable = ifc.methodTable;
    context->stubDispatch = dispatch;
    try {
        stubs_.emplace(std::make_pair(ifc.object, ifc.methodTable), context);
    } catch (...) {
        RemoveLocked(context);
        FreeWords(context->contextId);
        delete context;
        throw;
    }
    RoxAcquireIfc(ifc);
    return context;
}

bool RoxContextTable::MakeProxy(const RoxContextId& id, RoxRequestEngine* engine, const Rik* key,
                                RoxMethodTable proxyTable, RoxIfc* out) {
    if (!out) return false;
    if (IsNullId(id)) {
        *out = RoxIfc{nullptr, nullptr};
        return true;
    }
    osl::Guard hold(lock_);
    if (key) {
        if (RoxContext* known = FindLocked(id, engine, false); known && known->object) {
            *out = RoxIfc{known->object, known->methodTable};
            RoxAcquireIfc(*out);
            return true;
        }
    }
    RoxContext* context = InsertLocked(id, engine);
    context->object = context;
    context->methodTable = proxyTable;
    *out = RoxIfc{context, proxyTable};
    return true;
}

bool RoxContextTable::RemoveLocked(RoxContext* context) {
    // Found by its keys: a table of many contexts (thousands of live
    // listeners) must not cost a walk of all of them for each one that goes.
    // A context's id never changes. Its object and table do not once it is
    // offered, but a proxy offered back may have been keyed by a table that
    // only begins as its own: for a stub the key does not find, the stubs
    // are walked.
    bool erased = false;
    const auto eraseFrom = [context](auto& table, auto range) {
        bool found = false;
        for (auto it = range.first; it != range.second;) {
            if (it->second == context) {
                it = table.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        return found;
    };
    const auto eraseAll = [context](auto& table) {
        bool found = false;
        for (auto it = table.begin(); it != table.end();) {
            if (it->second == context) {
                it = table.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        return found;
    };
    if (eraseFrom(contexts_, contexts_.equal_range(Hash(context->contextId)))) erased = true;
    if (context->stubDispatch) {
        const auto key = std::make_pair(context->object, context->methodTable);
        if (eraseFrom(stubs_, stubs_.equal_range(key)) || eraseAll(stubs_)) erased = true;
    }
    droppedFrom_.erase(context);
    pins_.erase(context);
    return erased;
}

bool RoxContextTable::Remove(RoxContext* context) {
    osl::Guard hold(lock_);
    return RemoveLocked(context);
}

void RoxContextTable::Finish(RoxContext* context) {
    // A proxy is its own object: there is nothing else to release.
    if (context->object != context) RoxReleaseIfc(RoxIfc{context->object, context->methodTable});
    FreeWords(context->contextId);
    delete context;
}

void RoxContextTable::Destroy(RoxContext* context) {
    if (!context) return;
    Remove(context);
    Finish(context);
}

RoxContext* RoxContextTable::DropReferenceLocked(RoxContext* context) {
    if (osl::InterlockedDecrement(context->referenceCount) != 0) return nullptr;
    RemoveLocked(context);
    return context;
}

RoxContext* RoxContextTable::DropPeerReferenceLocked(RoxContext* context) {
    const auto pinned = pins_.find(context);
    const int32_t pins = pinned == pins_.end() ? 0 : pinned->second;
    // The peer's release and the drop's may both come for the last
    // reference; the one that finds none left changes nothing.
    if (context->referenceCount <= pins) return nullptr;
    return DropReferenceLocked(context);
}

void RoxContextTable::PinLocked(RoxContext* context) {
    osl::InterlockedIncrement(context->referenceCount);
    ++pins_[context];
}

RoxContext* RoxContextTable::UnpinLocked(RoxContext* context) {
    if (const auto pinned = pins_.find(context); pinned != pins_.end() && --pinned->second == 0) pins_.erase(pinned);
    return DropReferenceLocked(context);
}

void RoxContextTable::RemoteAcquire(const RoxRequest& request) {
    osl::Guard hold(lock_);
    if (RoxContext* context = FindForRequestLocked(request)) osl::InterlockedIncrement(context->referenceCount);
}

void RoxContextTable::RemoteRelease(const RoxRequest& request) {
    RoxContext* gone = nullptr;
    {
        osl::Guard hold(lock_);
        if (RoxContext* context = FindForRequestLocked(request)) gone = DropPeerReferenceLocked(context);
    }
    if (gone) Finish(gone);
}

RoxContext* RoxContextTable::Pin(const RoxRequest& request) {
    osl::Guard hold(lock_);
    RoxContext* context = FindForRequestLocked(request);
    if (context) PinLocked(context);
    return context;
}

void RoxContextTable::Release(RoxContext* context) {
    if (!context) return;
    RoxContext* gone = nullptr;
    {
        osl::Guard hold(lock_);
        gone = UnpinLocked(context);
    }
    if (gone) Finish(gone);
}

int32_t RoxContextTable::DropProxy(RoxContext* context, std::shared_ptr<RoxEngineUses>& engineHold) {
    osl::Guard hold(lock_);
    const int32_t left = osl::InterlockedDecrement(context->referenceCount);
    if (left == 0) {
        RemoveLocked(context);
        if (context->engine) engineHold = context->engine->EnterUse();
    }
    return left;
}

int RoxContextTable::DropEngine(RoxRequestEngine* engine) {
    if (!engine) return 0;
    int handled = 0;
    std::vector<RoxContext*> gone;
    {
        osl::Guard hold(lock_);
        engine->RefuseContexts();
        // The engine's contexts, found in one walk: a delivery may change
        // the table, so each is looked up again (by its bucket and address,
        // never through a pointer that may have gone) before it is handled.
        // Contexts made meanwhile get no engine, so none is missed.
        std::vector<std::pair<uint32_t, RoxContext*>> mine;
        for (const auto& entry : contexts_) {
            if (entry.second->engine == engine) mine.push_back(entry);
        }
        for (const auto& own : mine) {
            RoxContext* context = own.second;
            const auto [from, to] = contexts_.equal_range(own.first);
            if (std::none_of(from, to, [context](const auto& entry) { return entry.second == context; }) ||
                context->engine != engine) {
                continue;
            }
            if (context->stubDispatch) {
                // Held while the release is delivered, which may run at once.
                PinLocked(context);
                auto release = std::make_unique<RoxRequest>();
                release->SetContextId(context->contextId);
                release->engine = engine;
                release->readContext = engine->GetReadContext();
                release->writeContext = engine->GetWriteContext();
                release->methodIndex = kReleaseMethod;
                release->flags = kDropReleaseFlags;
                release->droppedContext = context;
                droppedFrom_[context] = engine;
                context->engine = nullptr;
                engine->Deliver(release.release());
                if (RoxContext* last = UnpinLocked(context)) gone.push_back(last);
            } else {
                ROX_request(context, kReleaseMethod, kProxyReleaseFlags, nullptr, nullptr, 0);
                try {
                    ROX_handleException(1);
                } catch (const ORoxException&) {
                    // the peer is gone; its answer does not matter
                }
                context->engine = nullptr;
            }
            ++handled;
        }
    }
    for (RoxContext* context : gone) Finish(context);
    return handled;
}

RoxRequestEngine* RoxContextTable::UseEngine(const RoxContext* context, RoxRequest& request) const {
    osl::Guard hold(lock_);
    RoxRequestEngine* engine = context->engine;
    if (engine) {
        request.engineUses = engine->EnterUse();
        request.holder = std::this_thread::get_id();
    }
    return engine;
}

void RoxContextTable::ForgetEngine(const RoxRequestEngine* engine) {
    osl::Guard hold(lock_);
    std::erase_if(droppedFrom_, [engine](const auto& entry) { return entry.second == engine; });
}

size_t RoxContextTable::Size() const {
    osl::Guard hold(lock_);
    return contexts_.size();
}

ROX_EXPORT RoxContextId ROX_createContext(const RoxIfc* ifc, RoxStubDispatch dispatch, RoxMethodTable proxyTable,
                                          RoxRequest* request) {
    if (!request || !ifc || !ifc->object) return kRoxNullContextId;
    try {
        RoxContextTable& table = RoxContextTable::Get();
        // On the connection of the context the request addresses, or on none.
        RoxRequestEngine* engine = table.EngineForRequest(*request);
        RoxContext* context = table.Export(*ifc, dispatch, proxyTable, engine);
        return context ? context->contextId : kRoxNullContextId;
    } catch (const ORoxException&) {
        RoxLastError::Set(RoxLastError::kException);
        return kRoxNullContextId;
    }
}

ROX_EXPORT int ROX_createRemoteContext(RoxContextId id, RoxContext* context, const Rik* key,
                                       RoxMethodTable proxyTable, RoxIfc* out) {
    if (!context) return 0;
    return RoxLastError::Guarded<int>(
        [&] { return RoxContextTable::Get().MakeProxy(id, context->engine, key, proxyTable, out) ? 1 : 0; });
}

ROX_EXPORT int ROX_createVirtualContext(RoxContextId id, RoxRequest* request, const Rik* key,
                                        RoxMethodTable proxyTable, RoxIfc* out) {
    if (!request) return 0;
    return RoxLastError::Guarded<int>(
        [&] { return RoxContextTable::Get().MakeProxy(id, request->engine, key, proxyTable, out) ? 1 : 0; });
}

ROX_EXPORT RoxContext* ROX_getContext(RoxContextId id) {
    return RoxLastError::Guarded<RoxContext*>([&] { return RoxContextTable::Get().Find(id); });
}

// Contexts go with their last release; this one is kept for old callers.
ROX_EXPORT int ROX_destroyContext(void*) { return 1; }
