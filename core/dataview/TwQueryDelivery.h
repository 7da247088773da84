// Hands the lists of live queries to listeners in other processes on a
// thread of its own, in the order they were posted, so that a write whose
// change reaches thousands of live queries answers its caller before every
// list has been sent over the wire. One delivery serves one data view (one
// client): a client that reads slowly holds up only its own lists.
//
// Lists waiting in a row for the same listener go in one call, in order, up
// to kMaxMergedEntries entries: a write seen by thousands of live queries of
// one client then costs that client a few calls, not one per query. The
// bound keeps a call well inside one message of the wire even when each
// entry carries large texts.
//
// Posting copies the list; the thread starts with the first post. At most
// kMaxQueued lists wait: a post beyond that waits for room, so a client
// that stopped reading costs its writers time (until the runtime closes its
// connection), never memory without bound. The destructor stops the thread
// and drops lists not yet sent: their client is going.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/reference.h"

class TwQueryDelivery {
public:
    static constexpr size_t kMaxQueued = 262144;
    static constexpr uint16_t kMaxMergedEntries = 64;

    TwQueryDelivery() = default;
    TwQueryDelivery(const TwQueryDelivery&) = delete;
    TwQueryDelivery& operator=(const TwQueryDelivery&) = delete;
    ~TwQueryDelivery();

    void Post(const binding::Reference<XQueryListener>& listener, const TwPropertySetUpdateList& list);
    // True once every list posted before the call has been handed over;
    // false when limit passed first.
    bool WaitIdle(std::chrono::milliseconds limit);

private:
    struct Item {
        binding::Reference<XQueryListener> listener;
        TwPropertySetUpdateList list;
    };

    void Run();

    std::mutex lock_;
    std::condition_variable wake_;   // signalled under lock_: an item came, or stop
    std::condition_variable room_;   // signalled under lock_: the queue shrank or went idle
    std::deque<Item> queue_;         // guarded by lock_
    bool sending_ = false;           // guarded by lock_: an item is being handed over
    bool stop_ = false;              // guarded by lock_
    std::thread thread_;             // started under lock_ by the first Post
};
