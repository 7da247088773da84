/*
 * Delivers live query changes to their listeners from one background thread, so that posting does
 * not wait for a client unless the queue is full. Post queues a list; Run takes it, joins it with
 * those that follow for the same listener, and sends it with the lock released. lock_ guards the
 * queue and the flags, wake_ tells the thread of work, and room_ tells Post and WaitIdle of space
 * or rest.
 */
#include "core/dataview/TwQueryDelivery.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "core/dataview/TwListenerList.h"
#include "core/remote/XQueryListenerProxy.h"
#include "platform/binding/exceptions.h"
#include "platform/osl/thread.h"
#include "platform/tools/diagnostics.h"
#include "rox/RoxLimits.h"

TwQueryDelivery::~TwQueryDelivery() {
    std::deque<Item> dropped;
    {
        std::lock_guard guard(lock_);
        stop_ = true;
        // Changes still queued are dropped, not sent; one being sent is finished before the join
        // returns.
        dropped.swap(queue_);
    }
    wake_.notify_all();
    room_.notify_all();
    if (thread_.joinable()) thread_.join();
    // The listeners' references go here, outside the lock.
}

void TwQueryDelivery::Post(const binding::Reference<XQueryListener>& listener, const TwPropertySetUpdateList& list) {
    if (listener.IsEmpty()) return;
    std::unique_lock guard(lock_);
    room_.wait(guard, [this] { return stop_ || queue_.size() < kMaxQueued; });
    if (stop_) return;
    queue_.push_back({listener, list});
    // Started by the first post, under the lock, so there is one thread at most and none for an
    // unused object.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_one();
}

bool TwQueryDelivery::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    // An empty queue is not enough, as the last item may still be on its way; a stop also counts
    // as idle.
    return room_.wait_for(guard, limit, [this] { return stop_ || (queue_.empty() && !sending_); });
}

std::shared_ptr<TwQueryDelivery::Answer> TwQueryDelivery::AskForAnswer(
    const binding::Reference<XQueryListener>& listener) {
    auto answer = std::make_shared<Answer>();
    // Detached: it holds what it uses, and ends with the call, which ends
    // when the client answers or its connection goes.
    std::thread([listener, answer] {
        try {
            if (auto* proxy = dynamic_cast<XQueryListenerProxy*>(listener.get())) {
                (void)proxy->SendChanges(TwPropertySetUpdateList(), true);
            }
        } catch (...) {
            // A connection that failed has nothing more to wait for.
        }
        // Reached after a failure too, so Run does not go on counting a dead connection as
        // unanswered.
        std::lock_guard done(answer->lock);
        answer->answered = true;
        answer->came.notify_all();
    }).detach();
    return answer;
}

void TwQueryDelivery::Run() {
    // Background work, as the notices that post here: requests come first.
    (void)osl::Thread::LowerCurrentPriority(TwListenerList::kLaterNiceSteps);
    uint64_t unacknowledged = 0;  // bytes sent one-way since the client last answered
    std::shared_ptr<Answer> answer;  // asked for and not yet taken
    bool waited = false;             // for answer, once
    // At least one millisecond: a limit of 5000 gives 2500, while 1 halves to 0 and is raised to
    // 1.
    const std::chrono::milliseconds answerWait(std::max(RoxLimits::GetSendStallMs() / 2, 1));
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        // Only neighbours are joined, so changes keep their order across listeners.
        while (!queue_.empty() && queue_.front().listener.get() == item.listener.get() &&
               item.list.Count() + queue_.front().list.Count() <= kMaxMergedEntries) {
            const TwPropertySetUpdateList& next = queue_.front().list;
            for (uint16_t i = 0; i < next.Count(); ++i) (void)item.list.Append(*next.At(i));
            queue_.pop_front();
        }
        if (queue_.size() < kMaxQueued) room_.notify_all();
        sending_ = true;
        guard.unlock();
        try {
            if (auto* proxy = dynamic_cast<XQueryListenerProxy*>(item.listener.get())) {
                unacknowledged += proxy->SendChanges(item.list, false);
                if (unacknowledged >= kAcknowledgeBytes) {
                    if (!answer) {
                        answer = AskForAnswer(item.listener);
                        waited = false;
                    }
                    std::unique_lock wait(answer->lock);
                    // Only the first send after the question waits, and not beyond answerWait.
                    // Later sends just look, so a slow client costs this wait once per question.
                    if (!waited) {
                        waited = true;
                        (void)answer->came.wait_for(wait, answerWait, [&] { return answer->answered; });
                    }
                    if (answer->answered) {
                        // The mutex lives in the answer, so it must be unlocked before reset() can
                        // destroy it.
                        wait.unlock();
                        answer.reset();
                        unacknowledged = 0;
                    }
                }
            } else {
                item.listener->updateQuery(item.list);
            }
        } catch (const binding::RbSystemException&) {
            // The client has gone; its query ends with its data view.
        } catch (const std::exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwQueryDelivery",
                            std::string("a live query's change was not delivered: ") + e.what());
        }
        item = Item{};  // released outside the lock
        guard.lock();
        sending_ = false;
        room_.notify_all();
    }
}
