#include "rox/RoxRequestEngine.h"

#include "platform/tools/diagnostics.h"
#include "rox/ORoxException.h"
#include "rox/ORoxSystemException.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxHeldBytes.h"
#include "rox/RoxLimits.h"
#include "rox/RoxReadTurn.h"
#include "rox/RoxRequest.h"
#include "rox/RoxStream.h"
#include "rox/RoxTransport.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// The longest a caller looks for its reply before it sleeps: a quick call's
// reply then needs no wake-up. The semaphore spins only while replies come
// that quickly and the caller's processor is not wanted by other work.
constexpr std::chrono::microseconds kReplySpin{50};

}  // namespace

RoxRequestEngine::RoxRequestEngine() = default;

RoxRequestEngine::RoxRequestEngine(std::unique_ptr<RoxTransport> transport, osl::Semaphore* requestSemaphore)
    : transport_(std::move(transport)), requestSemaphore_(requestSemaphore) {
    if (transport_) transport_->SetEngine(this);
}

RoxRequestEngine::~RoxRequestEngine() {
    Retire();
    // Releases queued when the connection was dropped still run, the peer's
    // own before the drop's; they free this process's own objects.
    // Everything else queued goes unanswered.
    std::deque<std::unique_ptr<RoxRequest>> left;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        left.swap(queue_);
        RoxHeldBytes::Release(queuedBytes_);
        queuedBytes_ = 0;
    }
    for (std::unique_ptr<RoxRequest>& request : left) {
        if ((request->flags & RoxRequest::kOneWay) && request->contextId.wordCount == 1 &&
            request->contextId.data == 1 && RoxContextTable::Get().Find(request->contextId)) {
            ExecuteQuietly(request.get());
        }
    }
    RoxContextTable::Get().ForgetEngine(this);
}

void RoxRequestEngine::Retire() {
    if (retired_.exchange(true)) return;
    if (transport_) transport_->Close();
    Stop();
    {
        std::lock_guard<std::mutex> hold(readerLock_);
        if (reader_.joinable()) reader_.join();
    }
    // A reader stopped here, or none ever ran: the contexts of the
    // connection are dropped now, so none keeps this engine.
    if (transport_) DropContexts();
    WakeWaiters();
    // A hold of this thread's own (a request made before it retires its
    // own engine) is not waited for.
    uses_->WaitForOthers();
}

std::shared_ptr<RoxEngineUses> RoxRequestEngine::EnterUse() {
    uses_->Enter();
    return uses_;
}

void RoxRequestEngine::DropContexts() {
    if (!dropped_.exchange(true)) RoxContextTable::Get().DropEngine(this);
}

void RoxRequestEngine::ExecuteQuietly(RoxRequest* request) {
    try {
        ROX_executeRequest(request);
    } catch (const ORoxSystemException&) {
    } catch (const ORoxException&) {
    }
}

void RoxRequestEngine::Send(RoxRequest& request) {
    if (SendAndWait(request) == 0 && !(request.flags & (RoxRequest::kOneWay | RoxRequest::kReply))) {
        throw ORoxSystemException(kRoxLostWhileWaiting);
    }
}

int RoxRequestEngine::SendAndWait(RoxRequest& request) {
    if (!transport_ || !transport_->IsUsable()) return 0;
    RoxReplySlot* slot = nullptr;
    if (!(request.flags & (RoxRequest::kOneWay | RoxRequest::kReply))) {
        osl::Guard hold(engineLock_);
        // The loss is marked under this lock before the slots are woken: a
        // slot made after it would never be woken, so its waiter fails now.
        if (lost_) throw ORoxSystemException(kRoxLostWhileWaiting);
        std::unique_ptr<RoxReplySlot>& found = slots_[request.identity];
        if (!found) found = std::make_unique<RoxReplySlot>();
        slot = found.get();
        slot->awaited.push_back(request.requestId);
    }
    const int sent = transport_->Send(request);
    if (!slot) {
        if (endAfterSend_ && transport_->GetStream()) transport_->GetStream()->SetState(RoxStream::kShuttingDown);
        return 1;
    }
    (void)sent;  // a short write shows as the loss the reader finds

    std::unique_ptr<RoxRequest> reply;
    for (;;) {
        std::unique_ptr<RoxRequest> message;
        {
            osl::Guard hold(slot->listLock);
            if (!slot->delivered.empty()) {
                message = std::move(slot->delivered.front());
                slot->delivered.pop_front();
            }
        }
        // Each delivery posts once; one taken without a wait leaves no
        // count behind for the next wait to find.
        if (message) (void)slot->wake.TryAcquire();
        if (!message) {
            bool readerRunning;
            {
                std::lock_guard<std::mutex> hold(readerLock_);
                readerRunning = reader_.joinable();
            }
            if (lost_ || (!readerRunning && !transport_->IsUsable())) {
                // The reader delivers a reply before it marks the loss: one
                // that came just before the peer closed is still the answer.
                osl::Guard hold(slot->listLock);
                if (slot->delivered.empty()) break;
                continue;
            }
            RoxReadTurn* turn = readTurn_.load(std::memory_order_acquire);
            if (!turn || !transport_->IsUsable() || !turn->TryTake()) {
                slot->wake.Acquire(kReplySpin);
                continue;
            }
            message = ReadForCall(*turn, *slot, request.requestId);
            if (!message) continue;
        }
        if (message->flags & RoxRequest::kResend) {
            (void)transport_->Send(request);
            continue;
        }
        if (!(message->flags & RoxRequest::kReply) || message->requestId != request.requestId) {
            // A call-back into this thread: it runs here, as this thread.
            message->identity = request.identity;
            ExecuteQuietly(message.get());
            continue;
        }
        reply = std::move(message);
        break;
    }
    {
        osl::Guard hold(engineLock_);
        slot->awaited.pop_back();
    }
    if (!reply) throw ORoxSystemException(kRoxLostWhileWaiting);
    request.parameterStream = reply->parameterStream;
    request.exceptionValue = reply->exceptionValue;
    request.exceptionType = reply->exceptionType;
    reply->exceptionValue = nullptr;
    reply->exceptionType = nullptr;
    return 1;
}

void RoxRequestEngine::Deliver(RoxRequest* raw) {
    std::unique_ptr<RoxRequest> request(raw);
    const bool reply = request->flags & RoxRequest::kReply;
    if (directDispatch_ && !reply) {
        ExecuteQuietly(request.get());
        return;
    }
    osl::Guard hold(engineLock_);
    RoxReplySlot* target = nullptr;
    auto found = slots_.find(request->identity);
    if (found != slots_.end() && !found->second->awaited.empty()) {
        target = found->second.get();
    } else if (reply) {
        for (auto& [identity, slot] : slots_) {
            if (!slot->awaited.empty() && slot->awaited.back() == request->requestId) {
                target = slot.get();
                break;
            }
        }
    }
    if (target) {
        {
            osl::Guard list(target->listLock);
            target->delivered.push_back(std::move(request));
        }
        (void)target->wake.Post();
        return;
    }
    Queue(std::move(request));
}

namespace {

// What a queued request holds of the peer's bytes.
uint64_t QueuedSize(const RoxRequest& request) {
    return static_cast<uint64_t>(std::max<int32_t>(request.parameterStream.GetLength(), 0));
}

}  // namespace

void RoxRequestEngine::Queue(std::unique_ptr<RoxRequest> request) {
    std::lock_guard<std::mutex> hold(queueLock_);
    queuedBytes_ += QueuedSize(*request);
    RoxHeldBytes::Add(QueuedSize(*request));
    queue_.push_back(std::move(request));
    // Before dispatch mode nothing is offered to the dispatching threads:
    // the self connection still exchanges its numbers.
    if (dispatchMode_) {
        (void)queueCount_.Post();
        if (requestSemaphore_) (void)requestSemaphore_->Post();
    } else {
        ++pendingCount_;
    }
}

void RoxRequestEngine::WaitForRoom(bool yield) {
    {
        // The reader pauses while the queue is full; the peer then waits on
        // its writes.
        std::unique_lock<std::mutex> hold(queueLock_);
        queueSpace_.wait(hold, [&] {
            return stopping_ ||
                   (queue_.size() < RoxLimits::GetQueuedRequests() && queuedBytes_ < RoxLimits::GetQueuedBytes());
        });
    }
    // And while the process holds the most it allows of all peers' bytes,
    // unless (with yield) what is to be read is off the socket already:
    // that needs no room, and other peers' bytes must not hold it up.
    const auto ends = [this, yield] { return stopping_.load() || (yield && MustRouteNow()); };
    if (yield) readerAwaitsRoom_.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (!ends() && !RoxHeldBytes::WaitForRoom(std::chrono::milliseconds(100), ends)) {
    }
    if (yield) readerAwaitsRoom_.store(false);
}

bool RoxRequestEngine::MustRouteNow() const {
    const RoxReadTurn* turn = readTurn_.load(std::memory_order_acquire);
    return (turn && turn->IsHandedOver()) || transport_->HasReadAhead() || !transport_->IsUsable();
}

void RoxRequestEngine::WakeReaderForRoute() {
    // The other half of WaitForRoom's flag: either the reader's wait sees
    // what the caller left, or the caller sees the wait.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (readerAwaitsRoom_.load()) RoxHeldBytes::WakeWaiters();
}

void RoxRequestEngine::RefuseUnreadable(const ORoxException& failure) {
    // A message whose request header does not read has no id to answer
    // with; what follows it cannot be trusted either.
    const char* name = failure.GetName();
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "rox",
                    std::string("connection closed: a request that does not read (") + (name ? name : "?") + ")");
    transport_->Close();
}

bool RoxRequestEngine::ReceiveOne() {
    WaitForRoom();
    return ReceiveAndRoute();
}

bool RoxRequestEngine::ReceiveAndRoute() {
    std::unique_ptr<RoxRequest> request;
    try {
        request = transport_->Receive();
    } catch (const ORoxException& failure) {
        RefuseUnreadable(failure);
    }
    if (!request) {
        ConnectionLost();
        return false;
    }
    Route(std::move(request));
    return true;
}

void RoxRequestEngine::Route(std::unique_ptr<RoxRequest> request) {
    if (!(request->flags & RoxRequest::kReply) && request->contextId.id == -1 && request->methodIndex > 1) {
        ExecuteQuietly(request.get());
        return;
    }
    try {
        Deliver(request.release());
    } catch (const ORoxSystemException&) {
    } catch (const ORoxException&) {
    }
}

std::unique_ptr<RoxRequest> RoxRequestEngine::ReadForCall(RoxReadTurn& turn, RoxReplySlot& slot, uint32_t requestId) {
    bool delivered;
    {
        osl::Guard hold(slot.listLock);
        delivered = !slot.delivered.empty();
    }
    // Delivered before the turn came, or inside a block, which the reader
    // takes apart alone: nothing to read here.
    if (delivered || transport_->HasBlockLeft()) {
        ReleaseTurn(turn);
        return nullptr;
    }
    return ReadKeeping(turn, nullptr, [requestId](const RoxRequest& message) {
        return (message.flags & RoxRequest::kReply) && message.requestId == requestId;
    });
}

RoxRequestEngine::Dispatched RoxRequestEngine::ReadAndDispatch(osl::SocketWait& wake) {
    RoxReadTurn* turn = readTurn_.load(std::memory_order_acquire);
    if (!turn || directDispatch_ || !transport_->IsUsable() || !turn->TryTake()) return Dispatched::kCannot;
    // Looked at with the turn held: the reader queues what it reads before
    // it lets the turn go.
    bool waiting;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        waiting = !dispatchMode_ || !queue_.empty();
    }
    if (waiting || transport_->HasBlockLeft()) {
        ReleaseTurn(*turn);
        return Dispatched::kCannot;
    }
    if (!transport_->HasReadAhead()) {
        const int socket = transport_->GetWaitHandle();
        wake.WaitForBytesOrWake(socket);
        if (!osl::SocketWait::HasBytes(socket)) {
            turn->Release(false);
            return Dispatched::kOther;
        }
    }
    bool readAgain = false;
    std::unique_ptr<RoxRequest> request = ReadKeeping(*turn, &readAgain, [this](const RoxRequest& message) {
        if ((message.flags & RoxRequest::kReply) || (message.contextId.id == -1 && message.methodIndex > 1)) {
            return false;
        }
        // A block's first request goes to the reader with the rest: it
        // takes the block apart alone, holding the busy lock the block owes.
        if (transport_->HasBlockLeft()) return false;
        // Not a call-back into a waiting thread.
        osl::Guard hold(engineLock_);
        auto found = slots_.find(message.identity);
        return found == slots_.end() || found->second->awaited.empty();
    });
    if (!request) return readAgain ? Dispatched::kOther : Dispatched::kCannot;
    ExecuteQuietly(request.get());
    return Dispatched::kRan;
}

std::unique_ptr<RoxRequest> RoxRequestEngine::ReadKeeping(RoxReadTurn& turn, bool* readAgain,
                                                          const std::function<bool(const RoxRequest&)>& keep) {
    std::unique_ptr<RoxRequest> message;
    try {
        message = transport_->Receive(RoxTransport::Receiver::kCaller);
    } catch (const ORoxException& failure) {
        RefuseUnreadable(failure);
    }
    if (!message) {
        // An ended stream is the reader's to find.
        turn.Release(true);
        WakeReaderForRoute();
        return nullptr;
    }
    if (keep(*message)) {
        ReleaseTurn(turn);
        return message;
    }
    if (!(message->flags & RoxRequest::kReply)) {
        // The reader routes it (running it, perhaps) before anything that
        // came after it.
        handedOver_ = std::move(message);
        turn.HandToReader();
        WakeReaderForRoute();
        return nullptr;
    }
    try {
        Deliver(message.release());
    } catch (const ORoxSystemException&) {
    } catch (const ORoxException&) {
    }
    ReleaseTurn(turn);
    if (readAgain) *readAgain = true;
    return nullptr;
}

void RoxRequestEngine::ReleaseTurn(RoxReadTurn& turn) {
    const bool readAhead = transport_->HasReadAhead();
    turn.Release(readAhead);
    if (readAhead) WakeReaderForRoute();
}

void RoxRequestEngine::Run() {
    (void)started_.Post();
    RoxReadTurn* turn = readTurn_.load(std::memory_order_acquire);
    while (!stopping_) {
        if (!turn) {
            if (!ReceiveOne()) break;
            continue;
        }
        WaitForRoom(true);
        const RoxReadTurn::Next next = turn->ReaderTake([this] { return transport_->HasReadAhead(); });
        if (next == RoxReadTurn::Next::kStop) break;
        bool more = true;
        if (next == RoxReadTurn::Next::kHandedOver) {
            transport_->HoldHandedBlock();
            Route(std::move(handedOver_));
        } else {
            more = ReceiveAndRoute();
        }
        // A block's requests are taken apart by one thread, which holds
        // the busy lock meanwhile.
        while (more && transport_->HasBlockLeft()) {
            WaitForRoom(true);
            more = ReceiveAndRoute();
        }
        turn->ReaderRelease();
        if (!more) break;
    }
    // Nobody reads the connection any more: it ends with its reader, so no
    // thread waits on it for a message that is never taken.
    transport_->Close();
}

void RoxRequestEngine::ConnectionLost() {
    // The releases the drop delivers take the queue's lock on their own.
    DropContexts();
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        (void)queueCount_.Post();
        if (requestSemaphore_) (void)requestSemaphore_->Post();
    }
    WakeWaiters();
}

void RoxRequestEngine::WakeWaiters() {
    osl::Guard hold(engineLock_);
    lost_ = true;
    // One post per waiting call, so every waiter wakes even when calls of
    // one identity wait on several threads.
    for (auto& [identity, slot] : slots_) {
        for (size_t i = 0; i <= slot->awaited.size(); ++i) (void)slot->wake.Post();
    }
}

void RoxRequestEngine::StartDispatch(bool dispatchMode) {
    {
        std::lock_guard<std::mutex> hold(readerLock_);
        if (!reader_.joinable() && transport_) {
            if (const int socket = transport_->GetWaitHandle(); socket >= 0 && !readTurnOwner_) {
                auto turn = std::make_unique<RoxReadTurn>(socket);
                if (turn->IsValid()) {
                    readTurnOwner_ = std::move(turn);
                    readTurn_.store(readTurnOwner_.get(), std::memory_order_release);
                }
            }
            reader_ = std::thread([this] { Run(); });
            started_.Acquire();
        }
    }
    if (!dispatchMode) return;
    std::lock_guard<std::mutex> hold(queueLock_);
    dispatchMode_ = true;
    for (; pendingCount_ > 0; --pendingCount_) {
        (void)queueCount_.Post();
        if (requestSemaphore_) (void)requestSemaphore_->Post();
    }
}

bool RoxRequestEngine::IsRequestPending() {
    osl::Guard busy(transport_ ? transport_->GetBusyLock() : engineLock_);
    std::lock_guard<std::mutex> hold(queueLock_);
    if (!queueCount_.TryAcquire()) return false;
    (void)queueCount_.Post();
    return true;
}

uint32_t RoxRequestEngine::GetPendingCount() {
    std::lock_guard<std::mutex> hold(queueLock_);
    return pendingCount_;
}

std::unique_ptr<RoxRequest> RoxRequestEngine::TakeQueued() {
    std::lock_guard<std::mutex> hold(queueLock_);
    if (queue_.empty()) return nullptr;
    std::unique_ptr<RoxRequest> request = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= QueuedSize(*request);
    RoxHeldBytes::Release(QueuedSize(*request));
    queueSpace_.notify_all();
    return request;
}

int RoxRequestEngine::DispatchOne(bool wait) {
    if (!transport_ || !transport_->IsUsable()) return 0;
    if (wait) queueCount_.Acquire();
    else if (!queueCount_.TryAcquire()) return 0;
    std::unique_ptr<RoxRequest> request = TakeQueued();
    if (!request) return 0;
    ExecuteQuietly(request.get());
    return 1;
}

int RoxRequestEngine::DispatchPending(bool noWait) {
    if (!transport_ || !transport_->IsUsable()) return 0;
    if (!noWait) queueCount_.Acquire();
    else if (!queueCount_.TryAcquire()) return 0;
    int ran = 0;
    for (bool first = true;; first = false) {
        if (!first && requestSemaphore_) (void)requestSemaphore_->TryAcquire();
        std::unique_ptr<RoxRequest> request = TakeQueued();
        if (request) {
            ExecuteQuietly(request.get());
            ++ran;
        }
        if (!queueCount_.TryAcquire()) break;
    }
    return ran;
}

void RoxRequestEngine::Stop() {
    endAfterSend_ = true;
    stopping_ = true;
    RoxHeldBytes::WakeWaiters();
    if (RoxReadTurn* turn = readTurn_.load(std::memory_order_acquire)) turn->Stop();
    std::lock_guard<std::mutex> hold(queueLock_);
    queueSpace_.notify_all();
}
