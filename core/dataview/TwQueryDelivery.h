// Hands the lists of live queries to listeners in other processes on a
// thread of its own, in the order they were posted, so that a write whose
// change reaches thousands of live queries answers its caller before every
// list has been sent over the wire. One delivery serves one data view (one
// client): a client that reads slowly holds up only its own lists.
//
// Lists waiting in a row for the same listener go in one call, in order, up
// to kMaxMergedEntries entries: a write seen by thousands of live queries of
// one client then costs that client a few calls, not one per query. (A list
// too large for one message of the wire goes in parts, XQueryListenerProxy.)
//
// The calls to a client's listeners are one-way; so that a client that
// reads slower than its lists come is not closed for a full send queue, the
// thread asks for the client's answer (an empty list sent two-way, on a
// thread of its own) once the lists sent since the last answer hold
// kAcknowledgeBytes, and waits for it: then at most that much and one list
// are on their way. A client that does not answer within half the
// runtime's send-stall time is not waited for again until it answers: its
// lists go on one-way, so its send queue fills and the runtime closes a
// client that stopped reading, as for any other call.
//
// The thread runs at the priority of the thread that tells live queries
// later (TwListenerList): requests are answered first.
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
#include <memory>
#include <mutex>
#include <thread>

#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/reference.h"

class TwQueryDelivery {
public:
    static constexpr size_t kMaxQueued = 262144;
    static constexpr uint16_t kMaxMergedEntries = 64;
    static constexpr uint64_t kAcknowledgeBytes = 1u << 20;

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

    // The answer of a client asked for one.
    struct Answer {
        std::mutex lock;
        std::condition_variable came;  // signalled under lock once answered (or failed)
        bool answered = false;         // guarded by lock
    };

    void Run();
    // Sends an empty list two-way to proxy on a thread that ends with the
    // call (when the client answers or its connection ends).
    static std::shared_ptr<Answer> AskForAnswer(const binding::Reference<XQueryListener>& listener);

    std::mutex lock_;
    std::condition_variable wake_;   // signalled under lock_: an item came, or stop
    std::condition_variable room_;   // signalled under lock_: the queue shrank or went idle
    std::deque<Item> queue_;         // guarded by lock_
    bool sending_ = false;           // guarded by lock_: an item is being handed over
    bool stop_ = false;              // guarded by lock_
    std::thread thread_;             // started under lock_ by the first Post
};
