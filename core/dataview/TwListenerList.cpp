/*
 * Delivers a container's notices to its listeners. Notify sorts the registered listeners into
 * those called at once on the notifying thread and those told later by RunLater from a queued
 * copy. Both paths end in CallEach, which brackets each call with BeginCall and EndCall; the
 * entries these keep in calls_ are what Remove waits on. One mutex guards the shared state and is
 * released while a listener's notice runs.
 */
#include "core/dataview/TwListenerList.h"

#include <algorithm>

#include "platform/osl/thread.h"

bool TwListenerList::Add(TwContainerListener* listener) {
    if (listener == nullptr) return false;
    std::lock_guard guard(lock_);
    // Inserted first, so a full list leaves registered_ untouched.
    if (!listeners_.Insert(listener)) return false;
    ++registered_[listener];
    return true;
}

void TwListenerList::Remove(TwContainerListener* listener) {
    std::unique_lock guard(lock_);
    // A listener already taken out skips the rebuild but still reaches the wait below, since a
    // call to it may be running.
    if (registered_.erase(listener) != 0) {
        // One pass, however often the listener was added.
        tools::PointerArray<TwContainerListener> kept(0, 5);
        for (TwContainerListener* l : listeners_) {
            if (l != listener) kept.Insert(l);
        }
        listeners_ = std::move(kept);
    }
    // A removal made from inside a notice does not wait: the call it would
    // wait for may be its own, or one on a thread that waits for this one.
    const std::thread::id self = std::this_thread::get_id();
    // A call to any listener on this thread counts. If A's notice removes B while B's notice on
    // another thread removes A, waiting would block both forever.
    if (std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) { return c.thread == self; })) return;
    // The wait releases lock_, which EndCall needs to take its entry out.
    callEnded_.wait(guard, [&] {
        return std::none_of(calls_.begin(), calls_.end(), [&](const Call& c) { return c.listener == listener; });
    });
}

uint16_t TwListenerList::Count() const {
    std::lock_guard guard(lock_);
    return listeners_.Count();
}

// The test and the new entry share one hold of lock_: a Remove either comes first and the call is
// skipped, or finds the entry and waits for it.
bool TwListenerList::BeginCall(TwContainerListener* listener) {
    if (registered_.count(listener) == 0) return false;
    calls_.push_back({listener, std::this_thread::get_id()});
    return true;
}

void TwListenerList::EndCall(TwContainerListener* listener) {
    std::lock_guard guard(lock_);
    const std::thread::id self = std::this_thread::get_id();
    // Erases one entry only: a nested notice can have this thread in the same listener twice, and
    // the outer call is still running.
    auto it = std::find_if(calls_.begin(), calls_.end(),
                           [&](const Call& c) { return c.listener == listener && c.thread == self; });
    if (it != calls_.end()) calls_.erase(it);
    callEnded_.notify_all();
}

void TwListenerList::CallEach(const std::vector<TwContainerListener*>& listeners, Kind kind, TwObject* object,
                              const TwPropertyValueList* previous, const TwPropertyValueList* changed) {
    for (TwContainerListener* listener : listeners) {
        {
            std::lock_guard guard(lock_);
            if (!BeginCall(listener)) continue;
        }
        // Ends the call even when the listener throws; an entry left behind would keep a later
        // Remove waiting forever.
        struct EndOnExit {
            TwListenerList* list;
            TwContainerListener* listener;
            ~EndOnExit() { list->EndCall(listener); }
        } end{this, listener};
        switch (kind) {
            case Kind::kChanged:
                listener->ObjectChanged(object, *previous, *changed);
                break;
            case Kind::kInserted:
                listener->ObjectInserted(object);
                break;
            case Kind::kRemoved:
                listener->ObjectRemoved(object);
                break;
        }
    }
}

void TwListenerList::Notify(Kind kind, TwObject* object, const TwPropertyValueList* previous,
                            const TwPropertyValueList* changed) {
    std::vector<TwContainerListener*> now;
    std::vector<TwContainerListener*> later;
    {
        std::lock_guard guard(lock_);
        now.reserve(listeners_.Count());
        // Walks backwards: listeners added as A, B, C are called as C, B, A.
        for (auto it = listeners_.end(); it != listeners_.begin();) {
            TwContainerListener* listener = *--it;
            (listener->HearsLater() ? later : now).push_back(listener);
        }
    }
    if (!later.empty() && object != nullptr) {
        // Copied here, while the writer still holds the object as it is now.
        Later notice{kind, object->Clone(), {}, {}, std::move(later)};
        if (previous != nullptr) notice.previous = *previous;
        if (changed != nullptr) notice.changed = *changed;
        std::lock_guard guard(lock_);
        if (!stop_) {
            later_.push_back(std::move(notice));
            if (!laterRunning_) {
                // One that ended for want of work has let go of lock_.
                if (laterThread_.joinable()) laterThread_.join();
                laterRunning_ = true;
                laterThread_ = std::thread([this] { RunLater(); });
            }
            laterChanged_.notify_all();
        }
    }
    // Comes after the queueing, so an exception from a listener called here does not lose the
    // notice for those told later.
    CallEach(now, kind, object, previous, changed);
}

void TwListenerList::RunLater() {
    // Telling thousands of live queries is background work: the requests
    // that made the changes are answered first.
    (void)osl::Thread::LowerCurrentPriority(kLaterNiceSteps);
    std::unique_lock guard(lock_);
    for (;;) {
        // False means a second passed without work. A stop also leaves here, even with notices
        // still queued.
        if (!laterChanged_.wait_for(guard, std::chrono::seconds(1), [this] { return stop_ || !later_.empty(); }) ||
            stop_) {
            // Cleared in the same hold of lock_ that found no work, so a notice queued afterwards
            // starts a new thread instead of relying on this one.
            laterRunning_ = false;
            laterChanged_.notify_all();
            return;
        }
        Later notice = std::move(later_.front());
        later_.pop_front();
        // Keeps WaitTold waiting while the queue is already empty but its last notice is still
        // being told.
        telling_ = true;
        guard.unlock();
        try {
            CallEach(notice.listeners, notice.kind, notice.object.get(), &notice.previous, &notice.changed);
        } catch (...) {
            // Nobody waits for a notice told later: a listener's failure ends
            // only its own part of it.
        }
        notice = Later{};  // the copy goes outside the lock
        guard.lock();
        telling_ = false;
        laterChanged_.notify_all();
    }
}

bool TwListenerList::WaitTold(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    // Notices queued during the wait count too, so a steady stream can hold the caller until the
    // limit.
    return laterChanged_.wait_for(guard, limit, [this] { return stop_ || (later_.empty() && !telling_); });
}

TwListenerList::~TwListenerList() {
    // Outlives the locked block, so the dropped copies are destroyed without lock_ held.
    std::deque<Later> dropped;
    {
        std::lock_guard guard(lock_);
        stop_ = true;
        dropped.swap(later_);
        laterChanged_.notify_all();
    }
    // Joined without lock_, which RunLater must take again before it can see stop_ and return.
    if (laterThread_.joinable()) laterThread_.join();
}

void TwListenerList::NotifyChanged(TwObject* object, const TwPropertyValueList& previous,
                                   const TwPropertyValueList& changed) {
    Notify(Kind::kChanged, object, &previous, &changed);
}

// The lists may be null here because CallEach reads them only for kChanged.
void TwListenerList::NotifyInserted(TwObject* object) { Notify(Kind::kInserted, object, nullptr, nullptr); }

void TwListenerList::NotifyRemoved(TwObject* object) { Notify(Kind::kRemoved, object, nullptr, nullptr); }
