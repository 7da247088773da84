#include "core/dataview/TwQueryDelivery.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

TwQueryDelivery::~TwQueryDelivery() {
    std::deque<Item> dropped;
    {
        std::lock_guard guard(lock_);
        stop_ = true;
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
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_one();
}

bool TwQueryDelivery::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    return room_.wait_for(guard, limit, [this] { return stop_ || (queue_.empty() && !sending_); });
}

void TwQueryDelivery::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Item item = std::move(queue_.front());
        queue_.pop_front();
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
            item.listener->updateQuery(item.list);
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
