// The contexts of the process: by context id, and by the interface
// reference they were made for (the stub table), with the counter that
// numbers the contexts of the process's own objects.
//
// Context ids are per connection: a request that comes in on a connection
// (a call, an acquire, a release) finds only contexts used on that
// connection, and an object offered on two connections gets a context on
// each. A peer that names another connection's id finds nothing.
//
// The reference count of a context changes under the table's lock, so a
// context found here cannot be destroyed before the finder is done with it;
// the object's release runs after the lock is let go. The lock is
// re-entrant: dropping a connection executes the releases it makes while
// it holds the lock.
//
// A dropped connection's own objects keep, until their engine is gone, the
// engine they were dropped from: a release (or any request) the peer sent
// before the drop and still queued or running finds its context though the
// context has no engine any more. References held by finders (Pin, a drop
// delivering) are counted apart from the peer's, and a release never takes
// one of them: so the peer's releases and the drop's count once each, in
// any order, and together never beyond the references the peer held.
#pragma once

#include "platform/osl/mutex.h"
#include "rox/Rik.h"
#include "rox/RoxContext.h"
#include "rox/RoxContextId.h"
#include "rox/RoxEngineUses.h"
#include "rox/RoxIfc.h"
#include "rox/RoxTypeInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

struct RoxRequest;
class RoxRequestEngine;

class RoxContextTable {
public:
    // Method index of release, and the flags of the releases a dropped
    // connection makes: one-way, and incoming for the own objects.
    static constexpr uint16_t kReleaseMethod = 3;
    static constexpr uint32_t kDropReleaseFlags = 0xA0000000;
    static constexpr uint32_t kProxyReleaseFlags = 0x80000000;

    // The process's table.
    static RoxContextTable& Get();

    RoxContextTable() = default;
    // Frees the contexts left; their objects are not called any more.
    ~RoxContextTable();
    RoxContextTable(const RoxContextTable&) = delete;
    RoxContextTable& operator=(const RoxContextTable&) = delete;

    // The matching context on any connection, or null (never for the null id).
    RoxContext* Find(const RoxContextId& id) const;
    // The matching context used on engine, or null.
    RoxContext* FindOnEngine(const RoxContextId& id, const RoxRequestEngine* engine) const;
    // The context an incoming request addresses on its own connection.
    RoxContext* FindForRequest(const RoxRequest& request) const;
    // The engine of that context: null when none is found or its
    // connection was dropped.
    RoxRequestEngine* EngineForRequest(const RoxRequest& request) const;

    // A new context for an id from the peer: count 1, no object, table or
    // dispatch yet. Null for the null id.
    RoxContext* CreateProxy(const RoxContextId& id, RoxRequestEngine* engine);
    // The context through which ifc is offered on engine (see the .cpp).
    RoxContext* Export(const RoxIfc& ifc, RoxStubDispatch dispatch, RoxMethodTable proxyTable,
                       RoxRequestEngine* engine);
    // Hands out a reference for an id received on engine: the context that
    // has it already (acquired) when key is given, else a new proxy
    // {context, proxyTable}. False for a null out.
    bool MakeProxy(const RoxContextId& id, RoxRequestEngine* engine, const Rik* key, RoxMethodTable proxyTable,
                   RoxIfc* out);

    // Takes the context out of both tables; true when anything was there.
    bool Remove(RoxContext* context);
    // Removes the context, releases its object and frees it.
    void Destroy(RoxContext* context);

    // Counts a reference to the context the request addresses, found on the
    // request's own connection, and hands that reference back.
    void RemoteAcquire(const RoxRequest& request);
    void RemoteRelease(const RoxRequest& request);
    // The request's context with a reference held for the caller, or null;
    // give it back with Release. A held reference is not one of the peer's:
    // releases from the peer never take it.
    RoxContext* Pin(const RoxRequest& request);
    // Drops one reference (a held one first); at 0 the context is destroyed.
    void Release(RoxContext* context);
    // Drops one reference of a proxy and returns the count left; at 0 the
    // context is out of the table, for its owner to send the release and
    // Destroy it. Out of the table an ending engine no longer finds the
    // proxy to unbind it, so at 0 engineHold holds the proxy's engine for
    // this thread until the owner leaves it (after the release is sent).
    int32_t DropProxy(RoxContext* context, std::shared_ptr<RoxEngineUses>& engineHold);

    // The engine the context is used on, held for the outgoing request
    // until it is freed, or null once its connection was dropped.
    RoxRequestEngine* UseEngine(const RoxContext* context, RoxRequest& request) const;
    // Detaches every context of the engine: each own object exported over
    // it gets one release executed as if the peer had sent it; each proxy
    // sends its release. Returns how many contexts were handled.
    int DropEngine(RoxRequestEngine* engine);
    // The engine is going: requests from it are no longer served, and its
    // address may come back for another engine.
    void ForgetEngine(const RoxRequestEngine* engine);

    size_t Size() const;

private:
    struct IfcKeyHash {
        size_t operator()(const std::pair<void*, RoxMethodTable>& key) const;
    };

    RoxContext* FindLocked(const RoxContextId& id, const RoxRequestEngine* engine, bool anyEngine) const;
    RoxContext* FindForRequestLocked(const RoxRequest& request) const;
    RoxContext* InsertLocked(const RoxContextId& id, RoxRequestEngine* engine);
    bool RemoveLocked(RoxContext* context);
    // Drops one reference under the lock; the context when it reached 0
    // (already removed), for the caller to finish outside the lock.
    RoxContext* DropReferenceLocked(RoxContext* context);
    // The same for a release of the peer's (or the drop's): nothing when
    // only held references are left.
    RoxContext* DropPeerReferenceLocked(RoxContext* context);
    void PinLocked(RoxContext* context);
    RoxContext* UnpinLocked(RoxContext* context);
    static void Finish(RoxContext* context);

    mutable osl::Mutex lock_;
    std::unordered_multimap<uint32_t, RoxContext*> contexts_;  // by id hash; guarded by lock_
    std::unordered_multimap<std::pair<void*, RoxMethodTable>, RoxContext*, IfcKeyHash> stubs_;  // guarded by lock_
    int32_t counter_ = 1;  // guarded by lock_
    // Own objects of dropped connections, by the engine dropped; guarded by lock_
    std::unordered_map<const RoxContext*, const RoxRequestEngine*> droppedFrom_;
    // References held by finders (Pin, a drop delivering), by context; guarded by lock_
    std::unordered_map<const RoxContext*, int32_t> pins_;
};

ROX_EXPORT RoxContextId ROX_createContext(const RoxIfc* ifc, RoxStubDispatch dispatch, RoxMethodTable proxyTable,
                                          RoxRequest* request);
ROX_EXPORT int ROX_createRemoteContext(RoxContextId id, RoxContext* context, const Rik* key,
                                       RoxMethodTable proxyTable, RoxIfc* out);
ROX_EXPORT int ROX_createVirtualContext(RoxContextId id, RoxRequest* request, const Rik* key,
                                        RoxMethodTable proxyTable, RoxIfc* out);
ROX_EXPORT RoxContext* ROX_getContext(RoxContextId id);
// Always 1; does nothing.
ROX_EXPORT int ROX_destroyContext(void* ignored);
