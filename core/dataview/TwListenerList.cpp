#include "core/dataview/TwListenerList.h"

#include <algorithm>

bool TwListenerList::Add(TwContainerListener* listener) {
    if (listener == nullptr) return false;
    std::lock_guard guard(lock_);
    if (!listeners_.Insert(listener)) return false;
    ++registered_[listener];
    return true;
}

void TwListenerList::Remove(TwContainerListener* listener) {
    std::unique_lock guard(lock_);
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
    if (std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) { return c.thread == self; })) return;
    callEnded_.wait(guard, [&] {
        return std::none_of(calls_.begin(), calls_.end(), [&](const Call& c) { return c.listener == listener; });
    });
}

uint16_t TwListenerList::Count() const {
    std::lock_guard guard(lock_);
    return listeners_.Count();
}

bool TwListenerList::BeginCall(TwContainerListener* listener) {
    if (registered_.count(listener) == 0) return false;
    calls_.push_back({listener, std::this_thread::get_id()});
    return true;
}

void TwListenerList::EndCall(TwContainerListener* listener) {
    std::lock_guard guard(lock_);
    const std::thread::id self = std::this_thread::get_id();
    auto it = std::find_if(calls_.begin(), calls_.end(),
                           [&](const Call& c) { return c.listener == listener && c.thread == self; });
    if (it != calls_.end()) calls_.erase(it);
    callEnded_.notify_all();
}

void TwListenerList::Notify(const std::function<void(TwContainerListener&)>& call) {
    std::vector<TwContainerListener*> snapshot;
    {
        std::lock_guard guard(lock_);
        snapshot.assign(listeners_.begin(), listeners_.end());
    }
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        TwContainerListener* listener = *it;
        {
            std::lock_guard guard(lock_);
            if (!BeginCall(listener)) continue;
        }
        struct EndOnExit {
            TwListenerList* list;
            TwContainerListener* listener;
            ~EndOnExit() { list->EndCall(listener); }
        } end{this, listener};
        call(*listener);
    }
}

void TwListenerList::NotifyChanged(TwObject* object, const TwPropertyValueList& previous,
                                   const TwPropertyValueList& changed) {
    Notify([&](TwContainerListener& l) { l.ObjectChanged(object, previous, changed); });
}

void TwListenerList::NotifyInserted(TwObject* object) {
    Notify([&](TwContainerListener& l) { l.ObjectInserted(object); });
}

void TwListenerList::NotifyRemoved(TwObject* object) {
    Notify([&](TwContainerListener& l) { l.ObjectRemoved(object); });
}
