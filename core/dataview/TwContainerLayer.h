// The base of every query layer: the object that answers one query on one
// level of a container's stack. Run delivers the first result as update
// entries; a live query then stays registered on its level and passes every
// insertion, change and removal there on to the client's query listener.
//
// Threads: Run runs on the request's thread while the level may report a
// change from whichever thread made it, so the layer's state (the listener
// here, the result in the layers) is guarded by lock_. It is held across a
// whole Run and every notice, so a listener hears the first result, ending
// with UpdateComplete, before any change that came in meanwhile, and the
// entries of one query arrive one list at a time in order. It is re-entrant:
// a level beneath may report a change on the thread of the Run.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwQueryDelivery;
struct TwTimeZone;

class TwContainerLayer {
public:
    // The Type of an update entry.
    static constexpr uint16_t UpdateRemoved = 1;   // the object left the result
    static constexpr uint16_t UpdateAdded = 2;     // the object is in the result, with the requested values
    static constexpr uint16_t UpdateChanged = 3;   // changed requested values of an object in the result
    static constexpr uint16_t UpdateComplete = 4;  // the end of the first result of a live query
    static constexpr uint16_t UpdateReset = 5;     // all sent before is void; a new first result follows

    TwContainerLayer() = default;
    TwContainerLayer(const TwContainerLayer&) = delete;
    TwContainerLayer& operator=(const TwContainerLayer&) = delete;
    virtual ~TwContainerLayer();

    // Appends the first result to updates; a live query also sends the list,
    // ended by UpdateComplete, to its listener.
    virtual void Run(TwPropertySetUpdateList& updates) = 0;
    // The live query is being released.
    virtual void Stop();
    // The view's time zone changed.
    virtual void Reset(const TwTimeZone* viewTimeZone);

    // A live query's identity, set by the data view before Run: the base
    // container name of its path and the owner whose container it reads.
    void SetContainerName(const binding::UString& name);
    void SetOwnerUid(const binding::UString& uid);
    binding::UString GetContainerName() const;
    binding::UString GetOwnerUid() const;
    // Makes the query live; empty for a one-shot query.
    void SetQueryListener(const binding::Reference<XQueryListener>& listener);
    // Lists go to the listener through delivery (not owned, outliving the
    // layer) instead of on the thread that made them: set for a listener in
    // another process, so a writer does not wait on the wire.
    void SetDelivery(TwQueryDelivery* delivery);
    // Whether a delivery is set; without a lock, for the writer's thread.
    bool HasDelivery() const { return hasDelivery_.load(std::memory_order_acquire); }
    bool HasQueryListener() const;

    // A new default entry at the end of list, filled with uid and type; null
    // when the list is full.
    static TwPropertySetUpdate* AppendUpdate(TwPropertySetUpdateList& list, const binding::UString& uid,
                                             uint16_t type);

    // A live query's first result goes out in lists of at most this many
    // entries: one list holds no more than 65,535, and one message has a
    // byte limit that a few thousand entries stay well below.
    static constexpr uint16_t kResultListEntries = 4096;
    // The text of the error a one-shot query gives when its result does not
    // fit in the one list it answers with.
    static std::string OversizedResultText(uint64_t count);

protected:
    // During a first result: a live query's full list (kResultListEntries)
    // is sent and emptied, so the next entry has room. With lock_ held.
    void SendIfFullLocked(TwPropertySetUpdateList& updates);
    // Ends a first result. A live query gets UpdateComplete as its last
    // entry and the rest of the list. A one-shot query whose result held
    // count entries while the list holds fewer is refused with the count
    // and the limit, and the refusal is logged: a cut result is never
    // returned as whole. With lock_ held.
    void FinishFirstResultLocked(TwPropertySetUpdateList& updates, uint64_t count);

    // Hands list to the listener, when there is one, or posts it to the
    // delivery. A listener that has gone (RbSystemException) is ignored;
    // other exceptions pass.
    void Send(const TwPropertySetUpdateList& list);
    // Sends a fresh list holding the one entry {uid, type, values}.
    void SendOne(const binding::UString& uid, uint16_t type, const TwPropertyValueList* values = nullptr);

    mutable std::recursive_mutex lock_;

private:
    binding::UString containerName_;              // guarded by lock_
    binding::UString ownerUid_;                   // guarded by lock_
    binding::Reference<XQueryListener> listener_;  // guarded by lock_
    TwQueryDelivery* delivery_ = nullptr;          // guarded by lock_; not owned
    std::atomic<bool> hasDelivery_{false};
};
