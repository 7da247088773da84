// A connection's request and reply engine. It sends requests through the
// connection's transport and makes the calling thread wait for the reply;
// its reader thread routes every received message: a reply to the thread
// that waits for it, a request carrying a waiting thread's identity (a
// call-back) to that thread, which runs it while it waits, and any other
// request to the general queue for the dispatching threads (or, with direct
// dispatch, at once). Over a socket a waiting thread may read the
// connection itself while the reader is idle (RoxReadTurn): its reply then
// needs no hand-over from the reader; any request it reads goes to the
// reader with the turn, so messages are still routed in the order they came.
//
// Safe forms: a lost connection wakes every waiter, and a thread that starts
// waiting after the loss fails at once; so no wait outlives its connection.
// The connection's contexts are dropped once, when the reader finds the
// loss or, at the latest, when the engine ends; no context outlives its
// engine.
// The general queue holds at most RoxLimits::GetQueuedRequests() requests,
// and reading stops once their bytes reach RoxLimits::GetQueuedBytes();
// while it is full the reader stops reading, so a flood of requests cannot
// exhaust memory.
// Past the process's budget of peers' bytes (RoxHeldBytes) the reader reads
// nothing new, but what a thread waiting on the connection already took off
// the socket and left to it is routed at once: other peers' bytes never hold
// up a connection's own. A block's requests are taken apart by the reader
// alone, the first with the rest.
//
// Locks: the engine lock (slot map, awaited ids, Deliver) before a slot's
// list lock; the transport's busy lock before the general queue's lock.
//
// Made without a transport the engine is a seam: test stand-ins override
// its virtual operations.
#pragma once

#include "platform/osl/mutex.h"
#include "platform/osl/semaphore.h"
#include "platform/osl/socket_wait.h"
#include "rox/RoxEngineUses.h"
#include "rox/RoxIfc.h"
#include "rox/RoxReplySlot.h"
#include "rox/RoxThreadIdentity.h"
#include "rox/RoxValueContext.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct Rik;
struct RoxRequest;
class ORoxException;
class RoxReadTurn;
class RoxTransport;

// The text of a wait that ended because the connection went.
constexpr const char* kRoxLostWhileWaiting = "connection lost while waiting for reply";

class RoxRequestEngine {
public:
    // Outcomes of Resolve.
    static constexpr int kResolved = 0;
    static constexpr int kNotFound = 1;
    static constexpr int kTryAgain = 2;

    RoxRequestEngine();
    // Runs requests over transport; requestSemaphore (may be null) is
    // posted for every request queued in dispatch mode.
    explicit RoxRequestEngine(std::unique_ptr<RoxTransport> transport, osl::Semaphore* requestSemaphore = nullptr);
    virtual ~RoxRequestEngine();
    RoxRequestEngine(const RoxRequestEngine&) = delete;
    RoxRequestEngine& operator=(const RoxRequestEngine&) = delete;

    // Starts at 1, one higher for every request made for the connection.
    virtual uint32_t NextRequestId() { return nextRequestId_.fetch_add(1); }
    // Passed to every value reader and writer of the connection's requests.
    virtual RoxValueContext* GetReadContext() { return nullptr; }
    virtual RoxValueContext* GetWriteContext() { return nullptr; }
    // The number by which this side of the connection knows itself.
    virtual uint32_t GetOwnIdentifier() { return ownIdentifier_; }
    // Set under the context table's lock when the connection's contexts are
    // dropped: no context binds to it afterwards.
    void RefuseContexts() { refusesContexts_ = true; }
    bool RefusesContexts() const { return refusesContexts_.load(); }
    void SetOwnIdentifier(uint32_t identifier) { ownIdentifier_ = identifier; }
    // Finds the service name for the peer: kResolved with an acquired
    // reference in out, kTryAgain when the peer should ask again, anything
    // else when there is none.
    virtual int Resolve(const char* name, const Rik& key, RoxIfc* out) {
        (void)name, (void)key, (void)out;
        return kNotFound;
    }
    // SendAndWait; a call on a connection that is gone throws
    // kRoxLostWhileWaiting.
    virtual void Send(RoxRequest& request);
    // Routes one received record (taking it over).
    virtual void Deliver(RoxRequest* request);

    // 1 when sent (and, for a call, answered: the request then holds the
    // reply's parameters and exception); 0 when the stream is not usable.
    // Throws kRoxLostWhileWaiting when the connection goes while waiting.
    int SendAndWait(RoxRequest& request);
    // Starts the reader thread when it is not running; with dispatchMode,
    // queued requests are handed to the dispatching threads from now on.
    void StartDispatch(bool dispatchMode);
    bool IsRequestPending();
    // Runs the oldest queued request; wait says whether to wait for one.
    // 1 when one ran.
    int DispatchOne(bool wait);
    // What ReadAndDispatch did: ran a request; read something for another
    // thread, or was woken, and may be asked again at once; or cannot read
    // now (another thread reads, requests are queued, or the connection
    // ended): the dispatching thread then waits for a queued request.
    enum class Dispatched { kRan, kOther, kCannot };
    // A dispatching thread's read of the connection while nothing is
    // queued: the next message is read on this thread and, when it is a
    // request for the dispatching threads, run here with no hand-over from
    // the reader. wake ends the wait for the message.
    Dispatched ReadAndDispatch(osl::SocketWait& wake);
    // Runs queued requests while there are any; waits for the first unless
    // noWait.
    int DispatchPending(bool noWait);
    // Requests queued while dispatch mode was off.
    uint32_t GetPendingCount();
    // Takes and routes one message; false (after the loss step) when none.
    bool ReceiveOne();
    // Marks the end: the next one-way send ends the stream; the reader stops.
    void Stop();
    // Takes a hold on the engine for this thread: an outgoing request holds
    // the engine it was made on until it is freed (RoxContextTable::UseEngine).
    std::shared_ptr<RoxEngineUses> EnterUse();
    // Ends the connection for good: closes the transport, joins the reader,
    // drops the contexts (so no new request finds the engine), wakes every
    // waiting call and waits until the requests holding the engine on
    // other threads let it go. Once; the owner calls it before freeing the
    // engine, and the destructor does.
    void Retire();
    void SetDirectDispatch(bool on) { directDispatch_ = on; }
    RoxTransport* GetTransport() const { return transport_.get(); }

private:
    struct IdentityHash {
        size_t operator()(const RoxThreadIdentity& id) const { return id.thread + id.origin; }
    };

    void Run();
    // The reader's pause while the queue is full or the process holds the
    // most peers' bytes it allows; with yield, the second pause ends once
    // MustRouteNow.
    void WaitForRoom(bool yield = false);
    // Bytes already off the socket wait for the reader: a request handed
    // over, a read-ahead or a block's rest, or the stream's end.
    bool MustRouteNow() const;
    // Ends the reader's pause for room after a caller left it something
    // MustRouteNow sees.
    void WakeReaderForRoute();
    // A caller's turn back, telling the reader of any read-ahead.
    void ReleaseTurn(RoxReadTurn& turn);
    // ReceiveOne once there is room.
    bool ReceiveAndRoute();
    // Runs or delivers one received record.
    void Route(std::unique_ptr<RoxRequest> request);
    // Closes the connection on a request header that does not read.
    void RefuseUnreadable(const ORoxException& failure);
    // One message read, holding the read turn, by a thread waiting for
    // requestId: its reply, or null when the message went elsewhere (or
    // none came); the turn is given up either way.
    std::unique_ptr<RoxRequest> ReadForCall(RoxReadTurn& turn, RoxReplySlot& slot, uint32_t requestId);
    // Receives one message holding the turn and gives the turn up: a
    // message keep accepts is returned; another reply is delivered
    // (readAgain, when given, is set); any other request goes to the
    // reader with the turn; an ended stream is left to the reader to find.
    std::unique_ptr<RoxRequest> ReadKeeping(RoxReadTurn& turn, bool* readAgain,
                                            const std::function<bool(const RoxRequest&)>& keep);
    void ConnectionLost();
    // Marks the connection lost and wakes every waiting call.
    void WakeWaiters();
    // Drops the connection's contexts, once.
    void DropContexts();
    void Queue(std::unique_ptr<RoxRequest> request);
    std::unique_ptr<RoxRequest> TakeQueued();
    static void ExecuteQuietly(RoxRequest* request);

    std::unique_ptr<RoxTransport> transport_;
    osl::Semaphore* requestSemaphore_ = nullptr;
    std::atomic<uint32_t> nextRequestId_{1};
    uint32_t ownIdentifier_ = 0;
    std::atomic<bool> directDispatch_{false};
    std::atomic<bool> endAfterSend_{false};
    std::atomic<bool> lost_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> dropped_{false};
    std::atomic<bool> retired_{false};
    std::atomic<bool> refusesContexts_{false};
    const std::shared_ptr<RoxEngineUses> uses_ = std::make_shared<RoxEngineUses>();

    osl::Mutex engineLock_;
    std::unordered_map<RoxThreadIdentity, std::unique_ptr<RoxReplySlot>, IdentityHash> slots_;  // engineLock_

    std::mutex queueLock_;
    std::condition_variable queueSpace_;
    std::deque<std::unique_ptr<RoxRequest>> queue_;  // guarded by queueLock_
    uint64_t queuedBytes_ = 0;                       // guarded by queueLock_; of the requests in queue_
    osl::Semaphore queueCount_;
    uint32_t pendingCount_ = 0;  // guarded by queueLock_
    bool dispatchMode_ = false;  // guarded by queueLock_

    std::mutex readerLock_;
    std::thread reader_;  // guarded by readerLock_
    std::unique_ptr<RoxReadTurn> readTurnOwner_;  // made with the reader
    std::atomic<RoxReadTurn*> readTurn_{nullptr};
    std::unique_ptr<RoxRequest> handedOver_;  // from a caller to the reader, with the turn
    std::atomic<bool> readerAwaitsRoom_{false};  // the reader pauses for room, yielding
    osl::Semaphore started_;
};
